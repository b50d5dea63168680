// The issue's site as a reader and a checker meet it: axe-core finds no
// serious or critical problem on the index and an article page; every page
// has a language, a title and a heading, no script and nothing from another
// host; Debian's tidy finds no error; every link resolves inside the folder,
// the playable issue's too once its page sits in play/.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test } = require('node:test');
const h = require('../web/harness');

const shared = h.suite({ page: false });
const work = h.tempDir();
const site = path.join(work, 'site');
h.run(h.magtool, ['site', h.issue, '-o', site]);
const pages = fs.readdirSync(site).filter((f) => f.endsWith('.html'));

// Every href, src and CSS url() of a file, with the file it was found in.
function links(file) {
  const text = fs.readFileSync(file, 'utf8');
  const found = [...text.matchAll(/(?:href|src)="([^"]*)"/g)].map((m) => m[1]);
  if (file.endsWith('.css')) found.push(...[...text.matchAll(/url\("([^"]*)"\)/g)].map((m) => m[1]));
  return found;
}
function brokenLinks(folder) {
  const broken = [];
  const files = fs.readdirSync(folder).filter((f) => /\.(html|css)$/.test(f));
  for (const f of files) {
    for (const link of links(path.join(folder, f))) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(link) || link.startsWith('/') || link.startsWith('//')) {
        broken.push(`${f}: ${link} leaves the folder`);
        continue;
      }
      const target = path.resolve(folder, decodeURIComponent(link.split('#')[0]));
      if (!target.startsWith(folder + path.sep) || !fs.existsSync(target)) broken.push(`${f}: ${link}`);
    }
  }
  return broken;
}

test(`${pages.length} pages: a language, a title, one h1, no script`, () => {
  if (pages.length !== 23) throw new Error(`${pages.length} pages, expected the index and 22 articles`);
  for (const f of pages) {
    const t = fs.readFileSync(path.join(site, f), 'utf8');
    if (!/<html lang="en">/.test(t)) throw new Error(`${f}: no lang`);
    if (!/<title>[^<]+<\/title>/.test(t)) throw new Error(`${f}: no title`);
    if ((t.match(/<h1>/g) || []).length !== 1) throw new Error(`${f}: not one h1`);
    if (/<script|javascript:|\son[a-z]+=/i.test(t)) throw new Error(`${f}: a script`);
  }
});
test('tidy finds no error in any page', () => {
  for (const f of pages) {
    const r = spawnSync('tidy', ['-q', '-e', '-utf8', path.join(site, f)], { encoding: 'utf8' });
    if (r.error) throw new Error(`tidy: ${r.error.message} (scripts/ensure-packages.sh installs it)`);
    if (r.status >= 2 || /Error:/.test(r.stderr)) throw new Error(`${f}: ${r.stderr.trim()}`);
  }
});
test('every link resolves inside the folder', () => {
  const broken = brokenLinks(site);
  if (broken.length) throw new Error(broken.join(', '));
});
test('a playable issue in play/ is kept and linked when the site is made again, without the showcase', () => {
  fs.mkdirSync(path.join(site, 'play'));
  fs.writeFileSync(path.join(site, 'play', 'index.html'), '<!DOCTYPE html><title>play</title>');
  fs.writeFileSync(path.join(site, 'play', 'quagmz.js'), '// the issue');
  fs.writeFileSync(path.join(site, 'play', 'showcase.js'), '// the showcase');
  h.run(h.magtool, ['site', h.issue, '-o', site]);
  if (!/href="play\/index.html"/.test(fs.readFileSync(path.join(site, 'index.html'), 'utf8'))) {
    throw new Error('no link to play/index.html');
  }
  if (fs.existsSync(path.join(site, 'play', 'showcase.js'))) throw new Error('play/ still holds the showcase');
  if (!fs.existsSync(path.join(site, 'play', 'quagmz.js'))) throw new Error('play/ lost the issue');
  const broken = brokenLinks(site);
  if (broken.length) throw new Error(broken.join(', '));
});

let sharedPage = null;
const articlePage = async () => sharedPage || (sharedPage = await (await shared.browser.newContext()).newPage());
const axe = require.resolve('axe-core/axe.min.js');
const article = pages.find((f) => f.endsWith('-ans.html'));
for (const f of ['index.html', article, pages.find((x) => x.endsWith('-txt.html'))]) {
  test(`axe-core: no serious or critical violation on ${f}`, async () => {
    const page = await articlePage();
    await h.openFile(page, path.join(site, f));
    await page.addScriptTag({ path: axe });
    // Every rule over the whole page, but colour contrast not inside the art:
    // a picture's own colours are its content (contrast rules exempt text
    // that is part of a picture), and the art is a labelled image.
    const found = await page.evaluate(async () => {
      const all = await axe.run(document, { rules: { 'color-contrast': { enabled: false } } });
      const contrast = await axe.run({ include: [document], exclude: [['.frame[role=img]']] },
                                     { runOnly: ['color-contrast'] });
      return [...all.violations, ...contrast.violations]
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.html.slice(0, 60)).join(', ')}`);
    });
    if (found.length) throw new Error(found.join('; '));
  });
}
test('the art is one labelled image to a screen reader, its text hidden', async (t) => {
  const page = await articlePage();
  await h.openFile(page, path.join(site, article));
  const got = await page.evaluate(() => {
    const f = document.querySelector('.frame');
    return [f.getAttribute('role'), f.getAttribute('aria-label'),
            f.querySelector('pre').getAttribute('aria-hidden')];
  });
  if (got[0] !== 'img' || !got[1] || got[2] !== 'true') throw new Error(JSON.stringify(got));
  t.diagnostic(got[1]);
});

// Served as a host would serve it: no page logs an error (a missing favicon
// is one), on a desktop and on a phone.
for (const screen of [{ viewport: { width: 1280, height: 800 }, dpr: 1 },
                      { viewport: { width: 390, height: 844 }, dpr: 3, touch: true, mobile: true }]) {
  test(`no console error on any page at ${screen.viewport.width}x${screen.viewport.height}`, async () => {
    const server = await h.serve(site);
    const page = await h.openPage(shared.browser, server.origin, screen);
    for (const f of pages) {
      await page.goto(`${server.origin}/${f}`);
      await page.evaluate(() => document.fonts.ready);
    }
    const favicon = server.requests.filter((r) => r === '/favicon.png').length;
    page.checkClean();
    await page.context().close();
    await server.close();
    if (!favicon) throw new Error('no page asked for its favicon');
  });
}

// On a phone (390 CSS pixels at ratio 3): a text article's lines wrap in the
// VGA font, nothing to pan sideways, the exact 80-column page a tap away; the
// art drawn at a whole number of device pixels a font pixel, inside the width.
test('on a phone nothing pans sideways: text wraps, the art is scaled sharp', async () => {
  const page = await h.openPage(shared.browser, 'file://',
                                { viewport: { width: 390, height: 844 }, dpr: 3, touch: true, mobile: true });
  const look = () => page.evaluate(() => {
    const flow = document.querySelector('.flow'), flowing = flow && getComputedStyle(flow).display !== 'none';
    const art = flowing ? flow : document.querySelector('.art');
    const frame = flowing ? flow : document.querySelector('.frame');
    const scale = Number(getComputedStyle(document.documentElement).getPropertyValue('--scale'));
    return { scroll: document.documentElement.scrollWidth, width: innerWidth, frame: frame.getBoundingClientRect().width,
             font: getComputedStyle(art).fontFamily, wrap: getComputedStyle(art).whiteSpace, scale,
             transform: getComputedStyle(art).transform };
  });
  await h.openFile(page, path.join(site, 'editor-txt.html'));
  const text = await look();
  if (text.scroll > text.width || text.frame > text.width || text.wrap !== 'pre-wrap' || !/qmz-vga9/.test(text.font)) {
    throw new Error('text: ' + JSON.stringify(text));
  }
  // The same words as the plain text, the paragraphs' lines joined.
  const words = (t) => t.split(/\s+/).filter(Boolean).join(' ');
  const flowed = await page.locator('.flow').textContent();
  if (words(flowed) !== words(fs.readFileSync(path.join(site, 'editor-txt.txt'), 'utf8'))) {
    throw new Error('the flowed text is not the article\'s');
  }
  if (flowed.split('\n').length >= fs.readFileSync(path.join(site, 'editor-txt.txt'), 'utf8').split('\n').length) {
    throw new Error('no lines joined');
  }
  await page.locator('label[for=exact]').tap();
  const exact = await look();
  // The 80 columns as the art is drawn: 720 font pixels through the scale.
  if (exact.wrap !== 'pre' || Math.abs(exact.frame - 720 * exact.scale) > 0.5) throw new Error('exact: ' + JSON.stringify(exact));
  await h.openFile(page, path.join(site, 'landscap-ans.html'));
  const art = await look();
  const devicePerFontPixel = art.scale * 3;
  if (art.scroll > art.width || Math.abs(devicePerFontPixel - Math.round(devicePerFontPixel)) > 1e-6 ||
      Math.round(devicePerFontPixel) < 1) {
    throw new Error('art: ' + JSON.stringify(art));
  }
  page.checkClean();
  await page.context().close();
});
