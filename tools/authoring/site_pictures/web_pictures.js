// The pictures of the web page in docs/web.md, as Debian's chromium shows it:
//   node tools/authoring/site_pictures/web_pictures.js build/web/site docs/pictures
// (the page as the web build writes it; run scripts/ensure-node-modules.sh
// first). Each run stops at a fixed emulated time (?until=), so the pictures
// come out the same on every machine.
'use strict';
const path = require('path');
const chromium = require('../../../scripts/chromium');

const [site, out] = process.argv.slice(2);
if (!site || !out) throw new Error('usage: node tools/authoring/site_pictures/web_pictures.js SITE_DIR OUT_DIR');

const shots = [
  // A desktop: the intro's band over the picture, as the tune's credit passes.
  { file: 'web-desktop.png', query: '?until=15300',
    context: { viewport: { width: 1280, height: 800 } } },
  // A phone upright: an article open, the on-screen keys under it.
  { file: 'web-phone.png', query: '?keys=' + encodeURIComponent('wait:9000 space wait:4000 enter wait:500 enter wait:800') ,
    context: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];

(async () => {
  const browser = await chromium.launch();
  for (const s of shots) {
    const page = await (await browser.newContext(s.context)).newPage();
    await page.goto('file://' + path.resolve(site, 'index.html') + s.query);
    await page.waitForFunction(() => document.querySelector('#progress').hidden, null, { timeout: 30000 });
    await page.locator('#card').click();
    await page.waitForFunction(() => window.quagmz.ended !== null, null, { timeout: 120000 });
    await page.screenshot({ path: path.join(out, s.file) });
  }
  await browser.close();
})();
