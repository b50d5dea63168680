// The run starts when it is started: however long the title card (or the
// last screen, for "start again") was on show, the emulated clock counts
// from the click, so the prompt and what follows it show as they do in a
// native run of the same length.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

// The page's clock (performance.now and the animation frames' times) held at
// a moment after a click, as a test asks: the PC runs up to it and waits
// there, whatever the machine's load, so the canvas shows that moment.
const holdableClock = `(() => {
  const now = performance.now.bind(performance), frame = window.requestAnimationFrame.bind(window);
  let cap = Infinity, clickedAt = null;
  performance.now = () => Math.min(now(), cap);
  window.requestAnimationFrame = cb => frame(ts => cb(Math.min(ts, cap)));
  window.addEventListener('click', () => { clickedAt = now(); }, true);
  window.holdAfterClick = ms => { cap = clickedAt + ms; };
  window.releaseClock = () => { cap = Infinity; };
  window.realNow = now;
})()`;

// The canvas once the page's clock is held at ms after the click, against
// the native headless picture at ms of emulated time, as the page scales
// it: '' when they are the same. The PC runs up to the held moment and waits there; on a loaded
// machine the canvas comes to show it a while later.
async function canvasAt(page, ms) {
  await page.evaluate(ms => window.holdAfterClick(ms), ms);
  const want = h.headless(['--until', String(ms)]).picture;
  const refresh = () => page.evaluate(() => new Promise(r => requestAnimationFrame(() => r())));
  let diff = h.shownDifference(await h.canvasPixels(page), want);
  for (const until = Date.now() + 20000; diff !== '' && Date.now() < until; await refresh())
    diff = h.shownDifference(await h.canvasPixels(page), want);
  return diff;
}

test('8 s on the title card, then a click: the screen at 300 ms and 1400 ms is the native one', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin, { init: holdableClock });
  await page.goto(shared.server.origin + '/index.html');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  const shownAt = await page.evaluate(() => window.realNow());
  await page.waitForFunction(t => window.realNow() - t >= 8000, shownAt, { timeout: 20000, polling: 100 });
  await page.evaluate(() => window.holdAfterClick(Infinity));  // armed at the click below
  await page.locator('#card').click();
  // The prompt from 0.2 s, still there at 1.4 s (the intro takes the screen at 1.5 s).
  for (const ms of [300, 1400]) assert.strictEqual(await canvasAt(page, ms), '', `at ${ms} ms`);
  page.checkClean();
  await page.context().close();
});

test('"start again" 6 s after the end starts the clock again at its click', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin, { init: holdableClock });
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  await page.waitForFunction(() => location.hash === '#CODERS.TXT' && /Plasmoid/.test(window.quagmz.screen(0)),
                             null, { timeout: 20000 });
  // Out of the article (the address leaves it), its section, and the
  // reader: the run ends, and "start again" starts the issue from its prompt.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => location.hash === '', null, { timeout: 20000 });
  for (const key of ['Escape', 'Escape']) await page.keyboard.press(key);
  await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 20000 });
  const endedAt = await page.evaluate(() => window.realNow());
  await page.waitForFunction(t => window.realNow() - t >= 6000, endedAt, { timeout: 20000, polling: 100 });
  await page.locator('#again').click();
  assert.strictEqual(await canvasAt(page, 300), '');
  page.checkClean();
  await page.context().close();
});
