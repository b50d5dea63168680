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
test('a playable issue in play/ is kept and linked when the site is made again', () => {
  fs.mkdirSync(path.join(site, 'play'));
  fs.writeFileSync(path.join(site, 'play', 'index.html'), '<!DOCTYPE html><title>play</title>');
  h.run(h.magtool, ['site', h.issue, '-o', site]);
  if (!/href="play\/index.html"/.test(fs.readFileSync(path.join(site, 'index.html'), 'utf8'))) {
    throw new Error('no link to play/index.html');
  }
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
