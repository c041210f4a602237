// The demo run's report.html in headless Chromium: it loads offline without a console error
// or a network request, its charts draw, a click on a chart seeks the player, the cursor
// follows the playing audio, and the summary's contacts are those of the trace.
// Usage: node --test ReportPage.test.mjs (SONOTOUCH_REPORT_DIR: a demo run's folder with report.html)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from './Browser.mjs';

const dir = resolve(process.env.SONOTOUCH_REPORT_DIR || 'build/report-demo');
const pageUrl = pathToFileURL(resolve(dir, 'report.html')).href;
let browser;

before(async () => {
  browser = await Browser.launch();
  await browser.open(pageUrl);
  await browser.evaluate('window.sonotouchReport.ready');
});

after(async () => { if (browser) await browser.close(); });

/// The demo's trace read here on its own: contact of a hand is one of its touch sources
/// (Audio_trigger_*, Audio_touch_*) playing, as the page's definitions say.
function traceContacts(hand) {
  const lines = readFileSync(resolve(dir, 'trace.csv'), 'utf8').trim().split('\n');
  const header = lines[0].split(',');
  const columns = header.map((name, i) => [name, i])
    .filter(([name]) => new RegExp(`^Audio/Audio_(trigger|touch)_${hand}(_\\w+)?\\.playing$`).test(name)).map(([, i]) => i);
  assert.ok(columns.length > 0, `touch sources of the ${hand} hand in the trace`);
  const fps = JSON.parse(readFileSync(resolve(dir, 'run.json'), 'utf8')).fps;
  let contacts = 0, frames = 0, first = null, before = false;
  lines.slice(1).forEach((line, k) => {
    const cells = line.split(',');
    const now = columns.some(i => cells[i] === '1');
    if (now) { ++frames; if (first === null) first = k / fps; }
    if (now && !before) ++contacts;
    before = now;
  });
  return {contacts, time: frames / fps, first};
}

test('the page loads with no console error and no network request', async () => {
  assert.deepEqual(browser.consoleErrors, []);
  const outside = browser.requests.filter(url => !url.startsWith(pathToFileURL(dir).href + '/') && !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(outside, [], 'every request stays in the run folder');
  const fetched = browser.requests.filter(url => url.startsWith('file:') && url !== pageUrl).map(url => url.slice(url.lastIndexOf('/') + 1));
  assert.ok(fetched.every(name => name === 'audio.wav'), `only the audio is fetched, got ${fetched}`);
});

test('every chart draws', async () => {
  // The demo's trace has audio sources, a renderer and no shared value or label: the audio,
  // colour and contact/tracking/keys charts.
  const charts = await browser.evaluate(`[...document.querySelectorAll('[data-chart]')].map(e => [e.getAttribute('data-chart'), e.getAttribute('data-drawn'), !!e.querySelector('canvas')])`);
  assert.deepEqual(charts, [['audio', 'true', true], ['colour', 'true', true], ['input', 'true', true]]);
  for (const [name] of charts) {
    const box = await browser.evaluate(`(document.querySelector('[data-chart=${name}]').scrollIntoView({block: 'center'}), window.sonotouchReport.plotBox('${name}'))`);
    const shot = await browser.screenshot({x: box.left, y: box.top, width: box.width, height: box.height});
    const colours = new Set();
    let inked = 0;
    for (let i = 0; i < shot.rgba.length; i += 4) {
      const [r, g, b] = [shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]];
      if (r < 230 || g < 230 || b < 230) ++inked;
      colours.add((r << 16) | (g << 8) | b);
    }
    assert.ok(inked > shot.width * shot.height * 0.01, `${name}: marks drawn in the plot (${inked} inked pixels)`);
    assert.ok(colours.size > 3, `${name}: more than a blank plot (${colours.size} colours)`);
  }
  const page = await browser.screenshot();
  const distinct = new Set();
  for (let i = 0; i < page.rgba.length; i += 4 * 7) distinct.add((page.rgba[i] << 16) | (page.rgba[i + 1] << 8) | page.rgba[i + 2]);
  assert.ok(distinct.size > 20, 'the page screenshot is not blank');
});

test('a click on a chart seeks the player and moves the cursor', async () => {
  await browser.evaluate(`new Promise(r => { const p = document.getElementById('player'); if (p.readyState >= 1) r(); else p.addEventListener('loadedmetadata', r); })`);
  for (const [name, fraction] of [['colour', 0.25], ['audio', 0.75]]) {
    const box = await browser.evaluate(`(document.querySelector('[data-chart=${name}]').scrollIntoView({block: 'center'}), window.sonotouchReport.plotBox('${name}'))`);
    await browser.click(box.left + fraction * box.width, box.top + box.height / 2);
    const t = await browser.evaluate(`new Promise(r => setTimeout(() => r(document.getElementById('player').currentTime), 200))`);
    assert.ok(Math.abs(t - fraction * box.end) < 0.05, `${name}: clicked at ${fraction * box.end} s, player at ${t} s`);
    const cursors = await browser.evaluate(`Object.values(window.sonotouchReport.views).map(v => v.signal('cursor'))`);
    for (const c of cursors) assert.ok(Math.abs(c - t) < 1e-6, `every chart's cursor at ${t} s, got ${c}`);
  }
});

test('the cursor follows the player while it plays', async () => {
  const r = await browser.evaluate(`(async () => {
    const p = document.getElementById('player');
    p.currentTime = 1;
    await p.play();
    await new Promise(r => setTimeout(r, 600));
    const t = p.currentTime, cursors = Object.values(window.sonotouchReport.views).map(v => v.signal('cursor'));
    p.pause();
    return {t, cursors};
  })()`);
  assert.ok(r.t > 1.2, `the player played on from 1 s, at ${r.t} s`);
  for (const c of r.cursors) assert.ok(Math.abs(c - r.t) < 0.1, `a cursor at ${c} s, the player at ${r.t} s`);
});

test("the summary's contacts are the trace's", async () => {
  for (const hand of ['left', 'right']) {
    const cell = measure => browser.evaluate(`document.querySelector('tr[data-measure=${measure}] td[data-hand=${hand}]').textContent`);
    const expected = traceContacts(hand);
    assert.ok(expected.contacts > 0, `the demo's ${hand} hand touches the cube`);
    assert.equal(Number(await cell('contacts')), expected.contacts, `${hand} contacts`);
    assert.ok(Math.abs(Number(await cell('contact-time')) - expected.time) < 0.0005, `${hand} time in contact`);
    assert.ok(Math.abs(Number(await cell('first-contact')) - expected.first) < 0.0005, `${hand} first contact`);
  }
});
