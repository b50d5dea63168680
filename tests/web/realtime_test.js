// The page in real time: the clock follows the page's animation frames at
// 60 and 144 Hz alike, a hidden tab stands it still and it goes on without a
// jump, typed keys drive the reader as the same keys drive a headless run,
// and the page itself never scrolls or keeps a key held.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

// Animation frames at rate Hz, as a display of that refresh gives them.
const framesAt = rate => `(() => {
  let frames = 0;
  window.requestAnimationFrame = cb => setTimeout(() => { ++frames; cb(performance.now()); }, 1000 / ${rate});
  window.cancelAnimationFrame = id => clearTimeout(id);
  window.animationFrames = () => frames;
})()`;

// Emulated and real milliseconds and animation frames over a stretch of the intro.
async function measure(page, ms) {
  const read = () => page.evaluate(() => ({ emulated: window.quagmz.emulatedMs, real: performance.now(),
                                            frames: window.animationFrames ? window.animationFrames() : 0,
                                            shown: window.quagmz.frame, presents: window.quagmz.presents }));
  const a = await read();
  await page.waitForTimeout(ms);
  const b = await read();
  return { emulated: b.emulated - a.emulated, real: b.real - a.real, frames: b.frames - a.frames,
           shown: b.shown - a.shown, presents: b.presents - a.presents };
}

for (const rate of [60, 144]) {
  test(`the emulated clock keeps real time with animation frames at ${rate} Hz`, async () => {
    const page = await h.openPage(shared.browser, shared.server.origin, { init: framesAt(rate) });
    await h.start(page, shared.server.origin);
    await page.waitForFunction(() => window.quagmz.emulatedMs > 1000);
    const m = await measure(page, 3000);
    // The PC runs up to each refresh, at real time whatever the refresh:
    // 70 frames a second, never one a refresh.
    assert.ok(m.emulated / m.real > 0.9 && m.emulated / m.real < 1.02, JSON.stringify(m));
    assert.ok(Math.abs(m.frames / m.real * 1000 - rate) < rate * 0.3, JSON.stringify(m));
    assert.ok(Math.abs(m.shown / m.real * 1000 - 70) < 10, JSON.stringify(m));
    // In the intro's main loop (its band moving, its palette cycling, a key
    // test every pass) the canvas is drawn once at most for each animation
    // frame, and only for a new frame of the PC's: never 70 times a second
    // on a 60 Hz display, nor 144 times for 70 frames. (One more for the
    // moments the stretch began and ended between a frame and its drawing.)
    await page.waitForFunction(() => window.quagmz.emulatedMs > 6500, null, { timeout: 30000 });
    const loop = await measure(page, 1500);
    assert.ok(loop.presents > 0 && loop.presents <= Math.min(loop.frames, loop.shown) + 1, JSON.stringify(loop));
    page.checkClean();
    await page.context().close();
  });
}

test('a hidden tab stands the clock still and it goes on without a jump', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin);
  await page.waitForFunction(() => window.quagmz.emulatedMs > 1000);
  const setHidden = hidden => page.evaluate(hidden => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await page.waitForTimeout(200);
  const hiddenFor = await measure(page, 1500);
  assert.ok(hiddenFor.emulated < 20, JSON.stringify(hiddenFor));
  await setHidden(false);
  // Back on the tab it goes on (a loaded machine may slow it a lot), never
  // catching up the hidden second and a half.
  const back = await measure(page, 1500);
  assert.ok(back.emulated > 100 && back.emulated / back.real < 1.05, JSON.stringify(back));
  page.checkClean();
  await page.context().close();
});

test('typed keys drive the reader as the same keys drive a headless run; the page never scrolls', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin);
  // Any key ends the intro once its band runs.
  await page.waitForFunction(() => window.quagmz.emulatedMs > 7000, null, { timeout: 30000 });
  await page.keyboard.press('Space');
  const screenIs = async (keys, what) => {
    const want = h.headless(['--keys', keys]);
    await page.waitForFunction(w => window.quagmz.screen(0) === w.text && window.quagmz.screen(1) === w.attrs,
                               want, { timeout: 20000 }).catch(() => {});
    assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want.text, what);
    assert.strictEqual(await page.evaluate(() => window.quagmz.screen(1)), want.attrs, what);
  };
  const reader = 'wait:9000 space wait:4000';
  await screenIs(reader, 'the menu');
  // A page that could scroll: the keys still go to the PC alone.
  await page.evaluate(() => {
    document.body.style.overflow = 'auto';
    document.documentElement.style.overflow = 'auto';
    const tall = document.createElement('div');
    tall.style.height = '5000px';
    document.body.appendChild(tall);
  });
  await page.keyboard.press('Enter');
  await screenIs(`${reader} enter`, 'the first section');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await screenIs(`${reader} enter down down`, 'the highlight moved');
  await page.keyboard.press('Enter');
  await page.keyboard.press('PageDown');
  await page.keyboard.press('Space');
  await page.keyboard.press('Tab');
  await screenIs(`${reader} enter down down enter pgdn space tab`, 'an article a page further');
  assert.strictEqual(await page.evaluate(() => window.scrollY), 0);
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'area');
  // A key held while the page loses the keyboard is let go: nothing stays held.
  await page.keyboard.down('Control');
  await page.keyboard.down('ArrowUp');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.strictEqual(await page.evaluate(() => window.quagmz.keysHeld()), 0);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.up('Control');
  page.checkClean();
  await page.context().close();
});
