// The web page's figures (run by hand, after cmake --build --preset web and
// --preset default): its transfer size gzipped, the time from loading it on
// localhost to its first frame, and the CPU of the start-up (quagmz) while
// the intro's main loop plays and while the reader waits for a key, over
// SECONDS each: the browser (every chromium process) and, side by side, the
// native window, ROUNDS times each in turn; and what any animation costs
// this browser: a blank page whose 640x480 canvas changes one pixel at each
// animation frame.
// Under an X server (DISPLAY set, as bench/web_cpu.sh gives it, with the
// X server's pid in XVFB_PID) both run in a window of it and the X server's
// own CPU is counted beside each; the native window's part needs it.
// Usage: node bench/web_figures.js [SECONDS] [ROUNDS]
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../tests/web/harness');
const { stat, chromiumTicks, sum, sleep, pct, kinds, measure: measureFor } = require('./web_proc');

const seconds = Number(process.argv[2] || 20);
const rounds = Number(process.argv[3] || 1);
const source = path.resolve(__dirname, '..');
const build = process.env.QUAGMZ_BUILD || path.join(source, 'build/default');
const pageFiles = ['index.html', 'page.js', 'quagmz.js', 'sw.js', 'manifest.webmanifest', 'icon.svg'];
// The same moment of both runs: the intro's main loop is running (after its
// fade and the picture coming in); then, after a key, the reader's menu.
// The reader is measured once the browser's own work after the intro is over
// (V8 optimising the reader's code and collecting the intro's garbage, a few
// seconds).
const kIntroMs = 9000, kReaderSettleMs = 10000;
const xTicks = () => (process.env.XVFB_PID ? stat(process.env.XVFB_PID).ticks : 0);
const measure = counters => measureFor(counters, seconds);

// The native window: quagmz as ./start.sh runs it on a desktop, at scale 1
// (the page's 800x640 viewport shows the same 640x480 and 720x540 pictures),
// SDL's dummy audio driver (no sound device here).
async function nativeRound() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'qmz-bench-'));
  const child = spawn(path.join(build, 'host/quagmz'), ['--display', 'window', '--scale', '1'], {
    cwd: path.join(build, 'issue'), stdio: 'ignore',
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy', XDG_CONFIG_HOME: config },
  });
  try {
    const own = () => stat(child.pid).ticks;
    await sleep(kIntroMs);
    const [intro, introX] = await measure([own, xTicks]);
    // No window manager: the keyboard follows the pointer into the window.
    const id = execFileSync('xdotool', ['search', '--sync', '--pid', String(child.pid)], { encoding: 'utf8' })
      .trim().split('\n').pop();
    execFileSync('xdotool', ['mousemove', '--window', id, '10', '10']);
    execFileSync('xdotool', ['key', 'space']);
    await sleep(kReaderSettleMs);
    const [reader, readerX] = await measure([own, xTicks]);
    return { intro, introX, reader, readerX };
  } finally {
    child.kill();
    await new Promise(r => child.once('exit', r));
    fs.rmSync(config, { recursive: true });
  }
}

async function pageRound(browser, origin) {
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
  await page.goto(origin + '/index.html?autostart');
  await page.waitForFunction(ms => window.quagmz.emulatedMs > ms, kIntroMs, { timeout: 60000 });
  const [intro, introX] = await measure([chromiumTicks, xTicks]);
  const size = await page.evaluate(() => `the page's canvas ` +
    `${document.getElementById('screen').width}x${document.getElementById('screen').height}`);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.quagmz.screen(0).includes('Quit'), null, { timeout: 30000 });
  await sleep(kReaderSettleMs);
  const [reader, readerX] = await measure([chromiumTicks, xTicks]);
  await page.close();
  return { intro, introX, reader, readerX, size };
}

// Chromium's floor for a picture that changes at every display refresh.
async function floorRound(browser) {
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } });
  await page.setContent(`<body style="margin:0;background:#000"><canvas width="640" height="480"></canvas><script>
    const g = document.querySelector('canvas').getContext('2d', { alpha: false, willReadFrequently: true });
    const dot = new ImageData(1, 1);
    let n = 0;
    const step = () => {
      dot.data.set([n & 255, 0, 0, 255]);
      g.putImageData(dot, n++ % 640, 0);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  </script></body>`);
  await sleep(2000);
  const [used, x] = await measure([chromiumTicks, xTicks]);
  await page.close();
  return { used, x };
}

(async () => {
  let gzipped = 0;
  for (const f of pageFiles) gzipped += zlib.gzipSync(fs.readFileSync(path.join(h.site, f)), { level: 9 }).length;
  console.log(`transfer size, gzip -9: ${(gzipped / 1024).toFixed(0)} KiB (${pageFiles.join(' ')})`);

  const server = await h.serve();
  const browser = await h.launch({ headless: !process.env.DISPLAY });
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext({ viewport: { width: 800, height: 640 } });
    const page = await context.newPage();
    await page.goto(server.origin + '/index.html?autostart');
    await page.waitForFunction(() => window.quagmz.firstFrameMs !== null, null, { timeout: 30000 });
    times.push(await page.evaluate(() => window.quagmz.firstFrameMs));
    await context.close();
  }
  times.sort((a, b) => a - b);
  console.log(`load to the first frame: median ${times[2].toFixed(0)} ms (of ${times.map(t => t.toFixed(0)).join(', ')})`);

  const native = process.env.DISPLAY && fs.existsSync(path.join(build, 'host/quagmz'));
  if (!native) console.log('(no X server or no native build: the browser alone)');
  console.log(`CPU over ${seconds} s, % of one core (load average ${os.loadavg().map(l => l.toFixed(1)).join(' ')}):`);
  for (let round = 1; round <= rounds; ++round) {
    const w = native ? await nativeRound() : null;
    const p = await pageRound(browser, server.origin);
    for (const phase of ['intro', 'reader']) {
      const what = phase === 'intro' ? 'intro playing ' : 'reader waiting';
      const page = sum(p[phase]);
      let line = `${round} ${what}: browser ${pct(page)} (X ${pct(p[phase + 'X'])})`;
      if (w) {
        const withX = (page + p[phase + 'X']) / (w[phase] + w[phase + 'X']);
        line += `  window ${pct(w[phase])} (X ${pct(w[phase + 'X'])})  browser/window ${(page / w[phase]).toFixed(1)}` +
                ` (with X ${withX.toFixed(1)})`;
      }
      console.log(line);
      console.log(`    browser by process: ${kinds(p[phase])}`);
    }
    if (round === 1) console.log(`    ${p.size}`);
    const f = await floorRound(browser);
    console.log(`${round} a blank page's canvas changing at each animation frame: browser ${pct(sum(f.used))} (X ${pct(f.x)})`);
    console.log(`    browser by process: ${kinds(f.used)}`);
  }
  await browser.close();
  await server.close();
})();
