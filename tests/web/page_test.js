// The page as people meet it: on a phone (on-screen keys, a swipe, nothing
// zooms), with a screen reader's live region and the copy button, inside an
// iframe, opened from a file, and offline after a first visit.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const text = page => page.evaluate(() => window.quagmz.screen(0));
async function waitForText(page, want) {
  await page.waitForFunction(w => window.quagmz.screen(0) === w, want, { timeout: 20000 }).catch(() => {});
  assert.strictEqual(await text(page), want);
}
const reader = 'wait:9000 space wait:4000';

test('on a phone the on-screen keys and a swipe page an article, and nothing zooms', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin,
                                { viewport: { width: 390, height: 844 }, dpr: 3, touch: true, mobile: true });
  await page.goto(shared.server.origin + '/index.html#CODERS.TXT');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#touch [data-code=Enter]').tap();  // a tap starts it too
  await waitForText(page, h.headless(['--keys', `${reader} down enter enter`]).text);
  // The keys are under the picture, never over it.
  const canvas = await page.locator('#screen').boundingBox(), keys = await page.locator('#touch').boundingBox();
  assert.ok(canvas.y + canvas.height <= keys.y, JSON.stringify({ canvas, keys }));
  await page.locator('#touch [data-code=PageDown]').tap();
  await waitForText(page, h.headless(['--keys', `${reader} down enter enter pgdn`]).text);
  // A finger moving up the picture: the next page.
  const cdp = await page.context().newCDPSession(page);
  const x = canvas.x + canvas.width / 2, y = canvas.y + canvas.height * 0.8;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  for (let i = 1; i <= 5; ++i)
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y - i * 30 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await waitForText(page, h.headless(['--keys', `${reader} down enter enter pgdn pgdn`]).text);
  assert.strictEqual(await page.evaluate(() => visualViewport.scale), 1);
  assert.strictEqual(await page.evaluate(() => getComputedStyle(document.getElementById('area')).touchAction), 'none');
  page.checkClean();
  await page.context().close();
});

test('the screen-reader mode holds an article\'s title and window, and the copy button copies the screen', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.origin });
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  const want = h.headless(['--keys', `${reader} down enter enter`]).text;
  await waitForText(page, want);
  const trimmed = want.replace(/ +$/gm, '');
  await page.locator('#reader-mode').check();
  // The title and the window's text, without the frame around them.
  const heading = 'Coder\'s Corner: Fixed-Point Plasma, by Plasmoid';
  await page.waitForFunction(w => document.getElementById('live').textContent.startsWith(w + '\n'), heading,
                             { timeout: 5000 });
  const [first, ...body] = (await page.locator('#live').textContent()).split('\n');
  assert.strictEqual(first, heading);
  const windowRows = trimmed.split('\n').slice(4, 24).map(r => r.trim()).filter(r => r);
  assert.deepStrictEqual(body.map(r => r.trim()).filter(r => r), windowRows);
  assert.ok(body.some(r => r.startsWith('Hi coders, and hello')), body.join('\n'));
  assert.ok(!/[▄▀■]|\[ESC\]|qUaGMiReZ/.test(body.join('\n')), body.join('\n'));
  assert.strictEqual(await page.getAttribute('#live', 'aria-live'), 'polite');
  assert.strictEqual(await page.getAttribute('#screen', 'aria-hidden'), 'true');
  await page.locator('#copy').click();
  assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), trimmed);
  page.checkClean();
  await page.context().close();
});

test('the page runs inside an iframe', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.route(shared.server.origin + '/embed.html', route => route.fulfill({
    contentType: 'text/html',
    body: '<!DOCTYPE html><iframe src="index.html#CODERS.TXT" width="760" height="620" ' +
          'allow="autoplay; fullscreen"></iframe>',
  }));
  await page.goto(shared.server.origin + '/embed.html');
  const frame = page.frameLocator('iframe');
  await frame.locator('#progress').waitFor({ state: 'hidden', timeout: 30000 });
  await frame.locator('#card').click();
  const inner = page.frames().find(f => f.url().includes('index.html'));
  await inner.waitForFunction(w => window.quagmz.screen(0) === w,
                              h.headless(['--keys', `${reader} down enter enter`]).text, { timeout: 20000 });
  await page.keyboard.press('PageDown');
  await inner.waitForFunction(w => window.quagmz.screen(0) === w,
                              h.headless(['--keys', `${reader} down enter enter pgdn`]).text, { timeout: 20000 });
  page.checkClean();
  await page.context().close();
});

test('the page runs opened from a file', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.goto('file://' + path.join(h.site, 'index.html') + '#CODERS.TXT');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#card').click();
  await waitForText(page, h.headless(['--keys', `${reader} down enter enter`]).text);
  page.checkClean();
  await page.context().close();
});

test('after a first visit the page works offline', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.goto(shared.server.origin + '/index.html');
  await page.waitForFunction(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return r && r.active && navigator.serviceWorker.controller;
  }, null, { timeout: 30000 }).catch(() => page.reload());
  await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 30000 });
  const served = shared.server.requests.length;
  await page.context().setOffline(true);
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  await waitForText(page, h.headless(['--keys', `${reader} down enter enter`]).text);
  assert.strictEqual(shared.server.requests.length, served, 'nothing asked of the server while offline');
  page.checkClean();
  await page.context().close();
});

test('Alt+Enter and the button take the page to full screen and back, the picture laid out anew', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  await page.waitForFunction(() => window.quagmz.screen(0).includes('Plasmoid'), null, { timeout: 20000 });
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  // Laid out anew for the full view: the largest 4:3 it holds.
  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    const a = document.getElementById('area').getBoundingClientRect(), d = devicePixelRatio;
    return c.height === Math.floor(c.width * 3 / 4) &&
           (c.width === Math.floor(a.width * d) || c.height === Math.floor(a.height * d));
  });
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
  await page.locator('#fullscreen').click();
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'area');
  page.checkClean();
  await page.context().close();
});

test('in full screen Keyboard Lock keeps Esc for the PC, and without it the page says how to leave', async () => {
  for (const locks of [true, false]) {
    // The lock as the browser would answer it: taken, or refused.
    const page = await h.openPage(shared.browser, shared.server.origin, {
      init: `Keyboard.prototype.lock = function (codes) {
               window.lockedKeys = codes;
               return ${locks} ? Promise.resolve() : Promise.reject(new DOMException('no', 'NotAllowedError'));
             };`,
    });
    await h.start(page, shared.server.origin, '#CODERS.TXT');
    await page.locator('#fullscreen').click();
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    await page.waitForFunction(() => window.lockedKeys !== undefined, null, { timeout: 5000 });
    assert.deepStrictEqual(await page.evaluate(() => window.lockedKeys), ['Escape']);
    if (locks) {
      assert.strictEqual(await page.locator('#notice').isVisible(), false);
    } else {
      await page.waitForFunction(() => document.getElementById('notice').textContent === 'Esc leaves full screen',
                                 null, { timeout: 5000 });
      assert.strictEqual(await page.locator('#notice').isVisible(), true);
    }
    page.checkClean();
    await page.context().close();
  }
});

test('a phone without the Fullscreen API gets the whole view and its button back; an iPhone is told of its ringer', async () => {
  const iphone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 ' +
                 '(KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1';
  const page = await h.openPage(shared.browser, shared.server.origin, {
    viewport: { width: 390, height: 844 }, dpr: 2, touch: true, mobile: true, userAgent: iphone,
    init: 'delete Element.prototype.requestFullscreen;',
  });
  await page.goto(shared.server.origin + '/index.html#CODERS.TXT');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  assert.strictEqual(await page.locator('#ios-note').isVisible(), true);
  await page.locator('#touch [data-code=Enter]').tap();
  await page.waitForFunction(() => window.quagmz.screen(0).includes('Plasmoid'), null, { timeout: 20000 });
  const bar = await page.locator('#bar').boundingBox();
  await page.locator('#fullscreen').tap();
  assert.strictEqual(await page.evaluate(() => document.body.classList.contains('full-view')), true);
  // The bar's room goes to the picture, laid out anew as wide as the page;
  // only the button stays.
  await page.waitForFunction(h => document.getElementById('bar').getBoundingClientRect().height < h,
                             bar.height, { timeout: 5000 });
  assert.strictEqual(await page.locator('#mute').isVisible(), false);
  assert.strictEqual(await page.locator('#fullscreen').isVisible(), true);
  await page.waitForFunction(() => {
    const c = document.getElementById('screen');
    const a = document.getElementById('area').getBoundingClientRect(), d = devicePixelRatio;
    return c.height === Math.floor(c.width * 3 / 4) &&
           (c.width === Math.floor(a.width * d) || c.height === Math.floor(a.height * d));
  });
  // Centred in the room it has now: laid out anew, not left where it was.
  const offCentre = () => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const a = document.getElementById('area').getBoundingClientRect();
    return Math.abs((c.top + c.bottom) / 2 - (a.top + a.bottom) / 2);
  };
  await page.waitForFunction(`(${offCentre})() <= 1`, null, { timeout: 5000 }).catch(() => {});
  assert.ok(await page.evaluate(offCentre) <= 1, 'the picture is centred in the full view');
  await page.locator('#fullscreen').tap();
  assert.strictEqual(await page.evaluate(() => document.body.classList.contains('full-view')), false);
  assert.strictEqual(await page.locator('#mute').isVisible(), true);
  page.checkClean();
  await page.context().close();

  // Elsewhere there is no such note.
  const desktop = await h.openPage(shared.browser, shared.server.origin);
  await desktop.goto(shared.server.origin + '/index.html');
  await desktop.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  assert.strictEqual(await desktop.locator('#ios-note').isVisible(), false);
  desktop.checkClean();
  await desktop.context().close();
});
