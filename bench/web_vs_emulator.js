// The page against js-dos in the same chromium (headless, software GL), in
// the same run (bench/web_vs_emulator.sh builds what it needs first):
//   - chromium's floor: a blank page whose canvas, of the page's own size,
//     changes at each animation frame, by a pixel, and all of it;
//   - the page playing the intro, and waiting at the reader's menu;
//   - js-dos running bench/dos/mode13.asm (the intro's work a frame:
//     the retrace waited for, 9 DAC entries rotated, 11 520 bytes copied to
//     A000h), and js-dos waiting at its prompt.
// For each: the CPU of all of that chromium's processes (browser, renderer,
// GPU, ...) over SECONDS after its ready condition, as % of one core; what
// the page loaded (bytes served, and their gzip -9 sizes); and the time from
// navigation to its first frame and to its first non-black pixel.
// Every file is served by the bench's own server on 127.0.0.1; a request
// to any other host is refused and counted.
// Usage: node bench/web_vs_emulator.js WORK_DIR [SECONDS] [ROUNDS]
//   WORK_DIR holds program.jsdos and prompt.jsdos (the .sh makes them).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromiumTicks, sum, sleep, measure, pct, kinds } = require('./web_proc');
const { launch } = require('../scripts/chromium');

const work = process.argv[2];
const seconds = Number(process.argv[3] || 15);
const rounds = Number(process.argv[4] || 1);
const source = path.resolve(__dirname, '..');
const site = process.env.QUAGMZ_SITE || path.join(source, 'build/web/site');
const jsdos = path.join(__dirname, 'web_emulator/node_modules/js-dos/dist');
const viewport = { width: 800, height: 640 };
// The page measured once the intro's main loop plays (after its fade and
// the picture coming in), and the reader once the browser's own work after
// the intro is over (V8 optimising the reader, the intro's garbage going).
const kIntroMs = 9000, kReaderSettleMs = 8000;
// js-dos measured a few seconds after the program's first frame, or after
// its prompt is on the screen.
const kEmulatorSettleMs = 4000;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.json': 'application/json', '.svg': 'image/svg+xml',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json', '.woff': 'font/woff' };

// /page/ is the page's site, /js-dos/ the package's dist folder, /bench/
// the work folder; every file served is counted for the page being loaded.
function serve() {
  const roots = { page: site, 'js-dos': jsdos, bench: work };
  const served = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const [, top, ...rest] = decodeURIComponent(url.pathname).split('/');
    const root = roots[top];
    const file = root && path.join(root, rest.join('/') || 'index.html');
    if (!root || !file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    served.push(file);
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(r => server.listen(0, '127.0.0.1', () => r({
    origin: `http://127.0.0.1:${server.address().port}`, served,
    close: () => new Promise(c => server.close(c)),
  })));
}

// The files a page took: their bytes as served and gzip -9'd, each once.
function weight(files) {
  let raw = 0, gz = 0;
  for (const f of new Set(files)) {
    const data = fs.readFileSync(f);
    raw += data.length;
    gz += zlib.gzipSync(data, { level: 9 }).length;
  }
  return { raw, gz, count: new Set(files).size };
}
const kib = n => `${(n / 1024).toFixed(0)} KiB`;

async function newPage(browser, server) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.foreign = [];
  await page.route(url => !url.href.startsWith(server.origin) && !/^(blob|data):/.test(url.href), route => {
    page.foreign.push(route.request().url());
    return route.abort();
  });
  page.errors = [];
  page.on('pageerror', e => page.errors.push(e.message));
  server.served.length = 0;
  return page;
}
async function closePage(page) {
  await page.context().close();
}

// The first non-black pixel of the page's canvas, looked for at each
// animation frame until found (the page's canvas is kept in memory, so
// reading it back is a copy).
const kWatchCanvas = `(() => {
  window.benchFirstPixelMs = null;
  const look = () => {
    const c = document.getElementById('screen');
    if (c && c.width > 1) {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (let i = 0; i < d.length; i += 4)
        if (d[i] | d[i + 1] | d[i + 2]) { window.benchFirstPixelMs = performance.now(); return; }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

async function ourPage(browser, server) {
  const page = await newPage(browser, server);
  await page.addInitScript(kWatchCanvas);
  await page.goto(server.origin + '/page/index.html?autostart');
  await page.waitForFunction(ms => window.quagmz.emulatedMs > ms, kIntroMs, { timeout: 60000 });
  const first = await page.evaluate(() => ({ frame: window.quagmz.firstFrameMs, pixel: window.benchFirstPixelMs }));
  const loaded = weight(server.served);
  const size = await page.evaluate(() => `${document.getElementById('screen').width}x${document.getElementById('screen').height}`);
  const [intro] = await measure([chromiumTicks], seconds);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quagmz.screen(0).includes('Quit'), null, { timeout: 30000 });
  await sleep(kReaderSettleMs);
  const [reader] = await measure([chromiumTicks], seconds);
  const foreign = page.foreign.length, errors = page.errors;
  await closePage(page);
  return { intro, reader, first, loaded, size, foreign, errors };
}

// js-dos's player with a bundle of the work folder; its frames are watched
// through its command interface: the first, the first with a pixel not
// black, and with program, the first in the program's mode (320 wide).
function dosPage(bundle) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>js-dos</title>
<link rel="stylesheet" href="/js-dos/js-dos.css"><script src="/js-dos/js-dos.js"></script>
<style>html, body { margin: 0; height: 100%; background: #000 } #dos { width: 100vw; height: 100vh }</style>
</head><body><div id="dos"></div><script>
(() => {
  const b = window.bench = { frames: 0, firstFrameMs: null, firstPixelMs: null, modeMs: null, ci: null };
  Dos(document.getElementById('dos'), {
    url: '/bench/${bundle}', pathPrefix: '/js-dos/emulators/', autoStart: true, kiosk: true, noCloud: true,
    backend: 'dosbox',
    onEvent(event, ci) {
      if (event !== 'ci-ready') return;
      b.ci = ci;
      ci.events().onFrame((rgb, rgba) => {
        ++b.frames;
        if (b.modeMs !== null) return;
        const now = performance.now();
        if (b.firstFrameMs === null) b.firstFrameMs = now;
        const d = rgb || rgba;
        if (b.firstPixelMs === null && d) {
          const step = rgb ? 3 : 4;
          for (let i = 0; i < d.length; i += step)
            if (d[i] | d[i + 1] | d[i + 2]) { b.firstPixelMs = now; break; }
        }
        if (b.firstPixelMs !== null && ci.width() === 320) b.modeMs = now;
      });
    },
  });
})();
</script></body></html>`;
}

async function emulatorPage(browser, server, bundle, ready) {
  const name = bundle.replace('.jsdos', '.html');
  fs.writeFileSync(path.join(work, name), dosPage(bundle));
  const page = await newPage(browser, server);
  await page.goto(`${server.origin}/bench/${name}`);
  await page.waitForFunction(ready, null, { timeout: 90000 });
  const first = await page.evaluate(() => ({ frame: window.bench.firstFrameMs, pixel: window.bench.firstPixelMs,
                                             mode: window.bench.modeMs }));
  await sleep(kEmulatorSettleMs);
  const loaded = weight(server.served);
  const f0 = await page.evaluate(() => window.bench.frames);
  const [used] = await measure([chromiumTicks], seconds);
  const f1 = await page.evaluate(() => window.bench.frames);
  const foreign = page.foreign.length, errors = page.errors;
  await closePage(page);
  return { used, first, loaded, fps: (f1 - f0) / seconds, foreign, errors };
}

// Chromium's floor: a canvas of the page's size changing at each animation
// frame, as little as it can (one pixel put), and as a picture that changes
// all over (a whole image put, one of its pixels changed).
async function floor(browser, server, size, whole) {
  const [w, h] = size.split('x').map(Number);
  fs.writeFileSync(path.join(work, 'floor.html'), `<!doctype html>
<body style="margin:0;background:#000"><canvas width="${w}" height="${h}"></canvas><script>
  const g = document.querySelector('canvas').getContext('2d', { alpha: false, willReadFrequently: true });
  const image = new ImageData(${whole ? `${w}, ${h}` : '1, 1'});
  let n = 0;
  const step = () => {
    image.data[4 * (n % image.width)] = n & 255;
    g.putImageData(image, ${whole ? '0' : `n % ${w}`}, 0);
    ++n;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
</script></body>`);
  const page = await newPage(browser, server);
  await page.goto(server.origin + '/bench/floor.html');
  await sleep(2000);
  const [used] = await measure([chromiumTicks], seconds);
  await closePage(page);
  return used;
}

const ms = v => (v === null || v === undefined ? '-' : `${v.toFixed(0)} ms`);
const notes = r => (r.foreign ? `  (${r.foreign} requests to other hosts refused)` : '') +
                   (r.errors.length ? `  (page errors: ${r.errors.join('; ')})` : '');

(async () => {
  const browser = await launch();
  const server = await serve();
  console.log(`chromium ${browser.version()}, headless (WebGL on SwiftShader, software compositing); js-dos ` +
              `${require('./web_emulator/node_modules/js-dos/package.json').version} (DOSBox backend)`);
  console.log(`CPU over ${seconds} s, % of one core, all of chromium's processes; ${os.cpus().length} cores, ` +
              `load average ${os.loadavg().map(l => l.toFixed(1)).join(' ')}`);
  for (let round = 1; round <= rounds; ++round) {
    const p = await ourPage(browser, server);
    const f = await floor(browser, server, p.size, false);
    const fw = await floor(browser, server, p.size, true);
    const prog = await emulatorPage(browser, server, 'program.jsdos', () => window.bench && window.bench.modeMs !== null);
    const idle = await emulatorPage(browser, server, 'prompt.jsdos', () => window.bench && window.bench.firstPixelMs !== null);
    const floorCpu = sum(f), wholeCpu = sum(fw), intro = sum(p.intro), dosCpu = sum(prog.used);
    console.log(`round ${round}`);
    console.log(`  floor, a ${p.size} canvas, a pixel put each frame: ${pct(floorCpu)}   (${kinds(f)})`);
    console.log(`  floor, the whole ${p.size} put each frame:    ${pct(wholeCpu)}   (${kinds(fw)})`);
    console.log(`  page, intro playing:     ${pct(intro)} = ${(intro / floorCpu).toFixed(2)}x the pixel's floor, ` +
                `${(intro / wholeCpu).toFixed(2)}x the whole picture's   (${kinds(p.intro)})`);
    console.log(`  page, reader's menu:     ${pct(sum(p.reader))}   (${kinds(p.reader)})`);
    console.log(`  js-dos, mode13.com:  ${pct(dosCpu)} = ${(dosCpu / floorCpu).toFixed(2)}x the pixel's floor, ` +
                `${prog.fps.toFixed(1)} frames/s   (${kinds(prog.used)})`);
    console.log(`  js-dos, at its prompt:   ${pct(sum(idle.used))}, ${idle.fps.toFixed(1)} frames/s   (${kinds(idle.used)})`);
    console.log(`  intro: page/js-dos ${(intro / dosCpu).toFixed(2)}`);
    if (round === 1) {
      console.log(`  weight, served (gzip -9): page ${kib(p.loaded.raw)} (${kib(p.loaded.gz)}) in ${p.loaded.count} files, ` +
                  `js-dos with mode13.com ${kib(prog.loaded.raw)} (${kib(prog.loaded.gz)}) in ${prog.loaded.count} files`);
      console.log(`  from navigation: page's first frame ${ms(p.first.frame)}, first non-black pixel ${ms(p.first.pixel)}; ` +
                  `js-dos's first frame ${ms(prog.first.frame)}, first non-black ${ms(prog.first.pixel)}, ` +
                  `the program's first frame ${ms(prog.first.mode)}; js-dos's prompt ${ms(idle.first.pixel)}`);
    }
    const n = notes(p) + notes(prog) + notes(idle);
    if (n) console.log(n);
  }
  await browser.close();
  await server.close();
})().catch(e => { console.error(e); process.exit(1); });
