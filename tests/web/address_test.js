// The page's address: every field goes through one parser (readAddress in
// page.js, the options judged by the program's own parser), and a malformed
// one is a short notice and a normal start, never an uncaught exception.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

// What the parser makes of each address (after index.html): the fields it
// keeps, and a notice matching `note` when one is due.
const kNone = { article: '', keys: null, until: null, blink: true, program: 'quagmz' };
const cases = [
  ['', {}],
  ['#CODERS.TXT', { article: 'CODERS.TXT' }],
  ['#coders.txt', { article: 'coders.txt' }],
  ['#CODERS%2ETXT', { article: 'CODERS.TXT' }],
  ['#%', { note: /the link #% is malformed/ }],
  ['#%E0%A4%A', { note: /is malformed/ }],
  ['#%E0%A4%A4', { note: /no article "त"/ }],
  ['#%C0%AF', { note: /is malformed/ }],
  ['#%00', { note: /no article "\\x00"/ }],
  ['#../../etc/passwd', { note: /no article/ }],
  ['#%3Cimg%20src=x%20onerror=alert(1)%3E', { note: /no article "<img src=x onerror=alert\(1\)>"/ }],
  ['#' + 'A'.repeat(10000), { note: /no article "A{40}…"/ }],
  ['#TOOLONGNAME.TXT', { note: /no article/ }],
  ['?keys=down%20enter', { keys: 'down enter' }],
  ['?keys=', { note: /\?keys= left out: it is empty/ }],
  ['?keys=wait:abc', { note: /\?keys= left out: bad wait in key script/ }],
  ['?keys=%FF%FE', { note: /\?keys= left out/ }],
  ['?keys=%E0%A4%A', { note: /\?keys= left out/ }],
  ['?keys=a%01%1B[31mX', { note: /\?keys= left out: .*\\x01/ }],
  ['?keys=' + 'down%20'.repeat(1000), { note: /\?keys= left out: longer than the page takes/ }],
  ['?until=2500', { until: '2500' }],
  ['?until=abc', { note: /\?until= left out: bad --until/ }],
  ['?until=-1', { note: /\?until= left out/ }],
  ['?until=1e3', { note: /\?until= left out/ }],
  ['?until=99999999999', { note: /\?until= left out/ }],
  ['?until=', { note: /\?until= left out: it is empty/ }],
  ['?blink=off', { blink: false }],
  ['?blink=maybe', { note: /\?blink= is on or off/ }],
  ['?program=showcase', { program: 'showcase' }],
  ['?program=../quagmz', { note: /no program/ }],
  ['?%', {}],
  ['?keys=enter#%', { keys: 'enter', note: /is malformed/ }],
];

test('every field of the address through one parser: a table of hostile values', async () => {
  const page = await h.openPage(shared.browser, shared.server.origin);
  await page.goto(shared.server.origin + '/index.html');
  await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
  for (const [tail, want] of cases) {
    const href = shared.server.origin + '/index.html' + tail;
    const got = await page.evaluate(href => window.quagmz.readAddress(href), href);
    const { note, ...fields } = want;
    const what = tail.slice(0, 60);
    for (const [k, v] of Object.entries({ ...kNone, ...fields })) assert.strictEqual(got[k], v, `${what}: ${k}`);
    if (note) assert.ok(got.notes.some(n => note.test(n)), `${what}: ${JSON.stringify(got.notes)}`);
    else assert.deepStrictEqual(got.notes, [], what);
    // Short, and no control character of the address in it.
    for (const n of got.notes) assert.ok(n.length <= 160 && !/[\x00-\x1f\x7f]/.test(n), `${what}: ${n}`);
  }
  page.checkClean();
  await page.context().close();
});

test('a malformed address is a notice and a normal start', async () => {
  for (const [tail, notice] of [['#%', /malformed/], ['#%E0%A4%A', /malformed/],
                                ['?keys=wait:abc', /\?keys= left out/], ['?until=abc', /\?until= left out/]]) {
    const page = await h.openPage(shared.browser, shared.server.origin);
    await page.goto(shared.server.origin + '/index.html' + tail);
    await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
    assert.match(await page.locator('#notice').textContent(), notice, tail);
    // The bad fragment is gone from the address; the issue starts from its prompt, in real time.
    if (tail.startsWith('#')) assert.strictEqual(await page.evaluate(() => location.hash), '', tail);
    await page.locator('#card').click();
    await page.waitForFunction(() => /C:\\QUAGMZ>intro/.test(window.quagmz.screen(0)), null,
                               { timeout: 30000, polling: 10 });
    await page.waitForFunction(() => window.quagmz.emulatedMs > 2000, null, { timeout: 30000 });
    assert.strictEqual(await page.evaluate(() => window.quagmz.ended), null, tail);
    assert.ok(await page.locator('#card').isHidden(), tail);
    page.checkClean();
    await page.context().close();
  }
});
