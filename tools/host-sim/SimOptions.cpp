/*
 * Reads the command line in one pass, then checks which options may stand together, and holds the
 * usage text. Options that stand for script steps become words or lines of text as they are met:
 * keys, dial steps and host steps go into three separate lists, each in the order given, and the
 * order between the lists is not recorded. The first problem found ends the reading with a
 * message. Script files are not opened here; only their paths are kept.
 */
#include "host-sim/SimOptions.h"

#include "devkit/StrictNumber.h"
#include "host-sim/ScriptParser.h"
#include "host-sim/SettingsStore.h"
#include "remote/RemoteConfig.h"

namespace {

// One hour. ParseTimeout and the message about a bad --timeout share it, so the two cannot drift
// apart.
constexpr unsigned kMaxTimeoutMilliseconds = 3600000;

// Writes `timeout` only when the text is accepted; a refused value leaves what was there before.
bool ParseTimeout(const std::string& text, std::chrono::milliseconds& timeout) {
    const auto value = StrictNumber::Parse(text, 1, kMaxTimeoutMilliseconds);
    if (value) {
        timeout = std::chrono::milliseconds(*value);
    }
    return value.has_value();
}

constexpr unsigned kMaxColumns = 16;
constexpr unsigned kMaxRows = 8;

// COLUMNSxROWS, each from 1 to its largest.
bool ParseDeck(const std::string& text, SimOptions& options) {
    // Splits at the first small x: "8x4" gives columns "8" and rows "4", while "8X4" has no split
    // point and is refused.
    const std::size_t by = text.find('x');
    if (by == std::string::npos) {
        return false;
    }
    const auto columns = StrictNumber::Parse(text.substr(0, by), 1, kMaxColumns);
    const auto rows = StrictNumber::Parse(text.substr(by + 1), 1, kMaxRows);
    // Both numbers are checked before either is stored, so "5x9" changes nothing: 5 columns would
    // do, but 9 rows are over the largest of 8.
    if (!columns || !rows) {
        return false;
    }
    options.columns = static_cast<int>(*columns);
    options.rows = static_cast<int>(*rows);
    return true;
}

// A --press action becomes a word of a script line.
bool IsWord(const std::string& text) {
    // An empty action would leave the script line a word short; a blank in it would shift the
    // words after it, and a line break would start another line.
    return !text.empty() && text.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Adds to `options` as it goes and does not reset it, so the caller passes a fresh one, and after
// an error it may be half filled. An option that holds a single value keeps the last one given,
// while --press, the dial options and the host steps pile up.
std::string SimOptions::Parse(const std::vector<std::string>& arguments, SimOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Says only that another argument follows. A leading dash is not looked at here, which is
        // what lets "--turn -3" through.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            // Reading goes on after --help, so a mistake in a later argument is still returned.
            options.help = true;
        } else if (argument == "--companion") {
            options.companion = true;
        } else if (argument == "--view") {
            options.view = true;
        } else if (argument == "--push" || argument == "--tap") {
            // Cutting off the two dashes leaves the step's own word, "push" or "tap", as
            // DialScript takes it.
            options.dialSteps.push_back(argument.substr(2));
        } else if (argument == "--wake") {
            options.hostSteps.push_back("wake");
        } else if (argument == "--deep-link") {
            // The link becomes one script line: a line break would make it two.
            if (!hasValue || arguments[i + 1].empty() ||
                arguments[i + 1].find_first_of("\r\n") != std::string::npos) {
                return "--deep-link needs a URL on one line";
            }
            // The index moves on only after the checks, and it has to: otherwise the loop would
            // read the link again, as a plugin path.
            options.hostSteps.push_back("deep-link " + arguments[++i]);
        } else if (argument == "--turn") {
            // The number itself is dropped. Ticks serves to refuse bad text early, and the text
            // goes into the step as typed: "--turn -3" becomes "turn -3".
            if (!hasValue || !ScriptParser::Ticks(arguments[i + 1])) {
                return "--turn needs a whole number of ticks (negative: counter-clockwise)";
            }
            options.dialSteps.push_back("turn " + arguments[++i]);
        } else if (argument == "--script" || argument == "--check" || argument == "--press" ||
                   argument == "--language" || argument == "--timeout" ||
                   argument == "--view-file" || argument == "--deck") {
            if (!hasValue) {
                return argument + " needs a value";
            }
            // Takes the value for all the options named in the condition above and steps past it.
            // A new option with a value has to be named there and given a branch below.
            const std::string& value = arguments[++i];
            if (argument == "--script") {
                options.scriptPath = value;
            } else if (argument == "--check") {
                options.checkPath = value;
            } else if (argument == "--press") {
                if (!IsWord(value)) {
                    return "--press needs an action without blanks";
                }
                options.pressActions.push_back(value);
            } else if (argument == "--deck") {
                if (!ParseDeck(value, options)) {
                    return "--deck needs COLUMNSxROWS, from 1x1 to " + std::to_string(kMaxColumns) +
                           "x" + std::to_string(kMaxRows);
                }
            } else if (argument == "--view-file") {
                // An empty name would look the same as no --view-file at all, since emptiness is
                // how viewFile says that the option was not given.
                if (value.empty()) {
                    return "--view-file needs a file name";
                }
                options.viewFile = value;
            } else if (argument == "--language") {
                options.language = value;
            } else if (!ParseTimeout(value, options.timeout)) {
                // --timeout is not tested by name: it is what remains of the options named in the
                // outer condition, so one added there without its own branch would end up here.
                return "--timeout needs milliseconds from 1 to " +
                       std::to_string(kMaxTimeoutMilliseconds);
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short to count as an option and goes on to be taken as the plugin
            // path.
            return "unknown option " + argument;
        } else if (options.pluginPath.empty()) {
            // An empty path marks the place as still free: the first argument that is no option
            // takes it, and a second one is refused.
            options.pluginPath = argument;
        } else {
            return "only one plugin executable can be given";
        }
    }
    // The combinations are checked after the loop so that the order of the options does not
    // matter. --press, the dial options and the host steps may be mixed with one another; --script
    // brings a whole script of its own and shuts out all three.
    if (!options.scriptPath.empty() && !options.pressActions.empty()) {
        return "--script and --press cannot be combined";
    }
    if (!options.scriptPath.empty() && !options.dialSteps.empty()) {
        return "--script and --turn, --push or --tap cannot be combined";
    }
    if (!options.scriptPath.empty() && !options.hostSteps.empty()) {
        return "--script and --wake or --deep-link cannot be combined";
    }
    // The checks above come first: with --check, --script and --press all given, the message is
    // the one about --script and --press.
    if (!options.checkPath.empty() &&
        (!options.scriptPath.empty() || !options.pressActions.empty() ||
         !options.dialSteps.empty() || !options.hostSteps.empty())) {
        return "--check names the script itself: it cannot be combined with --script, --press, "
               "--turn, --push, --tap, --wake or --deep-link";
    }
    // Of the options that add no script steps, only these two are refused; --companion, --deck,
    // --language and --timeout may stand beside --check and set their fields as usual.
    if (!options.checkPath.empty() && (options.view || !options.viewFile.empty())) {
        return "--check starts nothing: it cannot be combined with --view or --view-file";
    }
    return "";
}

// Joins raw strings with the values of constants, so the address, the port and the limits on kept
// settings follow the code. The defaults written out in the text (5x3, en, 5000) are plain words
// and have to be edited by hand when the fields' defaults change.
std::string SimOptions::Usage() {
    // A raw string keeps its line breaks and quotes as they stand and ends at the first closing
    // parenthesis followed by a double quote, so the usage text itself must not contain that pair.
    return R"(usage: corvane-host-sim [OPTIONS] [PLUGIN-EXECUTABLE]

Runs a plugin executable (default: the one in the built plugin folder) against a host on
127.0.0.1, plays a script of host events and prints everything that passes, with time offsets.

  --script FILE     play the script in FILE
  --check FILE      only read the script in FILE and list every line a run would skip,
                    and every event the manifest of PLUGIN-EXECUTABLE's folder does not
                    declare (corvane-host-sim --check SCRIPT PLUGIN-EXECUTABLE; without
                    the plugin, corvane-remote's manifest); starts nothing
  --press ACTION    show a key for ACTION and press it (repeatable); no script needed.
                    For corvane-remote, with --companion each press expects its two
                    datagrams, and without it the run waits (up to --timeout) for the
                    alert on each key, which the remote shows when no companion listens
  --turn TICKS      show the volume dial and turn it (negative: counter-clockwise)
  --push            show the volume dial and push it
  --tap             show the volume dial and tap its display (all three repeatable, after
                    the --press keys, in their order)
  --wake            tell the plugin the system woke up (systemDidWakeUp)
  --deep-link URL   hand the plugin a link in the host's URL scheme (didReceiveDeepLink);
                    both repeatable, after the keys and the dial, in their order
  --companion       also listen on UDP )" +
           std::string(corvane::kCompanionAddress) + ":" + std::to_string(corvane::kCompanionPort) +
           R"( and print the datagrams that arrive
  --view            draw the deck in a browser: serves a page on 127.0.0.1 at a free port
                    (its address is printed at the start), where the keys and dials show
                    what the plugin sets and are pressed, turned and tapped by hand; after
                    the script (standard input is not read) the session stays open until
                    the page's End button
  --view-file FILE  at the end, write the deck as it stands (keys, titles, images, the last
                    alert or OK of each key, the transcript) to FILE, one HTML file
  --deck COLSxROWS  the device's keys (default: 5x3), in the info record, the places keys
                    take, and the view
  --language LANG   the language in the info record (default: en)
  --timeout MS      bound of each wait: registration, expectations, exit (default: 5000)
  --help            this text

Without --script, --press, --turn, --push, --tap, --wake, --deep-link or --view the script
is read from standard input, and each line runs as soon as it is read: type the lines, and end the
input with Ctrl+D. A script file (and the options' script) is read whole before the plugin
starts, and every malformed line is reported then.

Script lines (one command a line, # starts a comment):
  appear ACTION CONTEXT [JSON-OBJECT]  willAppear, the key's settings given or kept
  disappear ACTION CONTEXT   willDisappear
  down ACTION CONTEXT        keyDown            up ACTION CONTEXT          keyUp
  press ACTION CONTEXT       keyDown, keyUp     send ACTION CONTEXT JSON   sendToPlugin
  connect DEVICE             deviceDidConnect   disconnect DEVICE          deviceDidDisconnect
  raw TEXT                   TEXT as one frame  wait MS                    pause
  close [REASON]             closing handshake  drop                       end TCP, no handshake
  terminate                  SIGTERM to the plugin
  expect datagram ACTION keyDown|keyUp   the next datagram is exactly that key's (--companion)
  expect message TEXT                    the plugin sends a message containing TEXT

Dial lines (events of a dial, controller "Encoder"; TICKS negative: counter-clockwise):
  dial-appear ACTION CONTEXT [JSON-OBJECT]  willAppear, settings as with appear
  dial-disappear ACTION CONTEXT  willDisappear
  turn ACTION CONTEXT TICKS  dialRotate         push ACTION CONTEXT        dialDown, dialUp
  dial-down ACTION CONTEXT   dialDown           dial-up ACTION CONTEXT     dialUp
  tap ACTION CONTEXT         touchTap

Settings, property inspector, system (JSON-OBJECT: settings as a host stores them):
  settings ACTION CONTEXT JSON-OBJECT      didReceiveSettings of the key
  global-settings JSON-OBJECT              didReceiveGlobalSettings
  title-changed ACTION CONTEXT [TITLE]     titleParametersDidChange
  inspector-appear ACTION CONTEXT          propertyInspectorDidAppear
  inspector-disappear ACTION CONTEXT       propertyInspectorDidDisappear
  app-launch APPLICATION                   applicationDidLaunch
  app-terminate APPLICATION                applicationDidTerminate
  wake                                     systemDidWakeUp
  deep-link URL                            didReceiveDeepLink

Expected commands (matched on meaning: member order and spacing do not count, and what the
form does not name, such as a title's target or an image's data, may be anything):
  expect getSettings CONTEXT               expect getGlobalSettings
  expect setSettings CONTEXT JSON          expect setGlobalSettings JSON
  expect setTitle CONTEXT [TITLE]          expect setImage CONTEXT
  expect setState CONTEXT STATE            expect showAlert CONTEXT
  expect showOk CONTEXT                    expect setFeedback CONTEXT JSON
  expect setFeedbackLayout CONTEXT [LAYOUT]
  expect sendToPropertyInspector CONTEXT JSON
  expect openUrl URL                       expect logMessage TEXT
  expect no message TEXT within MS         expect no COMMAND ... within MS
(the global settings' commands carry the plugin's UUID as context; `expect no` fails when a
message not taken yet, or one that comes within MS, matches; it takes none)

The host keeps each key's settings and the global settings, as the plugin (setSettings,
setGlobalSettings) or the script (appear, settings, global-settings) set them last, sends a
key's in its events, and answers getSettings and getGlobalSettings with them; up to )" +
           std::to_string(SettingsStore::kMaxContexts) + R"( keys,
)" + std::to_string(SettingsStore::kMaxSettingsBytes) +
           R"( bytes each. A plugin whose name ends in .exe runs through Wine.

The host reads the manifest.json of the plugin folder it starts the plugin from, and warns,
once each, of every event it sends that the manifest does not declare: an action it does not
list, a key event to an action without the "Keypad" controller, a dial event to one without
"Encoder", an application's launch or end it does not list under "ApplicationsToMonitor". A
host would not send them; the warnings do not change the exit status.

Each `expect` takes what arrives in order: `expect message` and the expected commands go
through the plugin's messages from the oldest not taken yet, and a message one passes over is
not seen by a later one (when a later one fails, it says so); `expect datagram` takes the next
datagram. Long data URLs (images) are shortened in the transcript.

Exit status: 0 when the plugin registered, every line ran and every expectation held, and the
plugin exited with status 0 (or by the SIGTERM a script sent); 1 otherwise; 2 for bad usage or
a script that cannot be read; 3 when the plugin exited while the session was open (the run
ends at once, with the line it was at); 130 after Ctrl+C, which the plugin gets too.
With --check: 0 when every line is well formed, 1 when some are not.
)";
}
