// The report page's Content-Security-Policy in headless Chromium: the page's own scripts run
// by their hashes and draw every chart without a policy violation; a script put into the page
// any other way does not run, nor does eval. The run's label text tries to break out of the
// page's markup, as a condition's text could.
// Usage: SONOTOUCH_EXE=build/sonotouch node --test PagePolicy.test.mjs
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {Browser} from './Browser.mjs';
import {writeSyntheticRun} from './SyntheticRun.mjs';

const kLabel = `near</script><script>window.injected = 'label script'</script><img src="data:," onerror="window.injected = 'label handler'">`;
const dir = mkdtempSync(join(tmpdir(), 'sonotouch-policy-'));
let page;

before(() => {
  writeSyntheticRun(dir, 20, {label: k => (k < 900 ? 'far' : kLabel)});
  execFileSync(resolve(process.env.SONOTOUCH_EXE || 'build/sonotouch'), ['report', dir], {stdio: 'pipe'});
  page = readFileSync(join(dir, 'report.html'), 'utf8');
});

after(() => rmSync(dir, {recursive: true, force: true}));

const policyOf = html => html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/)[1];
const hashOf = text => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

/// Opens `html` (written beside the run's files) with every policy violation recorded from the
/// start: {violations, consoleErrors, injected, charts}.
async function open(name, html) {
  writeFileSync(join(dir, name), html);
  const browser = await Browser.launch();
  try {
    // Scripts the browser's own tooling adds are not the page's: the policy does not apply.
    await browser.page('Page.addScriptToEvaluateOnNewDocument', {source: `window.violations = [];
      document.addEventListener('securitypolicyviolation', e => window.violations.push(e.effectiveDirective + ' ' + e.blockedURI));`});
    await browser.open(pathToFileURL(join(dir, name)).href);
    await browser.evaluate('window.sonotouchReport.ready');
    return {
      violations: await browser.evaluate('window.violations'),
      consoleErrors: browser.consoleErrors,
      injected: await browser.evaluate('window.injected ?? null'),
      evalResult: await browser.evaluate('window.evalResult ?? null'),
      charts: await browser.evaluate(`[...document.querySelectorAll('[data-chart]')].map(e => e.getAttribute('data-chart') + ':' + e.getAttribute('data-drawn'))`),
      labelAlt: await browser.evaluate(`document.getElementById('alt-labels').textContent`)
    };
  } finally {
    await browser.close();
  }
}

test('the policy runs scripts by hash only, with no eval', () => {
  const policy = policyOf(page);
  const scriptSrc = policy.split(';').map(d => d.trim()).find(d => d.startsWith('script-src '));
  assert.ok(scriptSrc, policy);
  assert.doesNotMatch(scriptSrc, /'unsafe-inline'|'unsafe-eval'|\*|data:|blob:|'self'/);
  assert.match(policy, /(^|; )default-src 'none'(;|$)/);
  const scripts = [...page.matchAll(/<script>([^]*?)<\/script>/g)].map(m => m[1]);
  assert.equal(scripts.length, 7, 'the three chart libraries, the interpreter, three.js, the 3D view and the page script');
  assert.deepEqual(scriptSrc.split(' ').slice(1), scripts.map(hashOf));
});

test('the charts draw under the policy without a violation, and the label stays text', async () => {
  const r = await open('report.html', page);
  assert.deepEqual(r.charts, ['values:true', 'audio:true', 'colour:true', 'input:true', 'labels:true']);
  assert.deepEqual(r.violations, []);
  assert.deepEqual(r.consoleErrors, []);
  assert.equal(r.injected, null);
  assert.ok(r.labelAlt.includes(kLabel), 'the label is shown as the text it is');
});

test('a script added to the page does not run, nor does eval', async () => {
  // What injected markup can do: inline scripts before and after the page's, an event handler,
  // and a script the policy does allow (its hash added) that tries eval and new Function.
  const probe = `window.evalResult = [() => eval('1 + 1'), () => new Function('return 2')()].map(f => {
    try { return 'ran: ' + f(); } catch (e) { return e.name; } }).join(', ');`;
  const injected = page
    .replace(policyOf(page), policyOf(page).replace('script-src', `script-src ${hashOf(probe)}`))
    .replace('</head>', `<script>window.injected = 'head script'</script>\n</head>`)
    .replace('<main>', `<main><img src="data:," onerror="window.injected = 'handler'"><script>window.injected = 'body script'</script><script>${probe}</script>`);
  const r = await open('injected.html', injected);
  assert.equal(r.injected, null, 'no injected script ran');
  assert.equal(r.evalResult, 'EvalError, EvalError');
  const blocked = r.violations.map(v => v.split(' ')[0]);
  assert.deepEqual(blocked.filter(d => d === 'script-src-elem').length, 2, `the two inline scripts: ${r.violations}`);
  assert.ok(blocked.includes('script-src-attr'), `the event handler: ${r.violations}`);
  assert.ok(blocked.filter(d => d === 'script-src').length >= 2, `eval and new Function: ${r.violations}`);
  assert.deepEqual(r.charts, ['values:true', 'audio:true', 'colour:true', 'input:true', 'labels:true'], 'the page itself still works');
});

test('the 3D view draws under the policy and the page requests nothing beyond its own folder', async () => {
  // A run with the view's files: the demo run (SONOTOUCH_REPORT_DIR), whose page inlines them.
  const demo = resolve(process.env.SONOTOUCH_REPORT_DIR || 'build/report-demo');
  const browser = await Browser.launch();
  try {
    await browser.page('Page.addScriptToEvaluateOnNewDocument', {source: `window.violations = [];
      document.addEventListener('securitypolicyviolation', e => window.violations.push(e.effectiveDirective + ' ' + e.blockedURI));`});
    await browser.open(pathToFileURL(join(demo, 'report.html')).href);
    await browser.evaluate('window.sonotouchReport.ready');
    assert.equal(await browser.evaluate(`window.sonotouchReport.view3d !== null && !!document.querySelector('#view3d canvas')`), true);
    // Play a little, so the view draws frames as it follows the player.
    await browser.evaluate(`window.sonotouchReport.seek(2)`);
    await new Promise(r => setTimeout(r, 200));
    assert.deepEqual(await browser.evaluate('window.violations'), []);
    assert.deepEqual(browser.consoleErrors, []);
    const folder = pathToFileURL(demo).href + '/';
    const outside = browser.requests.filter(url => !url.startsWith(folder) && !url.startsWith('data:') && !url.startsWith('blob:'));
    assert.deepEqual(outside, [], 'every request stays in the run folder');
  } finally {
    await browser.close();
  }
});
