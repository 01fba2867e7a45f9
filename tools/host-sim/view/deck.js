// Draws the simulated deck: live from the simulator's socket, or, in the end-state file, from
// the data inside it. Everything the plugin sends is shown as text or as an image's address,
// never as markup.
'use strict';

const endState = document.getElementById('end-state');
const end = endState ? JSON.parse(endState.textContent) : null;
const images = end ? end.images : null;
const fromPlugin = 'plugin -> host';
const toPlugin = 'host -> plugin';
const atCompanion = 'plugin -> companion';
const shortEntry = 160;

let socket = null;
let deck = null;
let started = 0;  // the number of the latest update the deck's start holds
const placed = new Map();

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = String(text);
  return made;
}

function send(request) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(request));
}

// Only the image data a host draws: PNG, JPEG and SVG data URLs.
function shownImage(url) {
  return typeof url === 'string' &&
    /^data:image\/(png;base64,|jpeg;base64,|svg\+xml[;,])/.test(url);
}

// A manifest's image: in the file, its data inside; live, from the plugin folder.
function manifestImage(path) {
  if (!path) return '';
  if (images) return images[path] || '';
  return '/plugin/' + path.split('/').map(encodeURIComponent).join('/');
}

function page() {
  const header = element('header');
  header.append(element('h1', '', 'corvane-host-sim'));
  header.append(element('span', '', end ? 'the deck at the end of the run' : ''));
  const status = element('span', '', end ? '' : 'connecting ...');
  status.id = 'status';
  header.append(status);
  if (!end) {
    const stop = element('button', '', 'End session');
    stop.id = 'end';
    stop.addEventListener('click', () => send({do: 'end'}));
    header.append(stop);
  }
  const main = element('main');
  main.id = 'main';
  const log = element('section', 'log');
  log.append(element('h2', '', 'Frames both ways'));
  const entries = element('div', 'entries');
  entries.id = 'frames';
  log.append(entries);
  log.append(element('h2', '', 'Datagrams at the companion'));
  const datagrams = element('div', 'entries');
  datagrams.id = 'datagrams';
  log.append(datagrams);
  document.body.append(header, main, log);
  if (end) document.body.classList.add('end');
}

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

function drawDeck() {
  const main = document.getElementById('main');
  main.replaceChildren();
  const board = element('div', 'deck');
  const keys = element('div', 'keys');
  keys.id = 'keys';
  keys.style.gridTemplateColumns = 'repeat(' + deck.columns + ', 96px)';
  for (let position = 0; position < deck.columns * deck.rows; ++position) {
    const slot = element('div', 'key empty');
    slot.dataset.position = position;
    keys.append(slot);
  }
  board.append(keys);
  if (deck.dials > 0) {
    const dials = element('div', 'dials');
    dials.id = 'dials';
    dials.style.gridTemplateColumns = 'repeat(' + deck.dials + ', 96px)';
    for (let position = 0; position < deck.dials; ++position) {
      const slot = element('div', 'dial');
      slot.dataset.position = position;
      slot.append(element('div', 'strip empty'), element('div', 'knob empty'));
      dials.append(slot);
    }
    board.append(dials);
  }
  main.append(board, actionList());
  placed.clear();
  for (const drawing of deck.placed) draw(drawing.context, drawing);
}

function actionList() {
  const list = element('section', 'actions');
  list.append(element('h2', '', 'Actions of the manifest'));
  for (const action of deck.actions) {
    const row = element('div', 'action');
    const icon = manifestImage(action.icon);
    if (icon) {
      const image = element('img');
      image.alt = '';
      image.src = icon;
      row.append(image);
    }
    row.append(element('span', '', action.name || action.uuid));
    for (const as of ['key', 'dial']) {
      if (!action[as] || end) continue;
      const place = element('button', '', as === 'key' ? 'Place key' : 'Place dial');
      place.addEventListener('click', () => send({do: 'place', action: action.uuid, as}));
      row.append(place);
    }
    list.append(row);
  }
  return list;
}

function slotOf(drawing) {
  if (drawing.dial) return document.querySelector('#dials .dial[data-position="' + drawing.position + '"]');
  return document.querySelector('#keys .key[data-position="' + (drawing.row * deck.columns + drawing.column) + '"]');
}

function draw(context, drawing) {
  const before = placed.get(context);
  const slot = drawing ? slotOf(drawing) : null;
  if (before) {
    // Drawn again in place, a key keeps its element: a press held on it goes on.
    const old = slotOf(before);
    if (old && old !== slot && old.dataset.context === context) clear(old, before.dial);
    placed.delete(context);
  }
  if (!slot) return;
  placed.set(context, drawing);
  slot.dataset.context = context;
  if (drawing.dial) drawDial(slot, drawing, before); else drawKey(slot, drawing, before);
}

function clear(slot, dial) {
  delete slot.dataset.context;
  if (dial) {
    slot.replaceChildren(element('div', 'strip empty'), element('div', 'knob empty'));
  } else {
    const empty = element('div', 'key empty');
    empty.dataset.position = slot.dataset.position;
    slot.replaceWith(empty);
  }
}

function face(drawing) {
  const parts = [];
  const image = drawing.image || manifestImage(drawing.manifestImage);
  if (image) {
    const shown = element('img');
    shown.alt = '';
    shown.src = image;
    parts.push(shown);
  }
  if (drawing.imageRefused) parts.push(element('span', 'refused', 'image not shown'));
  if (drawing.showTitle !== false && drawing.title) {
    const alignment = ['top', 'middle', 'bottom'].includes(drawing.titleAlignment) ? drawing.titleAlignment : 'bottom';
    const title = element('div', 'title ' + alignment, drawing.title);
    title.style.fontSize = Math.round((Number(drawing.fontSize) || 12) * 96 / 72) + 'px';
    if (/^#[0-9a-fA-F]{3,8}$/.test(drawing.titleColor)) title.style.color = drawing.titleColor;
    parts.push(title);
  }
  return parts;
}

function sign(drawing, before) {
  const shown = element('div', 'sign ' + drawing.lastSign, drawing.lastSign === 'ok' ? '\u2714' : '\u26a0');
  const count = drawing.alerts + drawing.oks;
  // Live, a sign flashes when it is new; the end state keeps the last one.
  if (!end && before && count > before.alerts + before.oks) {
    shown.classList.add('shown');
  }
  return drawing.lastSign ? [shown] : [];
}

function drawKey(slot, drawing, before) {
  let key = slot;
  key.dataset.context = drawing.context;
  if (!key.classList.contains('placed')) {
    key = element('div', 'key placed');
    key.dataset.position = slot.dataset.position;
    key.dataset.context = drawing.context;
    key.tabIndex = 0;
    if (!end) handleKey(key);
    slot.replaceWith(key);
  }
  key.title = drawing.name;
  key.dataset.state = drawing.state;
  const remove = element('button', 'remove', '\u00d7');
  remove.title = 'take the key off';
  remove.addEventListener('pointerdown', (event) => event.stopPropagation());
  remove.addEventListener('click', () => send({do: 'remove', context: key.dataset.context}));
  key.replaceChildren(...face(drawing), ...sign(drawing, before), ...(end ? [] : [remove]));
}

function handleKey(key) {
  let down = false;
  const press = (now) => {
    if (down === now) return;
    down = now;
    key.classList.toggle('pressed', now);
    send({do: now ? 'down' : 'up', context: key.dataset.context});
  };
  key.addEventListener('pointerdown', (event) => { key.setPointerCapture(event.pointerId); press(true); });
  key.addEventListener('pointerup', () => press(false));
  key.addEventListener('pointercancel', () => press(false));
  key.addEventListener('keydown', (event) => {
    if (event.key === ' ' || event.key === 'Enter') { event.preventDefault(); if (!event.repeat) press(true); }
  });
  key.addEventListener('keyup', (event) => { if (event.key === ' ' || event.key === 'Enter') press(false); });
  key.addEventListener('blur', () => press(false));
}

function feedbackItems(drawing) {
  const items = [];
  const feedback = drawing.feedback || {};
  for (const name of Object.keys(feedback)) {
    let value = feedback[name];
    if (value && typeof value === 'object') value = 'value' in value ? value.value : JSON.stringify(value);
    if (shownImage(value)) {
      const image = element('img', 'item');
      image.alt = name;
      image.src = value;
      items.push(image);
    } else if (typeof value === 'number' && name === 'indicator') {
      const bar = element('div', 'bar item');
      const filled = element('span');
      filled.style.width = Math.max(0, Math.min(100, value)) + '%';
      bar.append(filled);
      items.push(bar);
    } else {
      const item = element('div', 'item', name === 'title' || name === 'value' ? value : name + ': ' + value);
      item.dataset.feedback = name;
      items.push(item);
    }
  }
  return items;
}

function drawDial(slot, drawing, before) {
  let knob = slot.querySelector('.knob.placed');
  if (!knob) {
    knob = element('div', 'knob placed');
    knob.tabIndex = 0;
    knob.append(element('div', 'mark'));
    const strip = element('div', 'strip');
    if (!end) {
      handleDial(knob, slot);
      strip.addEventListener('click', () => send({do: 'tap', context: slot.dataset.context}));
    }
    slot.replaceChildren(strip, knob, element('div', 'name'));
  }
  const items = [];
  const icon = drawing.image || manifestImage(drawing.encoderIcon || drawing.manifestImage);
  if (icon && Object.keys(drawing.feedback || {}).length === 0) {
    const image = element('img', 'item');
    image.alt = '';
    image.src = icon;
    items.push(image);
  }
  if (drawing.layout) items.push(element('div', 'item', 'layout ' + drawing.layout));
  slot.querySelector('.strip').replaceChildren(...items, ...feedbackItems(drawing), ...sign(drawing, before));
  knob.title = drawing.name + ': turn with the wheel or the arrow keys, push with a click or Enter';
  slot.querySelector('.name').textContent = drawing.name;
}

function handleDial(knob, slot) {
  let down = false;
  let angle = 0;
  const push = (now) => {
    if (down === now) return;
    down = now;
    knob.classList.toggle('pressed', now);
    send({do: now ? 'dial-down' : 'dial-up', context: slot.dataset.context});
  };
  const turn = (ticks) => {
    angle += ticks * 15;
    knob.style.transform = 'rotate(' + angle + 'deg)';
    send({do: 'turn', context: slot.dataset.context, ticks});
  };
  knob.addEventListener('wheel', (event) => {
    event.preventDefault();
    if (event.deltaY !== 0) turn(event.deltaY > 0 ? 1 : -1);
  }, {passive: false});
  knob.addEventListener('pointerdown', (event) => { knob.setPointerCapture(event.pointerId); push(true); });
  knob.addEventListener('pointerup', () => push(false));
  knob.addEventListener('pointercancel', () => push(false));
  knob.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowRight' || event.key === 'ArrowUp') { event.preventDefault(); turn(1); }
    if (event.key === 'ArrowLeft' || event.key === 'ArrowDown') { event.preventDefault(); turn(-1); }
    if (event.key === ' ' || event.key === 'Enter') { event.preventDefault(); if (!event.repeat) push(true); }
  });
  knob.addEventListener('keyup', (event) => { if (event.key === ' ' || event.key === 'Enter') push(false); });
  knob.addEventListener('blur', () => push(false));
}

// One transcript entry, a long one shortened until clicked.
function logEntry(logged) {
  const kinds = {[fromPlugin]: 'from', [toPlugin]: 'to', [atCompanion]: 'datagram'};
  const entry = element('pre', 'entry ' + (kinds[logged.who] || ''));
  const full = logged.entry.replace(/\n$/, '') + (logged.cut ? ' ... (' + logged.cut + ' bytes in all)' : '');
  // A datagram is short, and read whole.
  const short = full.length > shortEntry && logged.who !== atCompanion ? full.slice(0, shortEntry) + ' \u2026' : full;
  entry.textContent = short;
  if (short !== full) entry.addEventListener('click', () => { entry.textContent = entry.textContent === short ? full : short; });
  const list = document.getElementById(logged.who === atCompanion ? 'datagrams' : 'frames');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  list.append(entry);
  if (atBottom) list.scrollTop = list.scrollHeight;
}

function start(message) {
  deck = message.deck;
  started = message.update || 0;
  drawDeck();
  document.getElementById('frames').replaceChildren();
  document.getElementById('datagrams').replaceChildren();
  if (message.logLeftOut > 0) logEntry({who: '', entry: message.logLeftOut + ' earlier entries left out'});
  for (const logged of message.log) logEntry(logged);
}

function connect() {
  socket = new WebSocket('ws://' + location.host + '/live');
  socket.addEventListener('open', () => setStatus('live'));
  socket.addEventListener('close', () => setStatus('the session has ended'));
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.type !== 'deck' && message.update <= started) return;
    if (message.type === 'deck') start(message);
    else if (message.type === 'key') draw(message.context, message.drawing);
    else if (message.type === 'log') logEntry(message.log);
  });
}

page();
if (end) start(end); else connect();
