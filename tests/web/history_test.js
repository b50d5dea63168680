// History follows the screen: back and forward bring the screen to the
// article the address names (typing the keys that reach it, as a link does),
// or, where the screen cannot go, the address back to what the screen
// shows; never one without the other.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const reader = 'wait:9000 space wait:4000';
// The screen with an article's title in the frame, or the menus: as the
// address says, and where it says it.
async function agree(page, hash, keys, what) {
  const want = h.headless(['--keys', `${reader} ${keys}`]).text;
  await page.waitForFunction(w => window.quagmz.screen(0) === w.text && location.hash === w.hash,
                             { text: want, hash }, { timeout: 20000 }).catch(() => {});
  assert.strictEqual(await page.evaluate(() => location.hash), hash, what);
  assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want, what);
}

test('EDITOR, then NEWS, back, forward, back and into another section: screen and address agree', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '#EDITOR.TXT');
  await agree(page, '#EDITOR.TXT', 'enter enter', 'the link');
  await page.keyboard.press('Escape');
  await agree(page, '', 'enter enter esc', 'EDITOR closed');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await agree(page, '#NEWS.TXT', 'enter enter esc down down enter', 'NEWS');
  await page.goBack();
  await agree(page, '', 'enter enter esc down down enter esc', 'back: the menu');
  await page.goForward();
  await agree(page, '#NEWS.TXT', 'enter enter esc down down enter esc enter', 'forward: NEWS again');
  await page.goBack();
  await agree(page, '', 'enter enter esc down down enter esc enter esc', 'back again');
  // An address naming an article of another section (typed, or a link on
  // the page): the reader goes there through the main menu.
  await page.evaluate(() => { location.hash = '#MUSIC.TXT'; });
  await agree(page, '#MUSIC.TXT', 'enter enter esc down down enter esc enter esc esc down enter down enter',
              'MUSIC, in Columns');
  await page.goBack();
  await agree(page, '', 'enter enter esc down down enter esc enter esc esc down enter down enter esc',
              'back from MUSIC');
  page.checkClean();
  await page.context().close();
});

test('where the screen cannot follow (the intro), the address goes back to what the screen shows', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin);
  await page.waitForFunction(() => window.quagmz.view().graphics, null, { timeout: 30000 });
  await page.evaluate(() => { location.hash = '#NEWS.TXT'; });
  await page.waitForFunction(() => location.hash === '', null, { timeout: 5000 }).catch(() => {});
  assert.strictEqual(await page.evaluate(() => location.hash), '');
  assert.ok(await page.evaluate(() => window.quagmz.view().graphics), 'still the intro');
  page.checkClean();
  await page.context().close();
});
