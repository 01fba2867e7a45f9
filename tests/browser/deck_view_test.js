// The host simulator's deck view in a real browser: Debian's Chromium, driven through Debian's
// chromedriver by the W3C WebDriver protocol (Node's own fetch, nothing from npm). Every wait
// is for an event (a line of the simulator, a change of the page) with a bound.
//
//   node deck_view_test.js HOST-SIM REMOTE-PLUGIN COUNTER-PLUGIN
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [hostSim, remotePlugin, counterPlugin] = process.argv.slice(2);
const bound = 20000;  // ms: every wait, however slow the machine
const elementKey = 'element-6066-11e4-a52e-4f735466cecf';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-view-test-'));

function onPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(folder, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {}
  }
  throw new Error(name + ' is not on PATH: scripts/test.sh installs it');
}

// Resolves with the first match of `pattern` in what `child` prints, or fails after the bound.
// What the child has printed so far counts: a simulator keeps it all in `output`, which its own
// listener, added first, has grown by each chunk before this one looks.
function awaitOutput(child, pattern, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const printed = () => (child.output === undefined ? seen : child.output);
    const before = printed().match(pattern);
    if (before) return resolve(before);
    const timer = setTimeout(() => reject(new Error('no ' + what + ' within ' + bound + ' ms:\n' + printed())), bound);
    const look = (chunk) => {
      seen += chunk;
      const match = printed().match(pattern);
      if (match) {
        clearTimeout(timer);
        child.stdout.off('data', look);
        child.stderr.off('data', look);
        resolve(match);
      }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
  });
}

function awaitExit(child) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error('the simulator did not end within ' + bound + ' ms')), bound);
    child.on('exit', (code) => { clearTimeout(timer); resolve(code); });
  });
}

// The simulator, its output kept for the checks, and shown when the test fails.
const simulators = [];
function simulator(args) {
  const child = childProcess.spawn(hostSim, args, {stdio: ['ignore', 'pipe', 'pipe']});
  simulators.push(child);
  child.output = '';
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { child.output += chunk; });
  child.stderr.on('data', (chunk) => { child.output += chunk; });
  return child;
}

class Browser {
  static async start() {
    const driver = childProcess.spawn(onPath('chromedriver'), ['--port=0'], {stdio: ['ignore', 'pipe', 'pipe']});
    driver.stdout.setEncoding('utf8');
    driver.stderr.setEncoding('utf8');
    const [, port] = await awaitOutput(driver, /started successfully on port (\d+)/, 'chromedriver');
    const browser = new Browser(driver, 'http://127.0.0.1:' + port);
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--window-size=1200,900', '--user-data-dir=' + fs.mkdtempSync(path.join(scratch, 'profile-'))];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const session = await browser.call('POST', '/session', {capabilities: {alwaysMatch: {
      'goog:chromeOptions': {binary: onPath('chromium'), args}}}});
    browser.session = '/session/' + session.sessionId;
    await browser.call('POST', browser.session + '/timeouts', {script: bound});
    return browser;
  }

  constructor(driver, address) {
    this.driver = driver;
    this.address = address;
  }

  async call(method, route, body) {
    const response = await fetch(this.address + route, {method, headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(bound + 5000)});
    const answer = await response.json();
    if (!response.ok) throw new Error(method + ' ' + route + ': ' + JSON.stringify(answer.value));
    return answer.value;
  }

  open(url) { return this.call('POST', this.session + '/url', {url}); }

  run(script, ...args) { return this.call('POST', this.session + '/execute/sync', {script, args}); }

  // Waits until `condition` (a function's body, on the page) is true, on the page's changes.
  awaitPage(condition, what) {
    return this.run(`
      const holds = () => { try { return Boolean((() => { ${condition} })()); } catch { return false; } };
      return new Promise((resolve, reject) => {
        if (holds()) return resolve(true);
        const watch = new MutationObserver(() => { if (holds()) { watch.disconnect(); resolve(true); } });
        watch.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
        setTimeout(() => { watch.disconnect(); reject(new Error(arguments[0])); }, ${bound - 1000});
      });`, 'not seen on the page: ' + what);
  }

  async find(selector) {
    const found = await this.call('POST', this.session + '/element', {using: 'css selector', value: selector});
    return {[elementKey]: found[elementKey]};
  }

  async click(selector) {
    const element = await this.find(selector);
    await this.call('POST', this.session + '/element/' + element[elementKey] + '/click', {});
  }

  // A real press of the mouse on `selector`, held until released.
  async mouse(selector) {
    const origin = await this.find(selector);
    await this.call('POST', this.session + '/actions', {actions: [{type: 'pointer', id: 'mouse',
      parameters: {pointerType: 'mouse'}, actions: [{type: 'pointerMove', origin, x: 0, y: 0},
        {type: 'pointerDown', button: 0}, {type: 'pause', duration: 0}, {type: 'pointerUp', button: 0}]}]});
  }

  async wheel(selector, deltaY) {
    const origin = await this.find(selector);
    await this.call('POST', this.session + '/actions', {actions: [{type: 'wheel', id: 'wheel',
      actions: [{type: 'scroll', origin, x: 0, y: 0, deltaX: 0, deltaY}]}]});
  }

  async keys(selector, key) {
    await this.run(`document.querySelector(arguments[0]).focus();`, selector);
    await this.call('POST', this.session + '/actions', {actions: [{type: 'key', id: 'keyboard',
      actions: [{type: 'keyDown', value: key}, {type: 'keyUp', value: key}]}]});
  }

  // A screenshot once the keys' images are loaded and decoded: a key drawn again brings a new
  // image, which a loaded machine may not have decoded yet when its title is already shown.
  async screenshot() {
    await this.run(`return Promise.all([...document.querySelectorAll('#keys img')].map((image) => image.decode())).then(() => true);`);
    return this.call('GET', this.session + '/screenshot');
  }

  async stop() {
    if (this.session) await this.call('DELETE', this.session).catch(() => {});
    this.driver.kill();
  }
}

// How the screenshot draws each of `selectors`: the number of distinct colours in the element's
// box and the share of its pixels that are near white. The browser decodes its own screenshot.
// An empty place shows its dashed border only, in some 15 shades of its smoothing; a drawn
// image brings scores more.
function drawn(key, empty) {
  return key.colours >= 40 && empty.colours < 25;
}

function pixels(browser, png, selectors) {
  return browser.run(`
    const [png, selectors] = arguments;
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onerror = () => reject(new Error('the screenshot is no image'));
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        resolve(selectors.map((selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          const data = context.getImageData(box.x, box.y, box.width, box.height).data;
          const colours = new Set();
          let white = 0;
          for (let i = 0; i < data.length; i += 4) {
            colours.add((data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | data[i + 2] >> 3);
            if (data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200) ++white;
          }
          return {colours: colours.size, white: white / (data.length / 4)};
        }));
      };
      image.src = 'data:image/png;base64,' + png;
    });`, png, selectors);
}

async function viewOf(child) {
  const [, address] = await awaitOutput(child, /shows the deck at (http:\/\/127\.0\.0\.1:\d+\/)/, 'view address');
  return address;
}

// The remote: a key placed from the action list and clicked gives its datagram at the companion,
// the dial turns by the wheel and by the keyboard, and End ends the session.
async function remote(browser) {
  const endFile = path.join(scratch, 'remote-end.html');
  const child = simulator(['--view', '--companion', '--view-file', endFile, remotePlugin]);
  const address = await viewOf(child);
  await browser.open(address);
  await browser.awaitPage(`return document.querySelector('#keys .key.empty') && document.querySelector('.action');`, 'the empty deck');
  await browser.run(`[...document.querySelectorAll('.action')].find((row) => row.textContent.includes('Play / Pause')).querySelector('button').click();`);
  await browser.awaitPage(`return document.querySelector('#keys .key.placed img');`, 'the placed key with its image');
  await browser.mouse('#keys .key.placed');
  await browser.awaitPage(`return [...document.querySelectorAll('#datagrams .entry')].some((entry) => entry.textContent.includes('keyUp'));`,
    'the datagrams of the click');
  const datagrams = await browser.run(`return document.getElementById('datagrams').textContent;`);
  assert.match(datagrams, /"actionName": "com\.corvane\.remote\.play"[\s\S]*"actionType": "keyDown"/);
  assert.match(datagrams, /"actionType": "keyUp"/);

  await browser.run(`[...document.querySelectorAll('.action')].find((row) => row.textContent.includes('Volume') && row.textContent.includes('Place dial')).querySelector('button').click();`);
  await browser.awaitPage(`return document.querySelector('#dials .knob.placed');`, 'the placed dial');
  await browser.wheel('#dials .knob.placed', 120);
  await awaitOutput(child, /dialRotate .*"ticks":1\}[\s\S]*"actionName": "com\.corvane\.remote\.volume-up"/, 'the wheel\'s dialRotate and its datagram');
  await browser.keys('#dials .knob.placed', '\uE012');  // ArrowLeft
  await awaitOutput(child, /dialRotate .*"ticks":-1\}[\s\S]*"actionName": "com\.corvane\.remote\.volume-down"/, 'the arrow key\'s dialRotate and its datagram');
  await browser.awaitPage(`return document.getElementById('datagrams').textContent.includes('volume-down');`, 'the dial\'s datagram on the page');
  await browser.keys('#dials .knob.placed', '\uE007');  // Enter: a push
  await awaitOutput(child, /dialDown .*\n[\s\S]*dialUp [\s\S]*"actionName": "com\.corvane\.remote\.mute"/, 'the push and its datagram');
  await browser.click('#dials .dial[data-context] .strip');
  await awaitOutput(child, /touchTap [\s\S]*"actionName": "com\.corvane\.remote\.play"/, 'the tap and its datagram');
  // Every frame to the plugin is on the page too, in the order sent.
  await browser.awaitPage(`return /host -> plugin\\s+willAppear [\\s\\S]*keyDown [\\s\\S]*keyUp [\\s\\S]*dialRotate [\\s\\S]*dialDown [\\s\\S]*dialUp [\\s\\S]*touchTap /.test(document.getElementById('frames').textContent);`,
    'the frames of every hand');

  const shot = await browser.screenshot();
  fs.writeFileSync(path.join(scratch, 'remote.png'), Buffer.from(shot, 'base64'));
  const [key, empty] = await pixels(browser, shot, ['#keys .key.placed', '#keys .key.empty']);
  assert.ok(drawn(key, empty), 'the key is drawn, the empty place is not: ' + JSON.stringify({key, empty}));

  await browser.click('#end');
  assert.equal(await awaitExit(child), 0, child.output);
  assert.match(child.output, /host -> plugin\s+keyDown\s.*com\.corvane\.remote\.play/);
  assert.match(child.output, /plugin -> companion/);
  const picture = fs.readFileSync(endFile, 'utf8');
  assert.match(picture, /com\.corvane\.remote\.play/);
}

// The counter on a deck of 3x2 keys: a script places its key and gives it a count, the page
// shows the title; a click by hand counts on.
async function counter(browser) {
  const script = path.join(scratch, 'counter.sim');
  // The host keeps the count and answers the plugin's getSettings with it.
  fs.writeFileSync(script, 'appear com.corvane.counter.count key-1 {"count":41,"label":"Cups"}\n' +
    'expect getSettings key-1\n' +
    'expect setTitle key-1 41\n');
  const child = simulator(['--view', '--deck', '3x2', '--script', script, counterPlugin]);
  const address = await viewOf(child);
  await browser.open(address);
  const title = `document.querySelector('.key[data-context="key-1"] .title')`;
  await browser.awaitPage(`return ${title}.textContent === '41';`, 'the title the script gave');
  assert.equal(await browser.run(`return document.querySelectorAll('#keys .key').length;`), 6, 'a deck of 3x2 keys');
  assert.equal(await browser.run(`return document.getElementById('dials');`), null, 'no dials: the counter has none');
  await browser.mouse('.key[data-context="key-1"]');
  await browser.awaitPage(`return ${title}.textContent === '42';`, 'the title after the click');

  const shot = await browser.screenshot();
  fs.writeFileSync(path.join(scratch, 'counter.png'), Buffer.from(shot, 'base64'));
  const [key, titled, empty] = await pixels(browser, shot,
    ['.key[data-context="key-1"]', '.key[data-context="key-1"] .title', '#keys .key.empty']);
  assert.ok(drawn(key, empty), 'the key is drawn, the empty place is not: ' + JSON.stringify({key, empty}));
  assert.ok(titled.white > 0.01 && empty.white === 0, 'the title is drawn in white: ' + JSON.stringify(titled));

  await browser.click('#end');
  assert.equal(await awaitExit(child), 0, child.output);
  assert.match(child.output, /setTitle.*"title":"42"/);
}

async function main() {
  const browser = await Browser.start();
  try {
    await remote(browser);
    await counter(browser);
  } finally {
    await browser.stop();
  }
  fs.rmSync(scratch, {recursive: true, force: true});
  console.log('the deck view works in ' + onPath('chromium'));
}

main().catch((error) => {
  console.error(error.stack || error);
  for (const child of simulators) {
    child.kill();
    console.error('corvane-host-sim ' + child.spawnargs.slice(1).join(' ') + ':\n' + child.output);
  }
  console.error('screenshots and files kept in ' + scratch);
  process.exit(1);
});
