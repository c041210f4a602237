// The report's 3D view in headless Chromium on its software WebGL renderer: how long the page
// takes to open with the view (until the charts have drawn and the view shows its first
// frame), and how fast the whole page plays: at each opening the audio plays for a few seconds
// while the view and every chart's cursor line follow it (animation frames per second, the view
// frames shown per second, the moves per second of the chart cursor that moved least, and the
// main thread's time to build and set each view frame from capsules.bin and the trace; the
// drawing itself shows in the frame rate). Frame rates vary with the machine's load: the
// median of the openings is the figure. Targets: open in at most 2 s, play at 60 frames a
// second, for a 600 s run.
//   node bench/report/ViewPlayback.mjs FOLDER...   (each FOLDER holds a report.html with the view)
import {statSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from '../../tests/report/browser/Browser.mjs';

const kOpenings = 5;
const kPlaySeconds = 5;
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

for (const folder of process.argv.slice(2)) {
  const page = join(resolve(folder), 'report.html');
  const opens = [];
  const plays = [];
  for (let i = 0; i < kOpenings; ++i) {
    const browser = await Browser.launch();
    const start = process.hrtime.bigint();
    await browser.open(pathToFileURL(page).href);
    await browser.evaluate('window.sonotouchReport.ready');
    const drawn = await browser.evaluate('window.sonotouchReport.view3d !== null && window.sonotouchReport.view3d.frame() === 0');
    opens.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (!drawn) throw new Error(`${folder}: the page shows no 3D view`);
    if (browser.consoleErrors.length) console.error(`${folder}: console errors: ${browser.consoleErrors.join('; ')}`);
    {
      // Time each view frame's work on the page's own clock while the audio plays; the chart
      // cursors' moves are read from their lines' styles, which costs no layout.
      plays.push(await browser.evaluate(`(async () => {
        const r = window.sonotouchReport, v = r.view3d, view = v.view;
        const show = v.show, costs = [];
        v.show = t => { const s = performance.now(); show(t); costs.push(performance.now() - s); };
        const player = document.getElementById('player');
        player.currentTime = 60;
        await player.play();
        let frames = 0, seen = new Set();
        const lines = [...document.querySelectorAll('[data-chart] .cursor-line')].map(line => ({line, moves: new Set()}));
        const t0 = performance.now();
        await new Promise(done => {
          const tick = () => {
            ++frames; seen.add(v.frame());
            for (const l of lines) l.moves.add(l.line.style.transform);
            if (performance.now() - t0 < ${kPlaySeconds * 1000}) requestAnimationFrame(tick); else done(); };
          requestAnimationFrame(tick);
        });
        const seconds = (performance.now() - t0) / 1000;
        player.pause();
        costs.sort((a, b) => a - b);
        return {fps: frames / seconds, viewFrames: seen.size / seconds, charts: lines.length,
                cursorMoves: lines.length ? Math.min(...lines.map(l => l.moves.size)) / seconds : null,
                median: costs[costs.length >> 1], p95: costs[Math.floor(costs.length * 0.95)]};
      })()`));
    }
    await browser.close();
  }
  const mib = statSync(page).size / (1 << 20);
  const fps = plays.map(p => p.fps), playing = plays.slice().sort((a, b) => a.fps - b.fps)[plays.length >> 1];
  console.log(`${folder}: report.html ${mib.toFixed(1)} MiB; open until charts and view drawn: median ${median(opens).toFixed(0)} ms, ` +
              `slowest ${Math.max(...opens).toFixed(0)} ms (${kOpenings} openings); playing (median of ${plays.length}): ${playing.fps.toFixed(1)} animation frames/s ` +
              `(${Math.min(...fps).toFixed(1)}–${Math.max(...fps).toFixed(1)}), ${playing.viewFrames.toFixed(1)} view frames/s, ` +
              (playing.charts ? `cursors of ${playing.charts} charts ${playing.cursorMoves.toFixed(1)} moves/s` : 'no cursor lines (a page before them)') +
              `, per view frame median ${playing.median.toFixed(2)} ms, 95th percentile ${playing.p95.toFixed(2)} ms`);
}
