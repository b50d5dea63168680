// The screen-reader mode reads what a person sees: in the intro (mode 13h)
// once what it is and then its scroll text's words, never the video memory
// as text; in the reader the menu's highlighted entry and an article's title
// and window. "copy screen" in mode 13h copies the scroll text shown, or
// says it copies nothing. Ticking the box never changes where the run starts.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

// The scroll text as the band shows it: its file's lines joined, up to the
// end mark, without the [M 1] that starts the tune (the text has no
// other commands).
const scrollText = fs.readFileSync(path.resolve(__dirname, '../../issue/intro/scroll.txt'), 'latin1')
  .replace(/[\r\n]/g, '').replace(/^\[M 1\]/, '').split('[END]')[0];
const collapsed = scrollText.replace(/\s+/g, ' ');
const introSaid = 'the intro: a picture with a scroll text';

// Every text the live region is given, with whether the screen was in a
// graphics mode then and when.
const recordLive = `(() => {
  window.liveTexts = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      const text = document.getElementById('live').textContent;
      if (text) window.liveTexts.push({ text, graphics: window.quagmz.view().graphics, at: performance.now() });
    }).observe(document.getElementById('live'), { childList: true, characterData: true, subtree: true });
  });
})()`;

test('in the intro the live region says what is shown once, then the scroll text\'s words as they pass', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin, { init: recordLive });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.origin });
  await page.goto(shared.server.origin + '/index.html');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#reader-mode').check();
  await page.locator('#card').click();
  // The intro said, then two passes of words (the band runs from about 6 s).
  await page.waitForFunction(() => window.liveTexts.filter(t => t.graphics).length >= 3, null, { timeout: 60000 });
  const said = (await page.evaluate(() => window.liveTexts)).filter(t => t.graphics);
  assert.strictEqual(said[0].text, introSaid);
  const words = said.slice(1);
  assert.ok(words.every(t => t.text !== introSaid), 'the intro is said once');
  const known = new Set(scrollText);
  for (const t of words) {
    assert.ok([...t.text].every(c => known.has(c)), `a character outside the scroll text's: ${t.text}`);
    assert.ok(collapsed.includes(t.text), `not the scroll text's words: ${t.text}`);
  }
  // Throttled: some seconds apart, never at every change of the screen.
  for (let i = 1; i < words.length; ++i) assert.ok(words[i].at - words[i - 1].at >= 2500, JSON.stringify(words));
  // "copy screen": the scroll text the band shows.
  await page.locator('#copy').click();
  await page.waitForFunction(() => document.getElementById('notice').textContent !== '', null, { timeout: 5000 });
  assert.strictEqual(await page.locator('#notice').textContent(), 'the scroll text shown is copied');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(copied.length > 0 && copied.length <= 40 && collapsed.includes(copied), copied);
  page.checkClean();
  await page.context().close();
});

test('"copy screen" while the intro\'s picture comes in, before any text, copies nothing and says so', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.origin });
  await h.start(page, shared.server.origin, '?until=2500');
  await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 60000 });
  await page.evaluate(() => navigator.clipboard.writeText('untouched'));
  await page.locator('#copy').click();
  await page.waitForFunction(() => document.getElementById('notice').textContent !== '', null, { timeout: 5000 });
  assert.strictEqual(await page.locator('#notice').textContent(), 'nothing copied: the picture shows no text');
  assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), 'untouched');
  page.checkClean();
  await page.context().close();
});

test('with the box ticked on the title card a link still opens its article; the menus say their highlighted entry', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.goto(shared.server.origin + '/index.html#HUMOUR.TXT');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  await page.locator('#reader-mode').check();
  assert.strictEqual(await page.evaluate(() => location.hash), '#HUMOUR.TXT');
  await page.locator('#card').click();
  const live = () => page.locator('#live').textContent();
  await page.waitForFunction(() => document.getElementById('live').textContent
    .startsWith('You Know You\'re a Scener When..., by Gnat\n'), null, { timeout: 20000 }).catch(() => {});
  assert.match(await live(), /^You Know You're a Scener When\.\.\., by Gnat\n/);
  assert.strictEqual(await page.evaluate(() => location.hash), '#HUMOUR.TXT');
  // Back in its section's menu, then a row down: each time the entry highlighted.
  const highlighted = () => page.evaluate(() => {
    const text = window.quagmz.screen(0).split('\n'), attrs = window.quagmz.screen(1).split('\n');
    let entry = '';
    for (let y = 0; y < text.length; ++y)
      for (let x = 0; x < 80; ++x) if (attrs[y] && attrs[y].substr(2 * x, 2) === '7F') entry += [...text[y]][x];
    return entry;
  });
  for (const key of ['Escape', 'ArrowDown']) {
    const before = await live();
    await page.keyboard.press(key);
    await page.waitForFunction(b => /^menu: /.test(document.getElementById('live').textContent) &&
                                    document.getElementById('live').textContent !== b, before, { timeout: 20000 });
    // The section's entry: the last highlighted (the main menu's stays lit above it).
    const lit = (await highlighted()).trim();
    assert.ok(lit.endsWith((await live()).slice('menu: '.length)), `${await live()} / ${lit}`);
  }
  page.checkClean();
  await page.context().close();
});
