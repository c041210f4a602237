// How long a report page takes to open: from navigation until every chart has drawn
// (window.sonotouchReport.ready), in headless Chromium, the median and the slowest of a few
// openings. Target: under 5 s for a 600 s run.
//   node bench/report/OpenReport.mjs FOLDER...      (each FOLDER holds a report.html)
//   node bench/report/OpenReport.mjs --synthetic SECONDS FOLDER SONOTOUCH   (writes the run first)
import {execFileSync} from 'node:child_process';
import {statSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from '../../tests/report/browser/Browser.mjs';
import {writeSyntheticRun} from '../../tests/report/browser/SyntheticRun.mjs';

const kOpenings = 5;
let folders = process.argv.slice(2);
if (folders[0] === '--synthetic') {
  const [, seconds, folder, exe] = folders;
  writeSyntheticRun(folder, Number(seconds), {hands: true});
  execFileSync(resolve(exe), ['report', folder], {stdio: 'inherit'});
  folders = [folder];
}
for (const folder of folders) {
  const page = join(resolve(folder), 'report.html');
  const times = [];
  for (let i = 0; i < kOpenings; ++i) {
    const browser = await Browser.launch();
    const start = process.hrtime.bigint();
    await browser.open(pathToFileURL(page).href);
    await browser.evaluate('window.sonotouchReport.ready');
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (browser.consoleErrors.length) console.error(`${folder}: console errors: ${browser.consoleErrors.join('; ')}`);
    await browser.close();
  }
  times.sort((a, b) => a - b);
  const mib = statSync(page).size / (1 << 20);
  console.log(`${folder}: report.html ${mib.toFixed(2)} MiB; open until charts drawn: median ${times[kOpenings >> 1].toFixed(0)} ms, slowest ${times[kOpenings - 1].toFixed(0)} ms (${kOpenings} openings)`);
}
