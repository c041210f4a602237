// The demo run's report.html in headless Chromium: it loads offline without a console error
// or a network request, its charts draw, a click on a chart seeks the player, every chart's
// cursor line follows the playing audio at its time's pixel, zoomed or not, and the summary's contacts are those of hands.csv.
// Usage: node --test ReportPage.test.mjs (SONOTOUCH_REPORT_DIR: a demo run's folder with report.html)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from './Browser.mjs';
import {cursorLines, assertLinesAt} from './CursorLines.mjs';

const dir = resolve(process.env.SONOTOUCH_REPORT_DIR || 'build/report-demo');
const pageUrl = pathToFileURL(resolve(dir, 'report.html')).href;
let browser;

before(async () => {
  browser = await Browser.launch();
  await browser.open(pageUrl);
  await browser.evaluate('window.sonotouchReport.ready');
});

after(async () => { if (browser) await browser.close(); });

/// The run's hands.csv read here on its own: a hand is in contact in the frames of its rows
/// with contact 1, as the page's definitions say.
function recordedContacts(hand) {
  const lines = readFileSync(resolve(dir, 'hands.csv'), 'utf8').trim().split('\n');
  const header = lines[0].split(',');
  const [handAt, contactAt, distanceAt] = ['hand', 'contact', 'distance'].map(name => header.indexOf(name));
  const fps = JSON.parse(readFileSync(resolve(dir, 'run.json'), 'utf8')).fps;
  let contacts = 0, frames = 0, first = null, before = false, nearest = Infinity;
  lines.slice(1).map(line => line.split(',')).filter(cells => cells[handAt] === hand).forEach((cells, k) => {
    const now = cells[contactAt] === '1';
    if (now) { ++frames; if (first === null) first = k / fps; }
    if (now && !before) ++contacts;
    if (cells[distanceAt] !== '') nearest = Math.min(nearest, Number(cells[distanceAt]));
    before = now;
  });
  return {contacts, time: frames / fps, first, nearest};
}

test('the page loads with no console error and no network request', async () => {
  assert.deepEqual(browser.consoleErrors, []);
  const outside = browser.requests.filter(url => !url.startsWith(pathToFileURL(dir).href + '/') && !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(outside, [], 'every request stays in the run folder');
  const fetched = browser.requests.filter(url => url.startsWith('file:') && url !== pageUrl).map(url => url.slice(url.lastIndexOf('/') + 1));
  assert.ok(fetched.every(name => name === 'audio.wav'), `only the audio is fetched, got ${fetched}`);
});

test('every chart draws', async () => {
  // The demo's run has hands.csv, audio sources, a renderer and no shared value or label: the
  // distance, audio, colour and contact/tracking/keys charts.
  const charts = await browser.evaluate(`[...document.querySelectorAll('[data-chart]')].map(e => [e.getAttribute('data-chart'), e.getAttribute('data-drawn'), !!e.querySelector('canvas')])`);
  assert.deepEqual(charts, [['distance', 'true', true], ['audio', 'true', true], ['colour', 'true', true], ['input', 'true', true]]);
  for (const [name] of charts) {
    const box = await browser.evaluate(`(document.querySelector('[data-chart=${name}]').scrollIntoView({block: 'center'}), window.sonotouchReport.plotBox('${name}'))`);
    // The plot's box is in the window's coordinates, a screenshot's clip in the page's.
    const scroll = await browser.evaluate('[window.scrollX, window.scrollY]');
    const shot = await browser.screenshot({x: box.left + scroll[0], y: box.top + scroll[1], width: box.width, height: box.height});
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
    assert.ok(Math.abs(await browser.evaluate('window.sonotouchReport.cursor()') - t) < 1e-6, `the cursor at the player's ${t} s`);
    assertLinesAt(assert, await cursorLines(browser), `after a click on ${name}`);
  }
});

test('every cursor line follows the player while it plays', async () => {
  await browser.evaluate(`(async () => {
    const p = document.getElementById('player');
    p.currentTime = 1;
    await p.play();
  })()`);
  // Three looks a few frames apart, each within one animation frame: the lines where the
  // cursor is drawn, and the cursor close behind the player.
  const seen = [];
  for (let i = 0; i < 3; ++i) {
    await browser.evaluate(`new Promise(r => setTimeout(r, 150))`);
    const [t, player] = await browser.evaluate(`new Promise(r => requestAnimationFrame(() =>
      r([window.sonotouchReport.cursor(), document.getElementById('player').currentTime])))`);
    assert.ok(Math.abs(t - player) < 0.1, `the cursor at ${t} s, the player at ${player} s`);
    assertLinesAt(assert, await cursorLines(browser, t), `playing at ${t} s`);
    seen.push(t);
  }
  await browser.evaluate(`document.getElementById('player').pause()`);
  assert.ok(seen[0] > 1 && seen[1] > seen[0] && seen[2] > seen[1], `the cursor moved on from 1 s: ${seen}`);
});

test("the summary's contacts and nearest distance are hands.csv's", async () => {
  for (const hand of ['left', 'right']) {
    const cell = measure => browser.evaluate(`document.querySelector('tr[data-measure=${measure}] td[data-hand=${hand}]').textContent`);
    const expected = recordedContacts(hand);
    assert.ok(expected.contacts > 0, `the demo's ${hand} hand touches the cube`);
    assert.equal(Number(await cell('contacts')), expected.contacts, `${hand} contacts`);
    assert.ok(Math.abs(Number(await cell('contact-time')) - expected.time) < 0.0005, `${hand} time in contact`);
    assert.ok(Math.abs(Number(await cell('first-contact')) - expected.first) < 0.0005, `${hand} first contact`);
    assert.ok(Math.abs(Number(await cell('min-distance')) - expected.nearest) < 1e-5, `${hand} nearest distance`);
  }
});

test('every chart and the whole-run strip share one time axis', async () => {
  const boxes = await browser.evaluate(`Object.keys(window.sonotouchReport.views).map(n => [n, window.sonotouchReport.plotBox(n)])`);
  assert.deepEqual(boxes.map(([n]) => n).sort(), ['audio', 'colour', 'distance', 'input', 'zoom']);
  const [, first] = boxes[0];
  for (const [name, box] of boxes) {
    assert.ok(Math.abs(box.left - first.left) < 0.5 && Math.abs(box.width - first.width) < 0.5,
              `${name}: plot from ${box.left} px, ${box.width} px wide; ${boxes[0][0]}: from ${first.left}, ${first.width} wide`);
  }
});

test('the cursor lines keep to their time when the window narrows and widens again', async () => {
  await browser.evaluate('window.sonotouchReport.seek(3)');
  try {
    for (const width of [900, 1280]) {
      await browser.page('Emulation.setDeviceMetricsOverride', {width, height: 1600, deviceScaleFactor: 1, mobile: false});
      await browser.evaluate(`new Promise(r => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(r)), 300))`);
      const lines = await cursorLines(browser);
      assertLinesAt(assert, lines, `${width} px wide`);
    }
  } finally {
    await browser.page('Emulation.setDeviceMetricsOverride', {width: 1280, height: 1600, deviceScaleFactor: 1, mobile: false});
  }
});

/// Sources of the demo's trace that play at a volume above 0 in some frame, and the others.
function audibility() {
  const lines = readFileSync(resolve(dir, 'trace.csv'), 'utf8').trim().split('\n');
  const header = lines[0].split(',');
  const rows = lines.slice(1).map(l => l.split(','));
  const audible = [], silent = [];
  for (const [i, name] of header.entries()) {
    if (!name.endsWith('.playing')) continue;
    const path = name.slice(0, -'.playing'.length);
    const volume = header.indexOf(path + '.volume');
    (rows.some(r => r[i] === '1' && Number(r[volume]) > 0) ? audible : silent).push(path);
  }
  return {audible, silent};
}

test('the audio lanes are the sources heard; the others are named once, below', async () => {
  const {audible, silent} = audibility();
  assert.ok(audible.length > 0 && silent.length > 0, 'the demo has both');
  const lanes = await browser.evaluate(`JSON.parse(document.getElementById('report-data').textContent).sources.map(s => s.name)`);
  assert.deepEqual(lanes, audible);
  const alt = await browser.evaluate(`document.getElementById('alt-audio').textContent`);
  const note = await browser.evaluate(`document.getElementById('inaudible-sources').textContent`);
  assert.match(note, new RegExp(`^Never audible, so not drawn \\(${silent.length} of ${silent.length + audible.length} sources\\): `));
  const named = path => new RegExp(`(^|[ :,])${path.replace(/[()#/]/g, '\\$&')}(,|\\.|;| \\(|$)`, 'g');
  for (const path of silent) {
    assert.equal((note.match(named(path)) || []).length, 1, `${path} named once in the note`);
    assert.ok(!named(path).test(alt), `${path} not in the chart's text alternative`);
  }
  for (const path of audible) assert.ok(!named(path).test(note), `${path} is drawn, not listed`);
});

async function domains() {
  return browser.evaluate(`Object.fromEntries(Object.entries(window.sonotouchReport.views).map(([n, v]) => [n, v.scale('x').domain()]))`);
}

async function drag(name, from, to) {
  const box = await browser.evaluate(`(window.scrollTo(0, 0), window.sonotouchReport.plotBox('${name}'))`);
  const y = box.top + box.height / 2, x0 = box.left + from * box.width, x1 = box.left + to * box.width;
  await browser.page('Input.dispatchMouseEvent', {type: 'mouseMoved', x: x0, y});
  await browser.page('Input.dispatchMouseEvent', {type: 'mousePressed', x: x0, y, button: 'left', buttons: 1, clickCount: 1});
  for (let i = 1; i <= 8; ++i) await browser.page('Input.dispatchMouseEvent', {type: 'mouseMoved', x: x0 + (x1 - x0) * i / 8, y, button: 'left', buttons: 1});
  await browser.page('Input.dispatchMouseEvent', {type: 'mouseReleased', x: x1, y, button: 'left', buttons: 0, clickCount: 1});
  await browser.evaluate(`new Promise(r => requestAnimationFrame(() => setTimeout(r, 100)))`);
  return box;
}

test('a brush on the whole-run strip zooms every chart, and the controls set it back', async () => {
  const box = await drag('zoom', 0.25, 0.5);
  const px = box.end / box.width;
  let d = await domains();
  assert.deepEqual(d.zoom, [0, box.end], 'the strip keeps the whole run');
  for (const name of ['audio', 'colour', 'input']) {
    assert.ok(Math.abs(d[name][0] - 0.25 * box.end) < 1.5 * px && Math.abs(d[name][1] - 0.5 * box.end) < 1.5 * px,
              `${name}: shows ${d[name]}, brushed ${0.25 * box.end}–${0.5 * box.end} s`);
  }
  const fields = await browser.evaluate(`[document.getElementById('zoom-from').value, document.getElementById('zoom-to').value]`);
  assert.deepEqual(fields, [d.audio[0].toFixed(3), d.audio[1].toFixed(3)]);

  // A click on a zoomed chart seeks to the time under it.
  await browser.evaluate(`new Promise(r => { const p = document.getElementById('player'); if (p.readyState >= 1) r(); else p.addEventListener('loadedmetadata', r); })`);
  const audio = await browser.evaluate(`(document.querySelector('[data-chart=audio]').scrollIntoView({block: 'center'}), window.sonotouchReport.plotBox('audio'))`);
  await browser.click(audio.left + audio.width / 2, audio.top + audio.height / 2);
  const t = await browser.evaluate(`new Promise(r => setTimeout(() => r(document.getElementById('player').currentTime), 200))`);
  assert.ok(Math.abs(t - (d.audio[0] + d.audio[1]) / 2) < 1.5 * px / 4, `clicked mid-range at ${(d.audio[0] + d.audio[1]) / 2} s, player at ${t} s`);

  // Typed times set the range and the brush; "Whole run" shows everything again.
  await browser.evaluate(`(() => { const f = document.getElementById('zoom-from'), t = document.getElementById('zoom-to');
    f.value = '1.5'; t.value = '4'; t.dispatchEvent(new Event('change')); })()`);
  await browser.evaluate(`new Promise(r => requestAnimationFrame(() => setTimeout(r, 100)))`);
  d = await domains();
  for (const name of ['audio', 'colour', 'input']) assert.deepEqual(d[name], [1.5, 4], name);
  // The lines move to the new axis; a time outside the range shows on the strip only.
  for (const t of [1.5, 2.25, 4, 5]) {
    await browser.evaluate(`window.sonotouchReport.seek(${t})`);
    assertLinesAt(assert, await cursorLines(browser), `range 1.5–4 s, cursor at ${t} s`);
  }
  const brush = await browser.evaluate(`window.sonotouchReport.views.zoom.signal('brush_t0')`);
  assert.ok(Math.abs(brush[0] - 1.5) < 1e-6 && Math.abs(brush[1] - 4) < 1e-6, `the brush spans the typed times: ${brush}`);
  await browser.evaluate(`document.getElementById('zoom-whole').click()`);
  await browser.evaluate(`new Promise(r => requestAnimationFrame(() => setTimeout(r, 100)))`);
  d = await domains();
  for (const name of ['audio', 'colour', 'input']) assert.deepEqual(d[name], [0, box.end], name);
  assertLinesAt(assert, await cursorLines(browser), 'the whole run again, cursor at 5 s');
  assert.equal(await browser.evaluate(`window.sonotouchReport.views.zoom.signal('brush_t0')`), null);
});
