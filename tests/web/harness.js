// What the browser tests share, the page's (tests/web) and the site's
// (tests/browser), and the benches: Debian's chromium (scripts/chromium.js),
// the page served from build/web/site by a server of their own (every
// request seen), the native headless run of the same keys, PNGs read and one
// picture difference. Every test runs under node:test and is judged by its
// exit status.
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { launch } = require('../../scripts/chromium');

const source = path.resolve(__dirname, '../..');
const site = process.env.QUAGMZ_SITE || path.join(source, 'build/web/site');
const quagmz = process.env.QUAGMZ_BIN || path.join(source, 'build/default/host/quagmz');
const issue = process.env.QUAGMZ_ISSUE || path.join(source, 'build/default/issue');
const magtool = process.env.QUAGMZ_MAGTOOL_BIN || path.join(source, 'build/default/tools/magtool');
// The issue's articles and the shared corpus of ANSI art, for the site's tests.
const articles = process.env.QUAGMZ_ARTICLES || path.join(source, 'issue/articles');
const corpus = process.env.QUAGMZ_CORPUS || path.join(source, '../shared/corpus');

// Without the page there is nothing to test: CTest's "skipped" (77).
function requirePage() {
  for (const f of [path.join(site, 'index.html'), quagmz]) {
    if (!fs.existsSync(f)) {
      console.log(`skipped: ${f} is missing (cmake --preset web && cmake --build --preset web)`);
      process.exit(77);
    }
  }
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
                '.txt': 'text/plain; charset=utf-8', '.css': 'text/css' };

// Serves the page's folder (or root) on 127.0.0.1 at a free port; every
// request path is kept.
async function serve(root = site) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, 'http://x');
    const file = path.join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, requests, close: () => new Promise(r => server.close(r)) };
}

// A page that fails its test on any console error or page error, and on any
// request that leaves the page's own origin.
async function openPage(browser, origin, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || { width: 800, height: 640 },
    deviceScaleFactor: options.dpr || 1,
    hasTouch: !!options.touch, isMobile: !!options.mobile,
    ...(options.userAgent ? { userAgent: options.userAgent } : {}),
  });
  if (options.init) await context.addInitScript(options.init);
  const page = await context.newPage();
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push('console error: ' + m.text()); });
  page.on('pageerror', e => problems.push('page error: ' + e.message));
  page.on('request', r => {
    const u = r.url();
    if (!u.startsWith(origin) && !u.startsWith('blob:') && !u.startsWith('data:') && !u.startsWith('file:'))
      problems.push('request to another host: ' + u);
  });
  page.problems = problems;
  page.checkClean = () => assert.deepStrictEqual(problems, [], problems.join('\n'));
  return page;
}

// Loads the page at query and starts it (a key on the title card).
async function start(page, origin, query = '') {
  await page.goto(origin + '/index.html' + query);
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#card').click();
  await page.waitForFunction(() => window.quagmz.started);
}

// The native headless run of the same keys: its end picture and dumps.
function headless(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qmz-web-'));
  const png = path.join(dir, 'shot.png'), text = path.join(dir, 'text'), attrs = path.join(dir, 'attrs');
  try {
    execFileSync(quagmz, ['--display', 'headless', '--issue', issue, '--screenshot', png,
                          '--dump-text', text, '--dump-attrs', attrs, ...args], { stdio: 'pipe' });
  } catch (e) {
    if (e.status !== 124) throw e;  // the script used up, or --until: the usual end
  }
  const out = { picture: readPng(fs.readFileSync(png)), text: fs.readFileSync(text, 'utf8'),
                attrs: fs.readFileSync(attrs, 'utf8') };
  fs.rmSync(dir, { recursive: true });
  return out;
}

// A PNG as media/png writes them (8-bit RGB, or a palette of 1, 2, 4 or 8
// bits a pixel) or as chromium's screenshots are (8-bit RGBA, unlaced), as
// { width, height, rgb }.
function readPng(data) {
  assert.strictEqual(data.readUInt32BE(12), 0x49484452, 'PNG without IHDR');
  const width = data.readUInt32BE(16), height = data.readUInt32BE(20);
  const depth = data[24], type = data[25];
  assert.ok(((type === 2 || type === 6) && depth === 8) || type === 3, `PNG of colour type ${type}, depth ${depth}`);
  assert.strictEqual(data[28], 0, 'an interlaced PNG');
  const channels = type === 2 ? 3 : type === 6 ? 4 : 1;
  const idat = [];
  let palette = null;
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), kind = data.toString('latin1', at + 4, at + 8);
    if (kind === 'IDAT') idat.push(data.subarray(at + 8, at + 8 + length));
    if (kind === 'PLTE') palette = data.subarray(at + 8, at + 8 + length);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bits = depth * channels, unit = Math.max(1, bits >> 3);
  const stride = Math.ceil(width * bits / 8), rgb = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= unit ? line[i - unit] : 0, b = prev[i], c = i >= unit ? prev[i - unit] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; ++x) {
      if (type !== 3) {
        line.copy(rgb, (y * width + x) * 3, x * channels, x * channels + 3);
      } else {
        const bit = x * depth, index = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgb, (y * width + x) * 3, index * 3, index * 3 + 3);
      }
    }
    prev = line;
  }
  return { width, height, rgb };
}

// Where the pixels got ({ width, height, data }: RGBA, as a canvas gives
// them, or { rgb } as readPng does) differ from the picture want drawn at
// w x h by nearest neighbour (output pixel (x, y) shows the source pixel
// under its centre: at a whole scale n, pixel (x / n, y / n)), or '' when
// they do not. got may be up to slack pixels wider or taller than w x h (a
// screenshot of a box whose size was rounded).
function pictureDifference(got, want, w, h, slack = 0) {
  if (got.width < w || got.height < h || got.width > w + slack || got.height > h + slack)
    return `size ${got.width}x${got.height}, expected ${w}x${h}`;
  const step = got.rgb ? 3 : 4, pixels = got.rgb || got.data;
  for (let y = 0; y < h; ++y) {
    const sy = Math.floor((2 * y + 1) * want.height / (2 * h));
    for (let x = 0; x < w; ++x) {
      const sx = Math.floor((2 * x + 1) * want.width / (2 * w));
      const s = (sy * want.width + sx) * 3, d = (y * got.width + x) * step;
      if (pixels[d] !== want.rgb[s] || pixels[d + 1] !== want.rgb[s + 1] || pixels[d + 2] !== want.rgb[s + 2])
        return `pixel ${x},${y} is ${pixels[d]},${pixels[d + 1]},${pixels[d + 2]}, the picture has ` +
               `${want.rgb[s]},${want.rgb[s + 1]},${want.rgb[s + 2]}`;
    }
  }
  return '';
}

// Where the canvas's pixels differ from the picture in the window's 4:3
// conversion at the canvas's size, or '' when they do not.
function difference(canvas, picture) {
  const { width: w, height: h } = canvas;
  const shapeH = picture.width * 3 / 4;
  if (w % picture.width !== 0 || h !== w / picture.width * shapeH)
    return `canvas ${w}x${h} is no whole multiple of ${picture.width}x${shapeH}`;
  return pictureDifference(canvas, picture, w, h);
}

// Where the canvas's pixels differ by more than slack in a channel from the
// picture scaled sharp-bilinear to the canvas's size, as the window scales
// it: each axis of s pixels to d at the largest whole multiple k that fits
// (k s), then linearly to d, the output pixel's centre at (i + 1/2) k s / d
// - 1/2 of the whole-multiple picture; '' when none does. Worked out here in
// floating point, apart from the scaler's 8-bit steps.
function sharpDifference(canvas, picture, slack = 2) {
  const taps = (s, d) => {
    const k = Math.max(1, Math.floor(d / s)), whole = k * s, out = [];
    for (let i = 0; i < d; ++i) {
      const at = Math.min(Math.max((i + 0.5) * whole / d - 0.5, 0), whole - 1), j = Math.floor(at);
      out.push([Math.floor(j / k), Math.floor(Math.min(j + 1, whole - 1) / k), at - j]);
    }
    return out;
  };
  const { width: w, height: h } = canvas, step = canvas.rgb ? 3 : 4, pixels = canvas.rgb || canvas.data;
  const columns = taps(picture.width, w), rows = taps(picture.height, h);
  const at = (x, y, c) => picture.rgb[(y * picture.width + x) * 3 + c];
  for (let y = 0; y < h; ++y) {
    const [y0, y1, fy] = rows[y];
    for (let x = 0; x < w; ++x) {
      const [x0, x1, fx] = columns[x];
      for (let c = 0; c < 3; ++c) {
        const top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
        const bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
        const want = top * (1 - fy) + bottom * fy, got = pixels[(y * w + x) * step + c];
        if (Math.abs(got - want) > slack)
          return `pixel ${x},${y} channel ${c} is ${got}, sharp-bilinear gives ${want.toFixed(1)}`;
      }
    }
  }
  return '';
}

// Where the canvas differs from the picture as the page shows it: exactly
// in the window's 4:3 conversion where the canvas is a whole multiple of it,
// else sharp-bilinear; '' when it does not.
function shownDifference(canvas, picture) {
  const n = canvas.width / picture.width;
  const whole = Number.isInteger(n) && canvas.height === n * picture.width * 3 / 4;
  return whole ? difference(canvas, picture) : sharpDifference(canvas, picture);
}

// The canvas's pixels, and how it lies on the screen.
async function canvasPixels(page) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bytes = '';
    for (let i = 0; i < d.length; i += 0x8000) bytes += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, data: btoa(bytes),
             cssWidth: r.width, cssHeight: r.height, dpr: devicePixelRatio };
  });
  got.data = Buffer.from(got.data, 'base64');
  return got;
}

// One browser for a test file's tests and, unless told not to, one server
// of the page: the object's server and browser are there once its tests run.
function suite({ page = true } = {}) {
  const { before, after } = require('node:test');
  if (page) requirePage();
  const shared = { server: null, browser: null };
  before(async () => {
    if (page) shared.server = await serve();
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser.close();
    if (shared.server) await shared.server.close();
  });
  return shared;
}

// A folder of the test's own, removed when the process ends.
function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qmz-browser-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Runs a program; its standard output (a failure throws, with its message).
function run(bin, argv) {
  return execFileSync(bin, argv, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// A page of files and its fonts ready: the VGA face loaded, nothing still to lay out.
async function openFile(page, file) {
  await page.goto('file://' + file);
  await page.evaluate(async () => {
    await document.fonts.ready;
    if (document.querySelector('pre.art') && !document.fonts.check('16px qmz-vga9')) {
      throw new Error('the VGA font did not load');
    }
  });
}

module.exports = { suite, requirePage, serve, launch, openPage, openFile, start, headless, readPng,
                   pictureDifference, difference, sharpDifference, shownDifference, canvasPixels, tempDir, run, site, issue, magtool,
                   articles, corpus };
