// A report of a run with every kind of trace column (SyntheticRun.mjs), long enough to be
// thinned: every chart draws without a console error, the page says it is thinned, the
// summary's figures are those of the trace, and key names do not overlap.
// Usage: SONOTOUCH_EXE=build/sonotouch node --test SyntheticReport.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from './Browser.mjs';
import {writeSyntheticRun, distanceLeft, kFps} from './SyntheticRun.mjs';

const seconds = 120;
const dir = mkdtempSync(join(tmpdir(), 'sonotouch-synthetic-'));
let browser, frames;

// A key press every 0.25 s besides the two space presses that time the trial.
const kKeyEvery = 0.25;
const keys = Array.from({length: seconds / kKeyEvery - 1}, (_, i) => ({t: (i + 1) * kKeyEvery + 0.01, key: ['a', 'b', 'return'][i % 3]}));

before(async () => {
  ({frames} = writeSyntheticRun(dir, seconds, {keys}));
  execFileSync(resolve(process.env.SONOTOUCH_EXE || 'build/sonotouch'), ['report', dir], {stdio: 'pipe'});
  browser = await Browser.launch();
  await browser.open(pathToFileURL(join(dir, 'report.html')).href);
  await browser.evaluate('window.sonotouchReport.ready');
});

after(async () => {
  if (browser) await browser.close();
  rmSync(dir, {recursive: true, force: true});
});

const cell = (measure, hand) => browser.evaluate(`document.querySelector('tr[data-measure=${measure}] td[data-hand=${hand}]').textContent`);

test('every kind of chart draws without a console error or a request', async () => {
  assert.deepEqual(browser.consoleErrors, []);
  assert.deepEqual(browser.requests.filter(url => !url.startsWith('file:') && !url.startsWith('data:')), []);
  const charts = await browser.evaluate(`[...document.querySelectorAll('[data-chart]')].map(e => e.getAttribute('data-chart') + ':' + e.getAttribute('data-drawn'))`);
  assert.deepEqual(charts, ['values:true', 'audio:true', 'colour:true', 'input:true', 'labels:true']);
  const note = await browser.evaluate(`document.querySelector('main .note').textContent`);
  assert.match(note, /thinned .*buckets of 8 frames\): every change of a source's playing state and every start request are kept/);
});

test("the summary's contacts follow the published distance", async () => {
  let contacts = 0, inContact = 0, first = null, before = false;
  for (let k = 0; k < frames; ++k) {
    const now = distanceLeft(k) <= 0;
    if (now) { ++inContact; if (first === null) first = k / kFps; }
    if (now && !before) ++contacts;
    before = now;
  }
  assert.equal(await cell('contact-basis', 'left'), 'var.distance_l <= 0');
  assert.equal(Number(await cell('contacts', 'left')), contacts);
  assert.ok(Math.abs(Number(await cell('contact-time', 'left')) - inContact / kFps) < 0.0005);
  assert.ok(Math.abs(Number(await cell('first-contact', 'left')) - first) < 0.0005);
  assert.equal(await cell('contacts', 'right'), '0'); // var.distance_r never reaches 0
  // The right edge sound starts every 400 frames; the left hand has none.
  assert.equal(Number(await cell('edge-cues', 'right')), Math.ceil(frames / 400));
  assert.equal(await cell('first-edge-cue', 'right'), '0.000');
  assert.equal(await cell('edge-cues', 'left'), 'no such sound');
});

test('trials, tracking and errors come from the motion and the logs', async () => {
  const trial = await browser.evaluate(`[...document.querySelectorAll('#trials-table tbody td')].map(td => td.textContent)`);
  const start = Math.round(seconds * 0.1 * kFps), stop = Math.round(seconds * 0.6 * kFps);
  assert.deepEqual(trial, ['1', (start / kFps).toFixed(3), (stop / kFps).toFixed(3), ((stop - 1 - start) / kFps).toFixed(3)]);
  const alt = await browser.evaluate(`document.getElementById('alt-input').textContent`);
  assert.match(alt, /left tracking: not confident 24\.000–36\.000 s, not initialised 36\.000–48\.000 s/);
  assert.match(alt, /right tracking: confident and initialised throughout/);
  const errors = await browser.evaluate(`document.getElementById('error-lines').textContent`);
  assert.match(errors, /index 20 outside a list of 0 \(first in frame 3, 2 times\)/);
});

/// The key names the input chart writes, with their bounds on the canvas.
const keyNames = () => browser.evaluate(`(() => {
  const out = [];
  (function walk(node) {
    for (const item of node.items || []) {
      if (node.marktype === 'text' && item.datum && 'row' in item.datum) {
        out.push({t: item.datum.t0, key: item.text, x1: item.bounds.x1, x2: item.bounds.x2, y1: item.bounds.y1, y2: item.bounds.y2});
      }
      walk(item);
    }
  })(window.sonotouchReport.views.input.scenegraph().root);
  return out;
})()`);

test('key names do not overlap, at the whole run and zoomed in', async () => {
  const overlapping = names => names.filter((a, i) => names.some((b, j) => j > i && a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2));
  let names = await keyNames();
  assert.ok(names.length > 20, `names written at the whole run: ${names.length}`);
  assert.ok(names.length < keys.length, 'not every name fits in a 120 s run');
  assert.deepEqual(overlapping(names), []);
  await browser.evaluate('window.sonotouchReport.setRange([20, 30])');
  names = await keyNames();
  // Every press from 20 to 30 s (a key is down in the first frame at or after its time); the
  // space presses are at 12 and 72 s.
  const frameTime = t => Math.ceil(t * kFps - 1e-9) / kFps;
  const inRange = keys.filter(k => frameTime(k.t) >= 20 && frameTime(k.t) <= 30);
  assert.deepEqual(overlapping(names), []);
  assert.deepEqual(names.sort((a, b) => a.t - b.t).map(n => n.key), inRange.map(k => k.key), 'zoomed to 10 s, every name in it fits');
  await browser.evaluate('window.sonotouchReport.setRange([0, 120])');
});
