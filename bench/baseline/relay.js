'use strict';
// The relay written the usual way, for comparison: Node.js with the ws package. It does the same
// job as corvane-remote: register, log every message line to standard error, and forward every
// key-down and key-up as the same datagram text to the companion.
const dgram = require('dgram');
const WebSocket = require('ws');

const COMPANION_PORT = 32132;
const COMPANION_ADDRESS = '127.0.0.1';

function launchParameters(argv) {
  const parameters = {};
  for (let index = 0; index + 1 < argv.length; index += 2) {
    parameters[argv[index]] = argv[index + 1];
  }
  return parameters;
}

function stringMember(source, name) {
  const value = source !== null && typeof source === 'object' ? source[name] : undefined;
  return typeof value === 'string' ? value : '';
}

const parameters = launchParameters(process.argv.slice(2));
const socket = dgram.createSocket('udp4');
const websocket = new WebSocket(`ws://127.0.0.1:${parameters['-port']}`);

websocket.on('open', () => {
  console.error('OnOpen');
  websocket.send(JSON.stringify({
    event: parameters['-registerEvent'],
    uuid: parameters['-pluginUUID'],
  }));
});

websocket.on('message', (data, isBinary) => {
  if (isBinary) {
    return;
  }
  const text = data.toString();
  console.error('OnMessage: <private>');
  let message;
  try {
    message = JSON.parse(text);
  } catch (error) {
    return;
  }
  const event = stringMember(message, 'event');
  if (event === 'keyDown' || event === 'keyUp') {
    const datagram = JSON.stringify({actionName: stringMember(message, 'action'), actionType: event},
                                    null, 4);
    socket.send(datagram, COMPANION_PORT, COMPANION_ADDRESS);
  }
});

websocket.on('error', (error) => console.error(`Failed with reason: ${error.message}`));
websocket.on('close', (code, reason) => {
  console.error(`Close with reason: ${reason}`);
  socket.close();
});
