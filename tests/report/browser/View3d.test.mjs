// The demo run's 3D view in headless Chromium on its software WebGL renderer: at a frame the
// shape shows the colour the trace gives it there, seeking puts each fingertip where its
// position in hands.csv projects to, the view's slider seeks as the charts do, and a folder
// without the view's files gives a page that says why; and three.js's own glTF loader reads
// scene.glb.
// Usage: SONOTOUCH_EXE=build/sonotouch SONOTOUCH_REPORT_DIR=<a demo run's folder> node --test View3d.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from './Browser.mjs';
import {cursorLines, assertLinesAt} from './CursorLines.mjs';
import {GLTFLoader} from '../../../node_modules/three/examples/jsm/loaders/GLTFLoader.js';

const dir = resolve(process.env.SONOTOUCH_REPORT_DIR || 'build/report-demo');
const exe = resolve(process.env.SONOTOUCH_EXE || 'build/sonotouch');
const fps = JSON.parse(readFileSync(join(dir, 'run.json'), 'utf8')).fps;
let browser;

before(async () => {
  browser = await Browser.launch();
  await browser.open(pathToFileURL(join(dir, 'report.html')).href);
  await browser.evaluate('window.sonotouchReport.ready');
});

after(async () => { if (browser) await browser.close(); });

function table(file, separator = ',') {
  const lines = readFileSync(join(dir, file), 'utf8').trim().split('\n');
  const header = lines[0].split(separator);
  return lines.slice(1).map(l => Object.fromEntries(l.split(separator).map((c, i) => [header[i], c])));
}

/// Seeks as a click on a chart does, to the middle of frame `frame`.
async function seek(frame) {
  await browser.evaluate(`window.sonotouchReport.seek(${(frame + 0.5) / fps})`);
  assert.equal(await browser.evaluate('window.sonotouchReport.view3d.frame()'), frame);
}

const pixel = (x, y) => browser.evaluate(`window.sonotouchReport.view3d.view.pixel(${x}, ${y})`);
const project = p => browser.evaluate(`window.sonotouchReport.view3d.view.project(${JSON.stringify(p)})`);
const near = (got, want, tolerance = 2) => want.every((v, i) => Math.abs(got[i] - v) <= tolerance);

test('the shape shows the colour the trace gives it at the seeked frame', async () => {
  const trace = table('trace.csv');
  // The first frame of each colour the cube takes.
  const frames = [];
  let last = '';
  trace.forEach((row, k) => {
    const colour = ['r', 'g', 'b'].map(c => row['Cube.' + c]).join(' ');
    if (colour !== last) frames.push(k);
    last = colour;
  });
  assert.ok(frames.length >= 3, `the demo changes the cube's colour: ${frames}`);
  await browser.evaluate(`window.sonotouchReport.view3d.view.setCamera('front')`);
  for (const k of frames) {
    await seek(k);
    const row = trace[k];
    const want = ['r', 'g', 'b'].map(c => Math.round(255 * Number(row['Cube.' + c])));
    // Points across the cube's face toward the camera (the cube, 0.2 m, stands at (0, 1.1, 0.4));
    // a hand may cover some of them.
    let matching = 0, tried = 0;
    for (const dx of [-0.06, -0.03, 0, 0.03, 0.06]) {
      for (const dy of [-0.06, -0.03, 0, 0.03, 0.06]) {
        const p = await project([dx, 1.1 + dy, 0.3]);
        const got = await pixel(p.x, p.y);
        ++tried;
        if (near(got, want)) ++matching;
      }
    }
    assert.ok(matching >= tried / 2, `frame ${k}: ${matching} of ${tried} points show ${want}`);
  }
});

test('seeking puts each fingertip where its traced position projects to', async () => {
  const hands = table('hands.csv').filter(r => r.hand === 'left' && r.tracked === '1');
  // Frames clear of a cue's flash (0.4 s), which is drawn over the fingertips.
  const cues = table('events.tsv', '\t').filter(e => e.trial_type.endsWith('_cue')).map(e => Number(e.frame));
  const clear = hands.filter(r => cues.every(c => Number(r.frame) < c || Number(r.frame) > c + 0.4 * fps));
  const picks = [clear[Math.floor(clear.length * 0.2)], clear[Math.floor(clear.length * 0.5)], clear[Math.floor(clear.length * 0.8)]];
  const box = await browser.evaluate(`JSON.stringify(document.querySelector('#view3d canvas').getBoundingClientRect())`).then(JSON.parse);
  // Zoom in with the wheel, as a user does, so that a fingertip covers a few pixels.
  const canvasCentre = {x: box.left + box.width / 2, y: box.top + box.height / 2};
  await browser.evaluate(`window.sonotouchReport.view3d.view.setCamera('front')`);
  await browser.page('Input.dispatchMouseEvent', {type: 'mouseWheel', x: canvasCentre.x, y: canvasCentre.y, deltaX: 0, deltaY: -500});
  let checked = 0;
  for (const row of picks) {
    await seek(Number(row.frame));
    for (const tip of ['thumb', 'index', 'middle', 'ring', 'pinky']) {
      const at = ['x', 'y', 'z'].map(a => Number(row[`${tip}_${a}`]));
      const p = await project(at);
      if (p.x < 3 || p.y < 3 || p.x > box.width - 3 || p.y > box.height - 3) continue;
      const got = await pixel(p.x, p.y);
      // A fingertip is a dark dot, or yellow while its tone plays.
      assert.ok(near(got, [0x20, 0x20, 0x20], 12) || near(got, [0xff, 0xd4, 0x00], 12),
                `frame ${row.frame}, ${tip} at (${at}) -> (${p.x.toFixed(1)}, ${p.y.toFixed(1)}) shows ${got}`);
      ++checked;
    }
  }
  assert.ok(checked >= 5, `fingertips inside the view: ${checked}`);
});

test('the view\'s slider seeks the player and moves every chart\'s cursor line with it', async () => {
  // A drag: the slider's input events one after another, forward and back.
  for (const frame of [123, 180, 240, 300, 60]) {
    await browser.evaluate(`(() => { const s = document.getElementById('view3d-time'); s.value = '${frame}';
                                     s.dispatchEvent(new Event('input')); })()`);
    assert.ok(Math.abs(await browser.evaluate(`document.getElementById('player').currentTime`) - frame / fps) < 1e-3);
    assert.equal(await browser.evaluate('window.sonotouchReport.view3d.frame()'), frame);
    assert.equal(await browser.evaluate(`document.getElementById('view3d-at').textContent`), (frame / fps).toFixed(3) + ' s');
    const lines = await cursorLines(browser, frame / fps);
    assert.deepEqual(lines.map(l => l.name).sort(), ['audio', 'colour', 'distance', 'input', 'zoom']);
    assertLinesAt(assert, lines, `slider at frame ${frame}`);
  }
});

test('the fixed views look from the front and from above', async () => {
  const camera = name => browser.evaluate(`(() => { const v = window.sonotouchReport.view3d.view; v.setCamera('${name}');
    const c = v.camera.position; return [c.x, c.y, c.z]; })()`);
  const front = await camera('front'), top = await camera('top');
  assert.ok(front[2] < 0.4, `front: from the user's side (z below the cube's), got ${front}`);
  assert.ok(top[1] > 1.1 + 0.3 && Math.abs(top[2] - 0.4) < 0.1, `top: above the cube, got ${top}`);
});

test('a folder without the view\'s files gives a page that says why', async () => {
  const copy = mkdtempSync(join(tmpdir(), 'sonotouch-noview-'));
  try {
    cpSync(dir, copy, {recursive: true});
    rmSync(join(copy, 'capsules.bin'));
    execFileSync(exe, ['report', copy], {stdio: 'pipe'});
    const other = await Browser.launch();
    try {
      await other.open(pathToFileURL(join(copy, 'report.html')).href);
      await other.evaluate('window.sonotouchReport.ready');
      assert.equal(await other.evaluate(`document.getElementById('no-view').textContent`),
                   'This folder has no capsules.bin (a run made before the 3D view\'s files were written, or with the records off), so the 3D view is not shown.');
      assert.equal(await other.evaluate(`document.getElementById('view3d') === null && window.sonotouchReport.view3d === null`), true);
      assert.deepEqual(other.consoleErrors, []);
    } finally {
      await other.close();
    }
  } finally {
    rmSync(copy, {recursive: true, force: true});
  }
});

test('three.js\'s own glTF loader reads scene.glb: the cube, its pose and its trace path', async () => {
  const bytes = readFileSync(join(dir, 'scene.glb'));
  const gltf = await new Promise((done, fail) =>
    new GLTFLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '', done, fail));
  const meshes = [];
  gltf.scene.updateMatrixWorld(true);
  gltf.scene.traverse(o => { if (o.isMesh) meshes.push(o); });
  assert.deepEqual(meshes.map(m => [m.name, m.userData.path, m.geometry.attributes.position.count, m.geometry.index.count]),
                   [['Cube', 'Cube', 8, 36]]);
  const at = meshes[0].getWorldPosition(meshes[0].position.clone());
  assert.ok(Math.abs(at.x) < 1e-6 && Math.abs(at.y - 1.1) < 1e-6 && Math.abs(at.z - 0.4) < 1e-6, `the cube at ${at.toArray()}`);
  assert.ok(Math.abs(meshes[0].getWorldScale(at.clone()).x - 0.2) < 1e-6);
});
