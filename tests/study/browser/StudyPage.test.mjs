// The shipped example study's study.html in headless Chromium: it loads offline without a
// console error, every condition's lane draws for every motion, each player is linked to its
// run's audio, one cursor follows whichever player is used, and the measures' strips draw.
// Usage: node --test StudyPage.test.mjs (SONOTOUCH_STUDY_DIR: the example study's folder)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from '../../report/browser/Browser.mjs';

const dir = resolve(process.env.SONOTOUCH_STUDY_DIR || 'build/study-example');
const pageUrl = pathToFileURL(resolve(dir, 'study.html')).href;
let browser;

before(async () => {
  browser = await Browser.launch();
  await browser.open(pageUrl);
  await browser.evaluate('window.sonotouchStudy.ready');
});

after(async () => { if (browser) await browser.close(); });

/// study-runs.csv's finished runs, grouped as the page groups them: by motion and seed.
function finishedRuns() {
  const lines = readFileSync(resolve(dir, 'study-runs.csv'), 'utf8').trim().split('\n');
  const header = lines[0].split(',');
  const at = name => header.indexOf(name);
  return lines.slice(1).map(l => l.split(',')).filter(c => c[at('status')] === 'ok')
    .map(c => ({condition: c[at('condition')], motion: c[at('motion')], seed: c[at('seed')], folder: c[at('folder')]}));
}

test('the page loads with no console error and asks for nothing outside the study', async () => {
  assert.deepEqual(browser.consoleErrors, []);
  const outside = browser.requests.filter(url => !url.startsWith(pathToFileURL(dir).href + '/') && !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(outside, []);
});

test('every motion shows one drawn lane per condition, each player linked to its run', async () => {
  const runs = finishedRuns();
  const groups = await browser.evaluate(`[...document.querySelectorAll('#group option')].map(o => o.textContent)`);
  // 3 motions × 2 seeds, each with the 4 conditions.
  assert.equal(groups.length, 6);
  for (let g = 0; g < groups.length; ++g) {
    await browser.evaluate(`window.sonotouchStudy.showGroup(${g})`);
    const lanes = await browser.evaluate(`[...document.querySelectorAll('section.lane')].map(s => ({
      condition: s.getAttribute('data-condition'),
      drawn: s.querySelector('.view').getAttribute('data-drawn'),
      canvas: !!s.querySelector('.view canvas'),
      audio: s.querySelector('audio').getAttribute('src')}))`);
    const [motion, seed] = groups[g].split(', seed ');
    const expected = runs.filter(r => r.motion === motion && r.seed === seed);
    assert.deepEqual(lanes.map(l => l.condition), expected.map(r => r.condition), groups[g]);
    for (const [i, lane] of lanes.entries()) {
      assert.equal(lane.drawn, 'true', `${groups[g]}: ${lane.condition} drawn`);
      assert.ok(lane.canvas);
      assert.equal(lane.audio, expected[i].folder + '/audio.wav');
      assert.ok(existsSync(resolve(dir, lane.audio)), `${lane.audio} is there`);
    }
  }
});

test('one cursor: a seek moves every lane and every player', async () => {
  await browser.evaluate('window.sonotouchStudy.showGroup(0)');
  await browser.evaluate('window.sonotouchStudy.seek(1.25)');
  // Each lane's cursor signal, and each player's time.
  const cursors = await browser.evaluate(`new Promise(r => setTimeout(r, 100)).then(() =>
    [...document.querySelectorAll('section.lane audio')].map(a => a.currentTime))`);
  assert.equal(await browser.evaluate('window.sonotouchStudy.cursor()'), 1.25);
  for (const t of cursors) assert.ok(Math.abs(t - 1.25) < 0.01, `player at ${t}`);
  const signals = await browser.evaluate('window.sonotouchStudy.cursors()');
  assert.equal(signals.length, 4);
  for (const c of signals) assert.equal(c, 1.25);
});

test('the measures draw one strip per condition', async () => {
  const drawn = await browser.evaluate(`document.querySelector('[data-chart=measures]').getAttribute('data-drawn')`);
  assert.equal(drawn, 'true');
  const conditions = await browser.evaluate('window.sonotouchStudy.measureConditions()');
  assert.deepEqual(conditions, ['Baseline_Cube', 'Edge_corner_Cube', 'Guidance_Cube', 'Cube_5_pitchtodis']);
});
