// What the web benches (web_figures.js, web_vs_emulator.js) read in /proc:
// the CPU ticks of every chromium process this node process started, by the
// kind of process, and the share of a core they used over an interval.
'use strict';
const fs = require('node:fs');

const hz = 100;  // USER_HZ, the unit of /proc's CPU times

function stat(pid, task) {
  const s = fs.readFileSync(task ? `/proc/${pid}/task/${task}/stat` : `/proc/${pid}/stat`, 'utf8');
  const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
}

// CPU ticks of every descendant of this process, by the kind of chromium
// process (its --type: the browser itself, renderer, gpu-process, the audio
// service, ...); the driver's own ticks are left out.
function chromiumTicks() {
  const all = new Map();
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try { all.set(Number(e), stat(e)); } catch (x) { /* gone meanwhile */ }
  }
  const kinds = {};
  for (const [pid, s] of all) {
    let p = s.ppid;
    while (p > 1 && p !== process.pid) p = all.has(p) ? all.get(p).ppid : 0;
    if (p !== process.pid) continue;
    let kind = 'browser';
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([\w-]+)/.exec(cmd), sub = /--utility-sub-type=([\w.]+)/.exec(cmd);
      if (type) kind = type[1] + (sub ? ' ' + sub[1].split('.').pop() : '');
    } catch (x) { continue; }
    kinds[kind] = (kinds[kind] || 0) + s.ticks;
  }
  return kinds;
}
const sum = kinds => Object.values(kinds).reduce((a, b) => a + b, 0);
const sleep = ms => new Promise(r => setTimeout(r, ms));

// Percent of one core each of the counters (a function giving ticks, or
// ticks by kind) used over the next SECONDS.
async function measure(counters, seconds) {
  const t0 = counters.map(c => c()), r0 = Date.now();
  await sleep(seconds * 1000);
  const t1 = counters.map(c => c()), wall = (Date.now() - r0) / 1000;
  return t1.map((t, i) => {
    if (typeof t === 'number') return 100 * (t - t0[i]) / hz / wall;
    const out = {};
    for (const k in t) out[k] = 100 * (t[k] - (t0[i][k] || 0)) / hz / wall;
    return out;
  });
}

const pct = v => v.toFixed(2).padStart(6) + ' %';
// The kinds of process that used at least 0.05 % of a core, the busiest first.
const kinds = k => Object.entries(k).filter(e => e[1] >= 0.05).sort((a, b) => b[1] - a[1])
  .map(([n, v]) => `${n} ${v.toFixed(2)}`).join(', ');

module.exports = { stat, chromiumTicks, sum, sleep, measure, pct, kinds };
