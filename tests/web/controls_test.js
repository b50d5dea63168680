// Keys go to the PC unless a control needs them: after a click on a box, a
// button or the slider, the PC's keys reach the PC at once (the screen
// changes as they make it); the slider keeps its arrows only while it is
// dragged, a box reached with Tab only its Space; and the focus is visible.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const coders = 'wait:9000 space wait:4000 down enter enter';

test('after each control is used with the pointer, the PC\'s keys reach the PC', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.origin });
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  let keys = coders;
  const screenIs = async what => {
    const want = h.headless(['--keys', keys]).text;
    await page.waitForFunction(w => window.quagmz.screen(0) === w, want, { timeout: 20000 }).catch(() => {});
    assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want, what);
  };
  await screenIs('the article');
  const slider = page.locator('#volume'), box = await slider.boundingBox();
  // Each use of a control, then keys the PC takes in the article (the page's
  // name for each, the key script's).
  const uses = [
    ['the mute box', () => page.locator('#mute').click(), [['PageDown', 'pgdn'], ['Space', 'space']]],
    ['the mute box\'s label', () => page.getByText('mute', { exact: true }).click(), [['ArrowDown', 'down']]],
    ['the screen-reader box', () => page.locator('#reader-mode').click(), [['End', 'end'], ['Home', 'home']]],
    ['copy screen', () => page.locator('#copy').click(), [['PageDown', 'pgdn'], ['Enter', 'enter']]],
    ['the slider, clicked', () => slider.click({ position: { x: box.width / 4, y: box.height / 2 } }),
     [['ArrowDown', 'down'], ['PageUp', 'pgup']]],
  ];
  for (const [what, use, typed] of uses) {
    const before = await page.evaluate(() => ({ mute: document.getElementById('mute').checked,
                                                reader: document.getElementById('reader-mode').checked,
                                                volume: document.getElementById('volume').value }));
    await use();
    const after = await page.evaluate(() => ({ mute: document.getElementById('mute').checked,
                                               reader: document.getElementById('reader-mode').checked,
                                               volume: document.getElementById('volume').value }));
    for (const [key, scripted] of typed) {
      await page.keyboard.press(key);
      keys += ' ' + scripted;
    }
    await screenIs(`keys after ${what}`);
    // The keys changed nothing of the page's own: no box ticked by Space, no volume moved by an arrow.
    assert.deepStrictEqual(await page.evaluate(() => ({ mute: document.getElementById('mute').checked,
                                                         reader: document.getElementById('reader-mode').checked,
                                                         volume: document.getElementById('volume').value })),
                           after, what);
    // The use itself did its work (copy screen has no state to show it).
    if (what !== 'copy screen') assert.notDeepStrictEqual(after, before, what);
  }
  // Dragged, the slider keeps its arrows; let go, the next arrow is the PC's.
  await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
  const dragged = Number(await slider.inputValue());
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(Number(await slider.inputValue()), dragged + 1);
  await page.mouse.up();
  await page.keyboard.press('ArrowDown');
  keys += ' down';
  await screenIs('an arrow after the slider was let go');
  assert.strictEqual(Number(await slider.inputValue()), dragged + 1);
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'area');
  page.checkClean();
  await page.context().close();
});

test('a control reached with Tab keeps the keys it needs and shows its focus; the rest go to the PC', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  let keys = coders;
  const screenIs = async what => {
    const want = h.headless(['--keys', keys]).text;
    await page.waitForFunction(w => window.quagmz.screen(0) === w, want, { timeout: 20000 }).catch(() => {});
    assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want, what);
  };
  await screenIs('the article');
  // From the mute box (focused as a keyboard user's Tab would leave it), Tab
  // moves to the slider: the browser's, as between any controls.
  await page.locator('#mute').focus();
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'volume');
  const focusShown = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.matches(':focus-visible') && getComputedStyle(e).outlineStyle !== 'none';
  });
  assert.ok(await focusShown(), 'the focused slider shows it');
  const volume = Number(await page.locator('#volume').inputValue());
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(Number(await page.locator('#volume').inputValue()), volume + 1);
  // Keys the slider does not need: the PC's.
  await page.keyboard.press('Escape');
  keys += ' esc';
  await screenIs('Esc on the focused slider closed the article');
  // The box takes Space; an arrow on it is the PC's.
  await page.keyboard.press('Shift+Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'mute');
  assert.ok(await focusShown(), 'the focused box shows it');
  const muted = await page.locator('#mute').isChecked();
  await page.keyboard.press('Space');
  assert.strictEqual(await page.locator('#mute').isChecked(), !muted);
  await page.keyboard.press('ArrowDown');
  keys += ' down';
  await screenIs('an arrow on the focused box moved the menu');
  page.checkClean();
  await page.context().close();
});

test('on a phone at ratio 3, after a box or a button is tapped, the keys reach the PC', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin,
                                { viewport: { width: 390, height: 844 }, dpr: 3, touch: true, mobile: true });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.origin });
  await page.goto(shared.server.origin + '/index.html#CODERS.TXT');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#touch [data-code=Enter]').tap();
  let keys = coders;
  const screenIs = async what => {
    const want = h.headless(['--keys', keys]).text;
    await page.waitForFunction(w => window.quagmz.screen(0) === w, want, { timeout: 20000 }).catch(() => {});
    assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want, what);
  };
  await screenIs('the article');
  // A keyboard's key (a phone's own, or one plugged in), or the touch row's.
  for (const [control, press, scripted] of [['#mute', () => page.keyboard.press('Space'), 'space'],
                                            ['#mute', () => page.keyboard.press('PageDown'), 'pgdn'],
                                            ['#reader-mode', () => page.locator('#touch [data-code=PageDown]').tap(), 'pgdn'],
                                            ['#copy', () => page.keyboard.press('ArrowUp'), 'up']]) {
    const muted = await page.locator('#mute').isChecked();
    await page.locator(control).tap();
    await press();
    keys += ' ' + scripted;
    await screenIs(`after ${control} was tapped`);
    if (control !== '#mute') assert.strictEqual(await page.locator('#mute').isChecked(), muted, control);
  }
  assert.strictEqual(await page.locator('#mute').isChecked(), false, 'tapped twice, and Space never ticked it');
  page.checkClean();
  await page.context().close();
});
