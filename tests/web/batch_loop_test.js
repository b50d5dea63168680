// A batch file that loops for ever runs at the PC's pace on the page as in
// every display: ?until= ends it, and the page stays live meanwhile. The
// page's own file system takes the batch file before the run starts.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

test('a batch file that loops for ever ends at ?until=', async () => {
  for (const loop of ['@echo off\r\n:a\r\ngoto a\r\n', '@echo off\r\n:a\r\nrem x\r\nif errorlevel 0 goto a\r\n']) {
    const page = await h.openPage(shared.browser, shared.server.origin);
    await page.goto(shared.server.origin + '/index.html?until=3000');
    await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
    await page.waitForFunction(() => window.Module && window.Module.FS, null, { timeout: 30000 });
    await page.evaluate(text => window.Module.FS.writeFile('/issue/QUAGMZ.BAT', text), loop);
    await page.locator('#card').click();
    await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 60000 });
    assert.strictEqual(await page.evaluate(() => window.quagmz.ended), 124, loop);
    // The loop ran, not the batch file: no prompt typed "intro".
    const screen = await page.evaluate(() => window.quagmz.screen(0));
    assert.ok(!/QUAGMZ>intro/.test(screen), screen);
    // Still live: the page answers at once.
    assert.strictEqual(await page.evaluate(() => 6 * 7), 42);
    page.checkClean();
    await page.context().close();
  }
});
