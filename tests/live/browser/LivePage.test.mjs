// The live page in headless Chromium with an emulated headset (iwer, injected here only: the
// page itself knows nothing of it): a `live --hands ws --view 0` session serves the page, the
// page enters VR and streams the emulated hands' joints; the joints it sends are the emulated
// hand's, the bones the session recorded are those joints in the world's axes, and the
// session's motion.csv replays with `run` to the same trace.
// Usage: SONOTOUCH_EXE=build/sonotouch node --test LivePage.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve, dirname} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Browser} from '../../report/browser/Browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const exe = resolve(process.env.SONOTOUCH_EXE || join(root, 'build/sonotouch'));
const iwer = readFileSync(join(process.env.SONOTOUCH_NODE_MODULES || join(root, 'node_modules'), 'iwer/build/iwer.js'), 'utf8');
const kNow = '2026-01-02T03:04:05';
const kSeconds = 8;
// Where the emulated hands are held, in WebXR's space (z toward the user: -z is ahead).
const kHands = {left: [-0.12, 1.15, -0.3], right: [0.12, 1.15, -0.3]};

const dir = mkdtempSync(join(tmpdir(), 'sonotouch-livepage-'));
const out = join(dir, 'live');
let result; // what the page saw and sent

/// The session's stderr until it prints the live view's address.
function startSession() {
  const child = spawn(exe, ['live', 'Baseline_Cube', '--hands', 'ws', '--view', '0', '--audio', 'none', '--duration', String(kSeconds),
                            '--now', kNow, '--out', out], {cwd: root, stdio: ['ignore', 'ignore', 'pipe']});
  let stderr = '';
  const exited = new Promise(r => child.on('exit', code => r({code, stderr})));
  const url = new Promise((resolveUrl, reject) => {
    child.stderr.on('data', d => {
      stderr += d;
      const m = stderr.match(/live view: (http:\S+)/);
      if (m) resolveUrl(m[1]);
    });
    child.on('exit', () => reject(new Error('the session ended before its view listened: ' + stderr)));
  });
  return {url, exited};
}

async function until(browser, expression, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await browser.evaluate(expression)) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + expression);
    await new Promise(r => setTimeout(r, 50));
  }
}

before(async () => {
  const session = startSession();
  const url = await session.url;
  const browser = await Browser.launch({width: 800, height: 600});
  try {
    // The emulated headset, hands in view, and a record of what the page sends.
    await browser.page('Page.addScriptToEvaluateOnNewDocument', {source: `${iwer}
      window.xrDevice = new IWER.XRDevice(IWER.metaQuest3);
      xrDevice.installRuntime({forceInstall: true});
      xrDevice.primaryInputMode = 'hand';
      xrDevice.hands.left.position.set(${kHands.left});
      xrDevice.hands.right.position.set(${kHands.right});
      window.sent = [];
      window.saved = [];
      const blobUrl = URL.createObjectURL;
      URL.createObjectURL = blob => { window.saved.push(blob); return blobUrl.call(URL, blob); };
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) { window.sent.push(data); return send.call(this, data); };`});
    await browser.open(url);
    await until(browser, `!document.getElementById('vr').hidden`);
    const box = await browser.evaluate(`(() => { const r = document.getElementById('vr').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
    await browser.click(box[0], box[1]);
    await browser.evaluate(`document.getElementById('record').click()`);
    await until(browser, `window.sent.length >= 60`);
    await browser.evaluate(`document.getElementById('record').click()`);
    result = await browser.evaluate(`(() => {
      const last = JSON.parse(window.sent[window.sent.length - 1]);
      const s = sonotouchLive.state;
      return {last, frames: s.frames, inVr: !!s.xr, scale: s.world.scale.toArray()};
    })()`);
    result.recording = await browser.evaluate(`window.saved.length === 1 ? window.saved[0].text() : null`);
    result.consoleErrors = browser.consoleErrors;
  } finally {
    await browser.close();
  }
  result.session = await session.exited;
});

after(() => rmSync(dir, {recursive: true, force: true}));

test('the page enters VR and sends both emulated hands, 25 joints each, where the headset holds them', () => {
  assert.deepEqual(result.consoleErrors, []);
  assert.ok(result.inVr);
  assert.deepEqual(result.scale, [1, 1, -1], 'the shape at its scene pose in WebXR\'s space');
  assert.equal(result.last.type, 'hands');
  for (const side of ['left', 'right']) {
    const joints = result.last[side];
    assert.ok(Array.isArray(joints), side);
    assert.equal(joints.length, 25 * 8);
    assert.ok(joints.every(Number.isFinite));
    const wrist = joints.slice(0, 3), middleTip = joints.slice(14 * 8, 14 * 8 + 3);
    // The wrist near where the emulated hand is held; a hand's length from wrist to middle tip.
    assert.ok(Math.hypot(...wrist.map((v, i) => v - kHands[side][i])) < 0.2, `${side} wrist ${wrist}`);
    const length = Math.hypot(...wrist.map((v, i) => v - middleTip[i]));
    assert.ok(length > 0.12 && length < 0.25, `${side} length ${length}`);
    for (let j = 0; j < 25; ++j) {
      const q = joints.slice(j * 8 + 3, j * 8 + 7);
      assert.ok(Math.abs(Math.hypot(...q) - 1) < 1e-3, `${side} joint ${j} orientation is a unit quaternion`);
    }
  }
  assert.ok(result.last.left[0] < result.last.right[0], 'the left hand on the left');
  assert.ok(result.frames > 0, 'the page drew the session\'s frames');
});

test('the bones the session made are the joints the page sent, in the world\'s axes', () => {
  assert.equal(result.session.code, 0, result.session.stderr);
  const run = JSON.parse(readFileSync(join(out, 'run.json'), 'utf8'));
  assert.equal(run.handSource.kind, 'ws');
  assert.ok(run.handSource.handMessages > 0);
  assert.deepEqual(run.handSource.dropped, {malformed: 0, jointCount: 0, nonFinite: 0, implausible: 0, outOfOrder: 0});
  assert.equal(run.view.clients, 1);
  const lines = readFileSync(join(out, 'motion.csv'), 'utf8').split('\n').filter(l => l && !l.startsWith('#'));
  const header = lines[0].split(',');
  const column = name => header.indexOf(name);
  for (const side of ['left', 'right']) {
    const rows = lines.map(l => l.split(',')).filter(r => r[1] === side);
    // Once the page closed, the hand's messages stopped: it turned not confident, its bones held.
    assert.equal(rows[rows.length - 1][column('initialised')], '1', side);
    assert.equal(rows[rows.length - 1][column('confident')], '0', side);
    // The emulated hands hold still: every tracked row holds the last joints sent.
    const row = rows.filter(r => r[column('confident')] === '1').pop();
    assert.ok(row, side + ' tracked');
    const joints = result.last[side];
    // WebXR joint → bone, as import --format webxr maps it; z negated.
    for (const [joint, bone] of [[0, 'Hand_WristRoot'], [1, 'Hand_Thumb1'], [4, 'Hand_ThumbTip'], [6, 'Hand_Index1'], [9, 'Hand_IndexTip'],
                                 [14, 'Hand_MiddleTip'], [20, 'Hand_Pinky0'], [24, 'Hand_PinkyTip']]) {
      const want = [joints[joint * 8], joints[joint * 8 + 1], -joints[joint * 8 + 2]];
      const got = ['x', 'y', 'z'].map(a => Number(row[column(`${bone}.${a}`)]));
      for (let a = 0; a < 3; ++a) assert.ok(Math.abs(got[a] - want[a]) < 2e-6, `${side} ${bone}: ${got} against ${want}`);
    }
  }
});

test('the joints the page recorded import as the hands it sent', () => {
  assert.ok(result.recording, 'Save recording gave one file');
  const csv = join(dir, 'webxr-joints.csv');
  writeFileSync(csv, result.recording);
  const motion = join(dir, 'recorded.csv');
  execFileSync(exe, ['import', csv, '--format', 'webxr', '--out', motion], {cwd: root, stdio: 'pipe'});
  const lines = readFileSync(motion, 'utf8').split('\n').filter(l => l && !l.startsWith('#'));
  const header = lines[0].split(',');
  const rows = lines.slice(1).map(l => l.split(','));
  for (const side of ['left', 'right']) {
    const row = rows.filter(r => r[1] === side).pop();
    const joints = result.last[side];
    const want = [joints[9 * 8], joints[9 * 8 + 1], -joints[9 * 8 + 2]];
    const got = ['x', 'y', 'z'].map(a => Number(row[header.indexOf(`Hand_IndexTip.${a}`)]));
    for (let a = 0; a < 3; ++a) assert.ok(Math.abs(got[a] - want[a]) < 2e-6, `${side}: ${got} against ${want}`);
  }
});

test('the live motion.csv replays with run to the same trace', () => {
  const replay = join(dir, 'replay');
  execFileSync(exe, ['run', 'scenes/Baseline_Cube.json', '--motion', join(out, 'motion.csv'), '--now', kNow, '--out', replay],
               {cwd: root, stdio: 'pipe'});
  for (const file of ['trace.csv', 'hands.csv', 'events.tsv']) {
    assert.ok(readFileSync(join(out, file)).equals(readFileSync(join(replay, file))), file);
  }
});
