// Debian's chromium through playwright-core (never a downloaded browser), for
// everything here that drives a browser: the tests, the benches and the
// scripts that take the README's pictures.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const kChromium = '/usr/bin/chromium';
const kSource = path.resolve(__dirname, '..');

// Headless unless told otherwise (a bench under an X server shows it in a
// window). Autoplay is allowed so that a page's sound starts without a click.
async function launch({ headless = true } = {}) {
  if (!fs.existsSync(kChromium)) {
    throw new Error(`${kChromium} is missing: scripts/ensure-packages.sh installs Debian's chromium`);
  }
  // playwright-core as scripts/ensure-node-modules.sh installs it in the tree.
  const { chromium } = require(path.join(kSource, 'node_modules/playwright-core'));
  return chromium.launch({
    executablePath: kChromium, headless,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
  });
}

module.exports = { launch };
