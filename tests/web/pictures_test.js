// The page runs a key script on the headless host's virtual time (?keys=,
// ?until=), and its canvas then holds exactly the native headless run's
// picture: in the window's 4:3 conversion where the page's room is a whole
// multiple of it, else scaled sharp-bilinear as the window scales it, at
// device pixel ratio 1 and 2. The intro and the reader take one size.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const toReader = 'wait:9000 space wait:4000';
const cases = [
  { name: 'the reader\'s menu', keys: `${toReader} enter` },
  { name: 'a text article', keys: `${toReader} enter wait:500 enter wait:500 pgdn` },
  { name: 'an ANSI article', keys: `${toReader} enter wait:500 down enter` },
  { name: 'the intro\'s picture coming in', until: 2500 },
  { name: 'the intro\'s band over the picture', until: 6300 },
];

// A room of exactly 720x540 CSS pixels (the text picture whole, the intro's
// 320x240 at 2.25), and the usual 800x640 page (neither whole).
const rooms = [
  { dpr: 1, room: { width: 720, height: 540 } },
  { dpr: 2, room: { width: 720, height: 540 } },
  { dpr: 1, viewport: { width: 800, height: 640 }, only: [0, 4] },
];

for (const r of rooms) {
  const where = r.room ? `a room of ${r.room.width}x${r.room.height}` : `a ${r.viewport.width}x${r.viewport.height} page`;
  test(`the canvas is the headless picture in ${where} at device pixel ratio ${r.dpr}`, async t => {
    const page = await h.openPage(shared.browser, shared.server.origin, { dpr: r.dpr, viewport: r.viewport });
    if (r.room) {
      // The viewport less what the bar takes beside the picture's room.
      await page.goto(shared.server.origin + '/index.html');
      const around = await page.evaluate(() => {
        const a = document.getElementById('area').getBoundingClientRect();
        return { w: innerWidth - a.width, h: innerHeight - a.height };
      });
      await page.setViewportSize({ width: r.room.width + around.w, height: r.room.height + around.h });
    }
    const sizes = new Set();
    for (const c of cases.filter((c, i) => !r.only || r.only.includes(i))) {
      await t.test(c.name, async () => {
        const args = [], query = new URLSearchParams();
        if (c.keys) { args.push('--keys', c.keys); query.set('keys', c.keys); }
        if (c.until) { args.push('--until', String(c.until)); query.set('until', String(c.until)); }
        const want = h.headless(args);
        await h.start(page, shared.server.origin, '?' + query);
        await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 60000 });
        assert.strictEqual(await page.evaluate(() => window.quagmz.ended), 124);
        const got = await h.canvasPixels(page);
        sizes.add(`${got.width}x${got.height}`);
        const n = got.width / want.picture.width;
        const whole = Number.isInteger(n) && got.height === n * want.picture.width * 3 / 4;
        if (r.room) {
          assert.strictEqual(got.width, r.room.width * r.dpr, 'the picture fills the room');
          assert.strictEqual(whole, want.picture.width === 720, 'the text picture whole, the intro not');
        }
        assert.strictEqual(h.shownDifference(got, want.picture), '');
        // Whole device pixels: the canvas is shown at its own size, no scaling.
        assert.strictEqual(got.cssWidth * r.dpr, got.width);
        assert.strictEqual(got.cssHeight * r.dpr, got.height);
        assert.strictEqual(await page.evaluate(() => window.quagmz.screen(0)), want.text);
      });
    }
    assert.strictEqual(sizes.size, 1, `one size for the intro and the reader: ${[...sizes]}`);
    page.checkClean();
  });
}
