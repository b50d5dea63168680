// The README's pictures of the site, as Debian's chromium shows it:
//   node tools/authoring/site_pictures/site_pictures.js build/default/site docs/pictures
// (the site as the build writes it; run scripts/ensure-node-modules.sh first).
'use strict';
const path = require('path');
const chromium = require('../../../scripts/chromium');

const [site, out] = process.argv.slice(2);
if (!site || !out) throw new Error('usage: node tools/authoring/site_pictures/site_pictures.js SITE_DIR OUT_DIR');

// A page of the site with its fonts ready: the VGA face loaded, nothing still
// to lay out, so the picture shows the art as drawn.
async function open(page, file) {
  await page.goto('file://' + file);
  await page.evaluate(async () => {
    await document.fonts.ready;
    if (document.querySelector('pre.art') && !document.fonts.check('16px qmz-vga9')) {
      throw new Error('the VGA font did not load');
    }
  });
}

(async () => {
  const browser = await chromium.launch();
  const page = await (await browser.newContext({ viewport: { width: 800, height: 720 } })).newPage();
  for (const [file, picture] of [['index.html', 'site-index.png'], ['landscap-ans.html', 'site-article.png']]) {
    await open(page, path.resolve(site, file));
    await page.screenshot({ path: path.join(out, picture) });
  }
  await browser.close();
})();
