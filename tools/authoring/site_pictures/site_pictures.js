// The README's pictures of the site, as Debian's chromium shows it:
//   node tools/authoring/site_pictures/site_pictures.js build/default/site docs
// (the site as the build writes it; run scripts/ensure-node-modules.sh first).
'use strict';
const path = require('path');
const b = require('../../../tests/browser/browser');

const [site, out] = process.argv.slice(2);
if (!site || !out) throw new Error('usage: node tools/authoring/site_pictures/site_pictures.js SITE_DIR OUT_DIR');

(async () => {
  const browser = await b.launch();
  const page = await (await browser.newContext({ viewport: { width: 800, height: 720 } })).newPage();
  for (const [file, picture] of [['index.html', 'site-index.png'], ['landscap-ans.html', 'site-article.png']]) {
    await b.open(page, path.resolve(site, file));
    await page.screenshot({ path: path.join(out, picture) });
  }
  await browser.close();
})();
