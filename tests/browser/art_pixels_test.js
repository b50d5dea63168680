// The art of an article page, as chromium draws it in the VGA web font, is
// magtool render's PNG of the same article pixel for pixel: at device pixel
// ratio 1, at 2 (each pixel 2x2), with iCE colours; and at 1.25 and 1.5 a
// piece filled with blocks shows no seam between rows or columns.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const h = require('../web/harness');

const shared = h.suite({ page: false });
const work = h.tempDir();
const site = path.join(work, 'site');
h.run(h.magtool, ['site', h.issue, '-o', site]);

// Every colour pair in full blocks, in bands across and down, so a gap
// between cells shows the background through.
function blocks() {
  let out = '';
  for (let y = 0; y < 25; ++y) {
    for (let x = 0; x < 80; ++x) {
      const fg = (Math.floor(x / 3) + Math.floor(y / 2)) % 8;
      out += `\x1b[0;${fg < 4 ? 1 : 0};${30 + fg};${40 + (fg + 3) % 8}m\xdb`;
    }
  }
  return Buffer.from(out, 'latin1');
}

// The pieces: the issue's own, through its site's pages, and loose ones
// through render --html.
const issuePieces = [];
for (const line of fs.readFileSync(path.join(site, 'index.html'), 'utf8').matchAll(/href="([a-z0-9_-]+)-(ans|txt)\.html"/g)) {
  const [, stem, kind] = line;
  const file = path.join(h.articles, `${stem.toUpperCase()}.${kind.toUpperCase()}`);
  if (kind === 'ans' || issuePieces.every((p) => p.kind !== 'txt')) {
    issuePieces.push({ name: path.basename(file), file, page: path.join(site, `${stem}-${kind}.html`), kind });
  }
}
const corpus = path.join(h.corpus, 'ansi');
const corpusNames = ['tf_bbs_cv.ans', 'tf_artwork_bsktball.ans', 'tf_bbs_acidvoid.ans'];
const blockFile = path.join(work, 'BLOCKS.ANS');
fs.writeFileSync(blockFile, blocks());

function loose(file, ice) {
  const stem = path.join(work, path.basename(file) + (ice ? '.ice' : ''));
  const extra = ice ? ['--ice'] : [];
  h.run(h.magtool, ['render', file, '--html', '-o', stem + '.html', ...extra]);
  return stem + '.html';
}
function png(file, ice) {
  const out = path.join(work, path.basename(file) + (ice ? '.ice' : '') + '.png');
  h.run(h.magtool, ['render', file, '-o', out, ...(ice ? ['--ice'] : [])]);
  return out;
}

// A window of 1000 CSS pixels, too narrow for the art at the next whole scale.
const contexts = {};
async function pageAt(ratio, width = 1000) {
  const key = `${ratio} ${width}`;
  if (!contexts[key]) {
    // Reduced motion: blink stands still in its shown phase, as in the PNG.
    const ctx = await shared.browser.newContext({ deviceScaleFactor: ratio, reducedMotion: 'reduce',
                                                  viewport: { width, height: 900 } });
    contexts[key] = await ctx.newPage();
  }
  return contexts[key];
}
// The art's screenshot is the PNG scaled n times (a pixel wider or taller
// from rounding its box).
async function compare(html, want, ratio, n, width) {
  const page = await pageAt(ratio, width);
  await h.openFile(page, html);
  const shot = h.readPng(await page.locator('pre.art').screenshot());
  const picture = h.readPng(fs.readFileSync(want));
  const diff = h.pictureDifference(shot, picture, picture.width * n, picture.height * n, 1);
  if (diff) throw new Error(diff);
}

const pieces = issuePieces.map((p) => ({ ...p, html: p.page }));
if (fs.existsSync(corpus)) {
  for (const n of corpusNames) pieces.push({ name: n, file: path.join(corpus, n), html: loose(path.join(corpus, n), false) });
} else {
  test(`the corpus's three pieces`, { skip: `${corpus} is not there` }, () => {});
}
for (const p of pieces) {
  const want = png(p.file, false);
  for (const ratio of [1, 2]) {
    test(`${p.name} at ratio ${ratio} is the PNG${ratio > 1 ? ' scaled 2x2' : ''}`, () => compare(p.html, want, ratio, ratio));
  }
}
for (const p of [pieces.find((x) => x.kind === 'ans'), ...pieces.filter((x) => !x.kind)]) {
  if (!p) continue;
  test(`${p.name} with --ice at ratio 1 is the --ice PNG`, () => compare(loose(p.file, true), png(p.file, true), 1, 1));
}
const blockHtml = loose(blockFile, false), blockPng = png(blockFile, false);
for (const [ratio, n] of [[1.25, 1], [1.5, 2]]) {
  test(`blocks at ratio ${ratio}: no seam, each font pixel ${n}x${n} device pixels`, () => compare(blockHtml, blockPng, ratio, n));
}

test('a window wide enough for twice the art at ratio 1 draws it 2x2', () =>
  compare(pieces[1].html, png(pieces[1].file, false), 1, 2, 1600));

// Blink: running by default, stopped by the control and by reduced motion.
test('blink runs at the VGA rate, stops with its control and under reduced motion', async () => {
  const blinking = pieces.find((x) => x.name === 'tf_artwork_bsktball.ans') || { html: loose(blockFile, false) };
  const html = blinking.name ? blinking.html : (() => {
    fs.writeFileSync(path.join(work, 'BLINK.ANS'), Buffer.from('\x1b[5;31mblink\x1b[0m', 'latin1'));
    return loose(path.join(work, 'BLINK.ANS'), false);
  })();
  const ctx = await shared.browser.newContext();
  const page = await ctx.newPage();
  await h.openFile(page, html);
  const anim = () => page.evaluate(() => {
    const k = document.querySelector('.k');
    const s = getComputedStyle(k);
    return `${s.animationName} ${s.animationDuration}`;
  });
  const running = await anim();
  if (running !== 'qmz-blink 0.45658s') throw new Error(`blinking cells: ${running}`);
  await page.click('label[for=still]');
  if (!(await anim()).startsWith('none')) throw new Error('the control left blink running');
  await ctx.close();
  const still = await shared.browser.newContext({ reducedMotion: 'reduce' });
  const p2 = await still.newPage();
  await h.openFile(p2, html);
  const s2 = await p2.evaluate(() => getComputedStyle(document.querySelector('.k')).animationName);
  await still.close();
  if (s2 !== 'none') throw new Error('reduced motion left blink running');
});
