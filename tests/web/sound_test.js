// The speaker through the page's AudioWorklet: the showcase's tune as the
// worklet gave it out is the headless WAV through the window's filter,
// sample for sample over stretches (a busy page may drop or pad between);
// a silent program's page sends nothing after a second and lets the audio
// device go.
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const h = require('./harness');

const showcase = process.env.QUAGMZ_SHOWCASE_BIN || path.join(__dirname, '../../build/default/host/intro_showcase');
const shared = h.suite();

// The window's speaker filter at volume 50: a one-pole low-pass at 8 kHz.
function filtered(samples) {
  const a = 1 - Math.exp(-2 * Math.PI * 8000 / 48000);
  const out = new Int16Array(samples.length);
  let state = 0;
  for (let i = 0; i < samples.length; ++i) {
    state += a * (samples[i] - state);
    const r = Math.sign(state) * Math.round(Math.abs(state));  // lround: halves away from zero
    out[i] = Math.max(-32768, Math.min(32767, r));
  }
  return out;
}

function wavSamples(file) {
  const data = fs.readFileSync(file);
  let at = 12;
  while (data.toString('latin1', at, at + 4) !== 'data') at += 8 + data.readUInt32LE(at + 4);
  const n = data.readUInt32LE(at + 4) / 2;
  const out = new Int16Array(n);
  for (let i = 0; i < n; ++i) out[i] = data.readInt16LE(at + 8 + 2 * i);
  return out;
}

test('the worklet plays the showcase\'s tune as the headless WAV filtered', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qmz-web-'));
  const wav = path.join(dir, 'showcase.wav');
  execFileSync(showcase, ['--display', 'headless', '--keys', 'wait:30000 space', '--wav', wav]);
  const want = filtered(wavSamples(wav));
  fs.rmSync(dir, { recursive: true });

  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '?program=showcase&echo-sound');
  // The fade, the picture, then a few seconds of the tune.
  await page.waitForFunction(() => window.quagmz.emulatedMs > 12000, null, { timeout: 40000 });
  const blocks = await page.evaluate(() => window.quagmz.sound.map(b => Array.from(b)));
  const got = Int16Array.from(blocks.flat(), v => Math.round(v * 32768));
  let g0 = 0;
  while (g0 < got.length && Math.abs(got[g0]) <= 2000) ++g0;
  assert.ok(g0 + 4 * 48000 < got.length, 'the worklet played less than four seconds of the tune');
  // Stretches of a tenth of a second, one a second, each found in the WAV.
  const kStretch = 4800;
  const found = from => {
    if (from + kStretch > got.length) return false;
    for (let at = 0; at + kStretch <= want.length; ++at) {
      let i = 0;
      while (i < kStretch && Math.abs(got[from + i] - want[at + i]) <= 2) ++i;
      if (i === kStretch) return true;
    }
    return false;
  };
  let matched = 0;
  for (let second = 0; second < 4; ++second) {
    let ok = false;
    for (let k = 0; k < 10 && !ok; ++k) ok = found(g0 + 1200 + second * 48000 + k * kStretch);
    if (ok) ++matched;
  }
  assert.ok(matched >= 3, `${matched} of four seconds of the tune`);
  page.checkClean();
});

test('a silent program sends no sound, and the page lets its audio device go', async () => {
  // The reader, started at an article: its speaker is never on.
  const page = await h.openPage(shared.browser, shared.server.origin);
  await h.start(page, shared.server.origin, '#CODERS.TXT');
  await page.waitForFunction(() => /Plasmoid/.test(window.quagmz.screen(0)), null, { timeout: 30000 });
  // A second of silence at the start, then nothing: the device is suspended.
  await page.waitForFunction(() => window.quagmz.audioState() === 'suspended', null, { timeout: 20000 });
  const before = await page.evaluate(() => [window.quagmz.soundMessages, window.quagmz.emulatedMs]);
  assert.ok(before[0] > 0, 'no sound was sent at all');
  await page.waitForFunction(ms => window.quagmz.emulatedMs > ms + 1000, before[1], { timeout: 30000 });
  assert.strictEqual(await page.evaluate(() => window.quagmz.soundMessages), before[0]);
  assert.strictEqual(await page.evaluate(() => window.quagmz.audioState()), 'suspended');
  page.checkClean();
  await page.context().close();
});
