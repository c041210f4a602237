// A headless Chromium driven over its DevTools pipe (no package needed): open a page, record
// its console errors and requests, evaluate, click, take screenshots.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync, existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, delimiter} from 'node:path';
import {inflateSync} from 'node:zlib';

export function findChromium() {
  if (process.env.SONOTOUCH_CHROMIUM) return process.env.SONOTOUCH_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      if (dir && existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('no chromium on PATH (make test installs Debian\'s chromium; or set SONOTOUCH_CHROMIUM)');
}

export class Browser {
  static async launch({width = 1280, height = 1600} = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'sonotouch-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
                  // WebGL (the report's 3D view) on the software renderer: the tests need no GPU.
                  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                  `--user-data-dir=${profile}`, `--window-size=${width},${height}`, '--remote-debugging-pipe', 'about:blank'];
    // Chromium refuses to start as root with its sandbox on; users are not root.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const child = spawn(findChromium(), args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const b = new Browser(child, profile);
    const {targetInfos} = await b.send('Target.getTargets');
    const page = targetInfos.find(t => t.type === 'page');
    const {sessionId} = await b.send('Target.attachToTarget', {targetId: page.targetId, flatten: true});
    b.session = sessionId;
    for (const domain of ['Page', 'Runtime', 'Log', 'Network']) await b.send(`${domain}.enable`, {}, sessionId);
    await b.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false}, sessionId);
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.consoleErrors = [];
    this.requests = [];
    this.stderr = '';
    let buffer = '';
    child.stderr.on('data', d => { this.stderr += d; });
    child.stdio[4].on('data', chunk => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        this.onMessage(message);
      }
    });
    this.exited = new Promise(resolve => child.on('exit', resolve));
  }

  onMessage(m) {
    if (m.id && this.pending.has(m.id)) {
      const {resolve, reject, method} = this.pending.get(m.id);
      this.pending.delete(m.id);
      if (m.error) reject(new Error(`${method}: ${m.error.message}`));
      else resolve(m.result);
      return;
    }
    if (m.method === 'Runtime.consoleAPICalled' && (m.params.type === 'error' || m.params.type === 'assert')) {
      this.consoleErrors.push(m.params.args.map(a => a.value ?? a.description).join(' '));
    } else if (m.method === 'Runtime.exceptionThrown') {
      this.consoleErrors.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
    } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
      this.consoleErrors.push(m.params.entry.text + (m.params.entry.url ? ` (${m.params.entry.url})` : ''));
    } else if (m.method === 'Network.requestWillBeSent') {
      this.requests.push(m.params.request.url);
    }
    for (const l of this.listeners) l(m);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  page(method, params) { return this.send(method, params, this.session); }

  waitFor(method, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${method} within ${timeoutMs} ms`)), timeoutMs);
      const l = m => {
        if (m.method === method) {
          clearTimeout(timer);
          this.listeners = this.listeners.filter(x => x !== l);
          resolve(m.params);
        }
      };
      this.listeners.push(l);
    });
  }

  async open(url) {
    const loaded = this.waitFor('Page.loadEventFired');
    await this.page('Page.navigate', {url});
    await loaded;
  }

  /// The value of an expression (awaited when it is a promise); a thrown error rejects.
  async evaluate(expression) {
    const r = await this.page('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  async click(x, y) {
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await this.page('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: type === 'mouseMoved' ? 0 : 1});
    }
  }

  /// A screenshot (of `clip` in page pixels when given) decoded to {width, height, rgba}.
  async screenshot(clip) {
    const params = {format: 'png'};
    if (clip) params.clip = Object.assign({scale: 1}, clip);
    const {data} = await this.page('Page.captureScreenshot', params);
    return decodePng(Buffer.from(data, 'base64'));
  }

  async close() {
    try { await this.send('Browser.close'); } catch { this.child.kill('SIGKILL'); }
    await this.exited;
    rmSync(this.profile, {recursive: true, force: true});
  }
}

/// 8-bit RGB or RGBA PNGs, as Chromium writes them.
export function decodePng(png) {
  let pos = 8, width = 0, height = 0, colourType = 0;
  const idat = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString('ascii', pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error('decodePng: only 8-bit PNGs');
      colourType = body[9];
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (!channels) throw new Error('decodePng: only RGB and RGBA PNGs');
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) out[(y * width + x) * 4 + k] = line[x * channels + k];
      out[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return {width, height, rgba: out};
}
