// Links into the issue: index.html#FILE opens that article (the reader
// alone, the menu keys typed into it), the address follows the article
// opened from the menus, back returns to the menu, a wrong link starts the
// issue with a notice; the last article is offered again. In the issue's
// website (the page in its play/ folder) the article shown links its plain
// text.
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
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

test('in the issue\'s website the article being read links its plain text', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qmz-web-site-'));
  const site = path.join(dir, 'site');
  const server = await h.serve(site);
  try {
    // The site made, the page put in its play/ folder, the site made again.
    execFileSync(h.magtool, ['site', h.issue, '-o', site], { stdio: 'pipe' });
    fs.cpSync(h.site, path.join(site, 'play'), { recursive: true });
    execFileSync(h.magtool, ['site', h.issue, '-o', site], { stdio: 'pipe' });
    const page = await h.openPage(shared.browser, server.origin);
    await h.start(page, server.origin + '/play', '#CODERS.TXT');
    await page.locator('#plain-text').waitFor({ state: 'visible', timeout: 20000 });
    const href = await page.locator('#plain-text').evaluate(a => a.href);
    assert.strictEqual(href, server.origin + '/coders-txt.txt');
    const got = await page.evaluate(async url => (await fetch(url)).text(), href);
    assert.strictEqual(got, fs.readFileSync(path.join(site, 'coders-txt.txt'), 'utf8'));
    // Closed, back at its section menu: no article, no link.
    await page.keyboard.press('Escape');
    await page.locator('#plain-text').waitFor({ state: 'hidden', timeout: 20000 });
    page.checkClean();
    await page.context().close();
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the page on its own links no plain text, and asks for none', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  const asked = shared.server.requests.length;
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  await page.waitForFunction(() => location.hash === '#CODERS.TXT' && /CODERS/i.test(window.quagmz.screen(0)),
                             null, { timeout: 20000 });
  assert.ok(await page.locator('#plain-text').isHidden());
  assert.ok(!shared.server.requests.slice(asked).some(r => r.endsWith('.txt')), shared.server.requests.join(' '));
  page.checkClean();
  await page.context().close();
});
