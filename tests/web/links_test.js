// Links into the issue: index.html#FILE opens that article (the reader
// alone, the menu keys typed into it), the address follows the article
// opened from the menus, back returns to the menu, a wrong link starts the
// issue with a notice; the last article is offered again.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const text = page => page.evaluate(() => window.quagmz.screen(0));
const waitForText = (page, want) =>
  page.waitForFunction(w => window.quagmz.screen(0) === w, want, { timeout: 20000 })
    .catch(() => {}).then(async () => assert.strictEqual(await text(page), want));

test('a link opens its article; the address follows the menus; back returns', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  // The reader alone, as typed at the prompt: the same keys, headless.
  const coders = h.headless(['--keys', 'wait:9000 space wait:4000 down enter enter']).text;
  await waitForText(page, coders);
  assert.ok(page.url().endsWith('#CODERS.TXT'));
  // Esc leads back to its section menu, and the address with it.
  await page.keyboard.press('Escape');
  const section = h.headless(['--keys', 'wait:9000 space wait:4000 down enter enter esc']).text;
  await waitForText(page, section);
  await page.waitForFunction(() => location.hash === '');
  // Another article from the menus: the address names it; back returns.
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => location.hash === '#MUSIC.TXT', null, { timeout: 10000 });
  await page.goBack();
  await waitForText(page, h.headless(['--keys', 'wait:9000 space wait:4000 down enter down enter esc']).text);
  assert.strictEqual(await page.evaluate(() => location.hash), '');
  page.checkClean();

  // The next visit offers the last article read.
  await page.goto(shared.server.origin + '/index.html');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  assert.strictEqual(await page.locator('#continue').textContent(), 'or continue reading MUSIC.TXT');
  await page.locator('#continue').click();
  await page.waitForFunction(() => location.hash === '#MUSIC.TXT', null, { timeout: 10000 });
  page.checkClean();
  await page.context().close();
});

// A display whose every refresh comes 1/60 s of the page's time after the
// last, however late a loaded machine runs it: the PC never runs more than a
// refresh's time between two looks at its screen, so a screen that shows for
// a second of the PC's time is seen.
const steadyRefreshes = `(() => {
  let now = performance.now();
  performance.now = () => now;
  window.requestAnimationFrame = cb => setTimeout(() => { now += 1000 / 60; cb(now); }, 1000 / 60);
  window.cancelAnimationFrame = id => clearTimeout(id);
})()`;

test('a wrong link starts the issue from the beginning with a notice', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin, { init: steadyRefreshes });
  await h.start(page, shared.server.origin, '#NOSUCH.TXT');
  // The run, and its notice, begin once the page's sound has started: on a
  // loaded machine that is a moment after the click.
  await page.waitForFunction(() => document.querySelector('#notice').textContent !== '', null,
                             { timeout: 20000 }).catch(() => {});
  assert.match(await page.locator('#notice').textContent(), /no article "NOSUCH.TXT"/);
  assert.strictEqual(await page.evaluate(() => location.hash), '');
  // The start-up's prompt, as headless shows it from 0.2 s to 1.5 s.
  await page.waitForFunction(() => /C:\\QUAGMZ>intro/.test(window.quagmz.screen(0)), null,
                             { timeout: 30000, polling: 10 }).catch(() => {});
  assert.match(await text(page), /C:\\QUAGMZ>intro/);
  page.checkClean();
  await page.context().close();
});
