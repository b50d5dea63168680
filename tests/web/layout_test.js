// The picture's size on every screen: the largest 4:3 that fits, the same
// for the intro and the reader; on a phone upright at least 360 CSS pixels
// wide with a hint to turn it, on its side the whole height with the keys
// beside it; pinch-zoom off over the picture only.
'use strict';
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./harness');

const shared = h.suite();

const screens = [
  { name: 'a desktop, 1280x800 at ratio 1', viewport: { width: 1280, height: 800 }, dpr: 1 },
  { name: 'a phone upright, 390x844 at ratio 3', viewport: { width: 390, height: 844 }, dpr: 3, touch: true },
  { name: 'a phone on its side, 844x390 at ratio 3', viewport: { width: 844, height: 390 }, dpr: 3, touch: true },
];
const views = [
  { name: 'intro', query: '?until=6300' },
  { name: 'reader', query: '?keys=' + encodeURIComponent('wait:9000 space wait:4000 enter') },
];

// Where the canvas lies (CSS pixels), its own pixels, and the boxes around it.
const layout = page => page.evaluate(() => {
  const box = id => {
    const e = document.getElementById(id), r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, shown: !e.hidden && getComputedStyle(e).display !== 'none' };
  };
  const c = document.getElementById('screen');
  return { canvas: box('screen'), width: c.width, height: c.height, area: box('area'), touch: box('touch'),
           bar: box('bar'), turn: box('turn') };
});

for (const s of screens) {
  test(`the picture on ${s.name}`, async () => {
    const page = await h.openPage(shared.browser, shared.server.origin,
                                  { viewport: s.viewport, dpr: s.dpr, touch: s.touch, mobile: s.touch });
    const seen = [];
    for (const v of views) {
      await h.start(page, shared.server.origin, v.query);
      await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 60000 });
      const l = await layout(page);
      seen.push(l);
      const { canvas: c, area: a } = l;
      // The canvas is shown at its own size in device pixels, inside the page.
      assert.ok(Math.abs(c.w * s.dpr - l.width) < 1 && Math.abs(c.h * s.dpr - l.height) < 1, JSON.stringify(l));
      assert.ok(Math.abs(l.width * 3 - l.height * 4) <= 4, `4:3: ${l.width}x${l.height}`);
      assert.ok(c.x >= a.x - 0.5 && c.y >= a.y - 0.5 && c.x + c.w <= a.x + a.w + 0.5 && c.y + c.h <= a.y + a.h + 0.5,
                JSON.stringify(l));
      // The largest that fits: as wide or as high as the room it has.
      assert.ok(Math.min(a.w - c.w, a.h - c.h) < 1.5, `room ${a.w}x${a.h}, picture ${c.w}x${c.h}`);
      if (s.touch && s.viewport.width < s.viewport.height) {
        assert.ok(c.w >= 360, `upright: ${c.w} CSS pixels wide`);
        assert.ok(l.touch.y >= c.y + c.h - 0.5, 'the keys are under the picture');
        assert.ok(l.turn.shown, 'the page suggests turning the phone');
      } else if (s.touch) {
        assert.ok(Math.abs(c.h - s.viewport.height) < 1, `on its side: ${c.h} of ${s.viewport.height} high`);
        assert.ok(l.touch.shown && l.touch.x >= c.x + c.w - 0.5 && l.bar.x >= c.x + c.w - 0.5,
                  'the keys and the bar are beside the picture');
        assert.ok(!l.turn.shown);
      } else {
        assert.ok(!l.touch.shown && !l.turn.shown);
        assert.ok(c.w > 720, `a desktop: ${c.w} CSS pixels wide`);
      }
    }
    // The intro and the reader at one size.
    assert.deepStrictEqual([seen[1].width, seen[1].height], [seen[0].width, seen[0].height]);
    // Pinch-zoom: off over the picture, not over the controls or the page.
    const zoom = await page.evaluate(() => ({
      area: getComputedStyle(document.getElementById('area')).touchAction,
      bar: getComputedStyle(document.getElementById('bar')).touchAction,
      viewport: document.querySelector('meta[name=viewport]').content,
    }));
    assert.strictEqual(zoom.area, 'none');
    assert.strictEqual(zoom.bar, 'auto');
    assert.doesNotMatch(zoom.viewport, /user-scalable=no|maximum-scale/);
    await page.screenshot({ path: `/tmp/web2/${s.viewport.width}x${s.viewport.height}.png` });
    console.log(`# ${s.name}: picture ${seen[1].canvas.w}x${seen[1].canvas.h} CSS, ${seen[1].width}x${seen[1].height} device`);
    page.checkClean();
    await page.context().close();
  });
}
