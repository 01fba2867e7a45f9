#!/usr/bin/env bash
# Installs what is missing, builds, and shows key presses travelling from a simulated host
# through the plugin to the companion's UDP port.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/demo.sh

Installs what is missing (as root), builds the plugin and the host simulator (build/default),
and shows key presses and a dial travelling from a simulated host through the plugin to the
companion's UDP port 127.0.0.1:32132. Takes no arguments." "$@"

require_companion_port
# The build packages only: without the test tools the tests are left out of the build.
ensure_packages $CORVANE_BUILD_PACKAGES
echo "building the plugin and the host simulator (the first build takes a few minutes) ..." >&2
build_preset default corvane-host-sim plugin_folder own_network >/dev/null

cat <<'TEXT'

A simulated host starts the plugin from its folder, the plugin connects back and registers,
two keys appear and each is pressed and released, then the volume dial is turned three ticks,
pushed and tapped. Every press and release leaves the plugin as one datagram to UDP
127.0.0.1:32132, where the simulator listens in place of the Corvane application; each tick
of the dial is a press of volume-up, its push one of mute, its tap one of play. Where the machine
allows, all of it runs in a network namespace of its own, so that a Corvane application running
beside it keeps its port. Each line starts with the seconds since the start and who speaks:

  host                  the simulated host itself: what it starts, waits for and concludes
  host -> plugin        an event the host sends over the WebSocket
  plugin -> host        a message the plugin sends back (its registration)
  companion             the simulator's listener on 127.0.0.1:32132, in the companion's place
  plugin -> companion   a datagram that arrived on 127.0.0.1:32132
  plugin output         a line the plugin printed on its standard output
  plugin log            a line of the plugin's log (its standard error), written in batches:
                        later than the host's lines about the same moment
  script                the script checking that the datagram it expects has arrived

At the end the simulator draws the deck as it stands (the keys, the dial, the transcript) in
one HTML file, and prints its path: open it in a browser. With --view in place of
--view-file the same page is live, and its keys are pressed with the mouse.

TEXT
with_own_companion_port build/default/tools/own_network \
    build/default/tools/corvane-host-sim --companion --script scripts/demo.sim \
    --view-file build/default/demo-deck.html
