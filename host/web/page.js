// The page's half of the web host (web_host.cpp has the other): the title
// card, the canvas, keys, sound, the page's clock and its events. The program
// runs in quagmz.js; while it waits, its call stack is suspended and one of
// the promises here resumes it.
'use strict';

// emscripten's module object: quagmz.js finds it here and adds itself to it.
var Module = {};

// The speaker's samples, queued between the program and the audio device:
// held near 50 ms (the window holds its device's near 75 ms), so the sound
// stays in step with the picture; dry, it leads with silence again. The same code
// runs in the AudioWorklet and, where there is none, in the page itself.
function speakerQueueSource() {
  class SpeakerQueue {
    constructor(target, ceiling) {
      this.target = target;
      this.ceiling = ceiling;
      this.chunks = [];
      this.offset = 0;  // into chunks[0]
      this.queued = 0;
      this.priming = true;
    }
    push(samples) {
      this.chunks.push(samples);
      this.queued += samples.length;
      // Behind (a slow page): the oldest go, back to the aim.
      while (this.queued > this.ceiling) {
        const first = this.chunks[0], left = first.length - this.offset;
        const drop = Math.min(left, this.queued - this.target);
        this.offset += drop;
        this.queued -= drop;
        if (this.offset === first.length) { this.chunks.shift(); this.offset = 0; }
      }
    }
    pull(out) {
      if (this.priming && this.queued < this.target) { out.fill(0); return; }
      this.priming = false;
      let i = 0;
      while (i < out.length && this.chunks.length) {
        const first = this.chunks[0];
        const n = Math.min(out.length - i, first.length - this.offset);
        out.set(first.subarray(this.offset, this.offset + n), i);
        i += n;
        this.offset += n;
        this.queued -= n;
        if (this.offset === first.length) { this.chunks.shift(); this.offset = 0; }
      }
      if (i < out.length) { out.fill(0, i); this.priming = true; }
    }
  }
  if (typeof registerProcessor === 'function') {
    registerProcessor('qmz-speaker', class extends AudioWorkletProcessor {
      constructor(options) {
        super();
        const o = options.processorOptions;
        this.queue = new SpeakerQueue(o.target, o.ceiling);
        this.echo = o.echo;
        this.port.onmessage = e => {
          if (e.data === 'clear') this.queue = new SpeakerQueue(o.target, o.ceiling);
          else this.queue.push(e.data);
        };
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        this.queue.pull(out);
        if (this.echo) this.port.postMessage(out.slice());
        return true;
      }
    });
  }
  return SpeakerQueue;
}

(() => {
  const kSampleRate = 48000;
  const kQueueTarget = kSampleRate / 20, kQueueCeiling = kSampleRate * 3 / 20;
  const $ = id => document.getElementById(id);

  // ---- The page's address ----
  // Every field of the address is read here and nowhere else. A field that
  // does not parse (a malformed escape, a bad key script) is a short notice
  // and is left out: the page starts as it would without it. checkOption, the
  // program's own option parser once it is loaded, judges ?keys= and ?until=.
  const kMaxOptionBytes = 4000;
  // A value as a notice quotes it: control characters escaped, and short.
  function quoted(text, most = 40) {
    const t = String(text).replace(/[\x00-\x1f\x7f-\x9f]/g, c => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
    return '"' + (t.length > most ? t.slice(0, most) + '…' : t) + '"';
  }
  function readAddress(href, checkOption) {
    const address = { program: 'quagmz', keys: null, until: null, blink: true, autostart: false,
                      echoSound: false, article: '', fragment: '', notes: [] };
    const notes = address.notes;
    let url;
    try {
      url = new URL(href);
    } catch (e) {
      notes.push('the page\'s address does not parse: the issue starts from the beginning');
      return address;
    }
    // URLSearchParams never throws: a malformed escape is kept as it stands.
    const params = url.searchParams;
    if (params.has('program')) {
      // The start-up, or the intro's showcase (?program=showcase).
      // The website keeps the page without the showcase (magtool site).
      if (params.get('program') === 'showcase' && document.body.dataset.siteTexts)
        notes.push('the showcase is not part of the issue\'s website: the issue starts');
      else if (params.get('program') === 'showcase') address.program = 'showcase';
      else notes.push(`no program ${quoted(params.get('program'))}: the issue starts`);
    }
    for (const [field, which] of [['keys', 0], ['until', 1]]) {
      if (!params.has(field)) continue;
      const value = params.get(field);
      let error = '';
      if (!value.trim()) error = 'it is empty';
      else if (new TextEncoder().encode(value).length > kMaxOptionBytes) error = 'longer than the page takes';
      else if (checkOption) error = checkOption(which, value);
      if (error) notes.push(`?${field}= left out: ${quoted(error, 100).slice(1, -1)}`);
      else address[field] = value;
    }
    if (params.has('blink')) {
      if (params.get('blink') === 'off') address.blink = false;
      else if (params.get('blink') !== 'on') notes.push(`?blink= is on or off, not ${quoted(params.get('blink'))}`);
    }
    address.autostart = params.has('autostart');
    address.echoSound = params.has('echo-sound');
    // The fragment: an article's file name (8.3, as DOS names it), escaped or not.
    address.fragment = url.hash.slice(1);
    if (address.fragment) {
      let name = null;
      try {
        name = decodeURIComponent(address.fragment);
      } catch (e) {
        notes.push(`the link #${quoted(address.fragment).slice(1, -1)} is malformed: the issue starts from the beginning`);
      }
      if (name !== null && /^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$/.test(name)) address.article = name;
      else if (name !== null) notes.push(`no article ${quoted(name)} in this issue: the issue starts from the beginning`);
    }
    return address;
  }
  // The program's option parser, through web_host.cpp.
  function checkOption(which, value) {
    Module.stringToUTF8(value, Module._qmz_option_buffer(), kMaxOptionBytes + 1);
    return Module.UTF8ToString(Module._qmz_check_option(which));
  }
  // Read once the program is loaded (the program and its notices before).
  let address = readAddress(location.href, null);
  const program = address.program;
  const area = $('area'), canvas = $('screen'), card = $('card'), notice = $('notice');
  // A canvas kept in memory (willReadFrequently): the page only puts rows of
  // pixels into it, which costs less there than uploading them to a GPU's
  // (a software one, often) at every refresh.
  const context2d = canvas.getContext('2d', { alpha: false, willReadFrequently: true });

  // Events for the program, taken by web_host.cpp.
  const kKeyDown = 1, kHidden = 2, kVisible = 3, kResized = 4;
  const events = [];
  let wake = null;
  function queue(event) {
    events.push(event);
    if (wake) wake();
  }

  // The page's clock: the timestamp of the latest animation frame, so the PC
  // runs up to each refresh of the display and no further.
  let clockMs = performance.now();

  const state = { started: false, ended: null, frame: 0, emulatedMs: 0, sound: null, firstFrameMs: null,
                  presents: 0, rowsPut: 0, soundMessages: 0 };
  // The text screen (what 0) or its attributes (1), read from the PC.
  state.screen = (what = 0) => (Module._qmz_screen ? Module.UTF8ToString(Module._qmz_screen(what)) : '');
  state.keysHeld = () => held.size;
  // What the screen shows (readView), and the address parser, for the tests.
  state.view = () => readView();
  state.readAddress = href => readAddress(href, Module._qmz_check_option ? checkOption : null);
  state.audioState = () => (audio ? audio.state : 'none');
  window.quagmz = state;  // what the page's tests read

  // A notice over the picture; with forMs, for that long (unless another
  // replaced it meanwhile).
  function showNotice(text, forMs = 0) {
    notice.textContent = text;
    notice.style.display = text ? 'block' : 'none';
    if (forMs) setTimeout(() => { if (notice.textContent === text) showNotice(''); }, forMs);
  }

  // ---- Sound ----
  let audio = null, gain = null, speaker = null, fallbackQueue = null;
  const muteBox = $('mute'), volumeSlider = $('volume');
  muteBox.checked = localStorage.getItem('qmz.muted') === '1';
  const savedVolume = localStorage.getItem('qmz.volume');
  if (savedVolume !== null) volumeSlider.value = savedVolume;
  function setGain() {
    // 50 is the speaker as the WAV has it, 100 twice as loud, as the window does.
    if (gain) gain.gain.value = muteBox.checked ? 0 : volumeSlider.value / 50;
    localStorage.setItem('qmz.muted', muteBox.checked ? '1' : '0');
    localStorage.setItem('qmz.volume', String(volumeSlider.value));
  }
  muteBox.addEventListener('change', setGain);
  volumeSlider.addEventListener('input', setGain);

  async function startAudio() {
    try {
      audio = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
    } catch (e) {
      showNotice('no sound: ' + e.message);
      return;
    }
    gain = audio.createGain();
    gain.connect(audio.destination);
    setGain();
    const echo = address.echoSound;
    if (echo) state.sound = [];
    if (audio.audioWorklet) {
      const source = speakerQueueSource.toString() + '\nspeakerQueueSource();\n';
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      try {
        await audio.audioWorklet.addModule(url);
        speaker = new AudioWorkletNode(audio, 'qmz-speaker', {
          numberOfInputs: 0, outputChannelCount: [1],
          processorOptions: { target: kQueueTarget, ceiling: kQueueCeiling, echo },
        });
        if (echo) speaker.port.onmessage = e => state.sound.push(e.data);
        speaker.connect(gain);
        return;
      } catch (e) {
        speaker = null;  // on to the fallback
      } finally {
        URL.revokeObjectURL(url);
      }
    }
    // No AudioWorklet (an insecure origin): the same queue on the page.
    const SpeakerQueue = speakerQueueSource();
    fallbackQueue = new SpeakerQueue(kQueueTarget, kQueueCeiling);
    const node = audio.createScriptProcessor(1024, 0, 1);
    node.onaudioprocess = e => {
      const out = e.outputBuffer.getChannelData(0);
      fallbackQueue.pull(out);
      if (echo) state.sound.push(out.slice());
    };
    node.connect(gain);
  }
  // A PC waiting for a key gives no samples: the audio device is let go
  // after a second of none, so an idle page costs nothing, and taken again
  // with the next samples.
  let lastSoundMs = 0, idleAudio = false;
  setInterval(() => {
    if (audio && audio.state === 'running' && performance.now() - lastSoundMs > 1000) {
      idleAudio = true;
      audio.suspend().catch(() => {});
    }
  }, 500);
  // Browsers start sound only after a gesture, and a phone's lock screen or
  // a call may stop it: every gesture starts it again.
  function resumeAudio() {
    if (audio && audio.state !== 'running' && !document.hidden) audio.resume().catch(() => {});
  }
  for (const type of ['pointerdown', 'keydown', 'touchend'])
    document.addEventListener(type, resumeAudio, true);

  // ---- Picture ----
  function dpr() { return window.devicePixelRatio || 1; }
  // The room for the picture in device pixels, measured again after a
  // change of layout only (measuring costs a layout when anything changed).
  let areaSize = null;
  function resized() {
    areaSize = null;
    queue({ type: kResized });
  }
  function watchPixelRatio() {
    // A change of zoom or of screen changes the ratio: the picture is laid out anew.
    const m = matchMedia(`(resolution: ${dpr()}dppx)`);
    m.addEventListener('change', () => { resized(); watchPixelRatio(); }, { once: true });
  }
  watchPixelRatio();
  window.addEventListener('resize', resized);
  // The canvas's place in CSS pixels, set only when it changes, and the
  // picture's pixels as image data, made again only when they move (a new
  // picture size, or the program's memory grown).
  let placed = '', image = null;
  // Runs of changed rows closer than this are put in one call.
  const kSpanGap = 8;

  // ---- Keys ----
  const held = new Set();
  // The page's controls keep only the keys they need, and only while they
  // have the focus; every other key is the PC's wherever the focus is. Used
  // with the pointer, a control hands the focus back to the PC at once (see
  // giveBack), so a focused one was reached with Tab or is being dragged.
  function controlKeeps(e) {
    const t = e.target;
    if (t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return true;
    if (!(t instanceof HTMLInputElement || t instanceof HTMLButtonElement || t instanceof HTMLAnchorElement)) return false;
    if (e.code === 'Tab') {
      usedByPointer = null;
      return true;  // from control to control
    }
    // Clicked a moment ago (the focus on its way back): the key is the PC's.
    if (t === usedByPointer && !dragging) return false;
    if (t.type === 'range') return /^(Arrow|Page)|^(Home|End)$/.test(e.code);
    if (t.type === 'checkbox') return e.code === 'Space';
    return e.code === 'Enter' || e.code === 'NumpadEnter' || e.code === 'Space';  // a button or a link
  }
  function releaseAll() { held.clear(); }
  function beforeUnload(e) {
    // Ctrl held: a Ctrl+W meant for the PC would close the page.
    if (held.has('ControlLeft') || held.has('ControlRight')) { e.preventDefault(); e.returnValue = ''; }
  }
  window.addEventListener('beforeunload', beforeUnload);
  document.addEventListener('keydown', e => {
    if (controlKeeps(e)) return;
    held.add(e.code);
    if (!state.started) {
      if (!e.ctrlKey && !e.altKey && !e.metaKey && !/^(F\d+|Shift|Control|Alt|Meta)/.test(e.code)) {
        e.preventDefault();
        requestStart();
      }
      return;
    }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.metaKey) return;
    // Ctrl+C copies a selection; without one it is the PC's Ctrl-Break.
    if (e.ctrlKey && e.code === 'KeyC' && String(window.getSelection())) return;
    if (e.code === 'F11' || e.code === 'F12') return;  // the browser's own
    e.preventDefault();  // arrows, Space, PgUp, PgDn, Home, End, Tab: never the page's
    // The reader is the user's now, wherever a link or back and forward were taking it.
    linkPending = popPending = false;
    queue({ type: kKeyDown, code: e.code, key: e.key,
            mods: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) });
  }, true);
  document.addEventListener('keyup', e => { held.delete(e.code); });
  // Nothing stays held when the page loses the keyboard (Alt-Tab).
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      releaseAll();
      if (audio) audio.suspend().catch(() => {});
      queue({ type: kHidden });
    } else {
      // The clock goes on from now: the hidden time is not caught up.
      clockMs = Math.max(clockMs, performance.now());
      resumeAudio();
      queue({ type: kVisible });
    }
  });

  // ---- Touch ----
  // On a touch screen, a row of the keys the issue needs under the picture,
  // and a swipe on the picture pages an article.
  const touchScreen = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  const touchRow = $('touch');
  touchRow.hidden = !touchScreen;
  // The layout of a phone (index.html): the keys beside the picture on its side.
  document.body.classList.toggle('touch', touchScreen);
  touchRow.addEventListener('pointerdown', e => {
    const button = e.target.closest('button');
    if (!button) return;
    e.preventDefault();  // no focus, no zoom, no click later
    if (!state.started) { requestStart(); return; }
    const code = button.dataset.code;
    linkPending = false;
    queue({ type: kKeyDown, code, key: code === 'Space' ? ' ' : code, mods: 0 });
  });
  let swipeFrom = null;
  area.addEventListener('pointerdown', e => {
    if (e.pointerType === 'touch') swipeFrom = { x: e.clientX, y: e.clientY };
  });
  area.addEventListener('pointerup', e => {
    if (e.pointerType !== 'touch' || !swipeFrom || !state.started) return;
    const dx = e.clientX - swipeFrom.x, dy = e.clientY - swipeFrom.y;
    swipeFrom = null;
    // A finger moved up a fair way: the next page; down: the one before.
    if (Math.abs(dy) < 40 || Math.abs(dy) < Math.abs(dx)) return;
    const code = dy < 0 ? 'PageDown' : 'PageUp';
    linkPending = false;
    queue({ type: kKeyDown, code, key: code, mods: 0 });
  });
  if (/iPad|iPhone|iPod/.test(navigator.userAgent) ||
      (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1))
    $('ios-note').hidden = false;

  // ---- Offline and installable (served pages only; a file has neither) ----
  if (location.protocol === 'https:' || location.protocol === 'http:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator && window.isSecureContext)
      navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // ---- Full screen ----
  function toggleFullscreen() {
    if (document.fullscreenElement) { document.exitFullscreen().catch(() => {}); return; }
    if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().then(async () => {
        // Esc for the PC where the browser allows it.
        if (navigator.keyboard && navigator.keyboard.lock) {
          try { await navigator.keyboard.lock(['Escape']); return; } catch (e) { /* told below */ }
        }
        showNotice('Esc leaves full screen', 3000);
      }).catch(toggleFullView);
    } else {
      toggleFullView();  // a phone without the Fullscreen API
    }
    area.focus();
  }
  // The page's own full view: the picture takes the room of the bar, whose
  // full-screen button stays to give it back. No window resize tells of it,
  // so the picture is laid out anew here.
  function toggleFullView() {
    document.body.classList.toggle('full-view');
    resized();
  }
  $('fullscreen').addEventListener('click', toggleFullscreen);
  // A box, a button or the slider used with the pointer hands the keyboard
  // back to the PC at once: after the click, or when the slider is let go
  // (while it is dragged, its arrows are its own).
  let pointerUse = false, dragging = false, usedByPointer = null;
  function giveBack() {
    pointerUse = dragging = false;
    area.focus({ preventScroll: true });
    // Again after the click's own work (a label's click focuses its box).
    setTimeout(() => { if (!dragging) area.focus({ preventScroll: true }); }, 0);
  }
  const controls = $('bar');
  controls.addEventListener('pointerdown', e => {
    pointerUse = true;
    dragging = e.target === volumeSlider;
    const label = e.target.closest('label');
    usedByPointer = label && label.control ? label.control : e.target;
  });
  for (const type of ['pointerup', 'pointercancel'])
    window.addEventListener(type, () => { if (dragging) giveBack(); }, true);
  controls.addEventListener('click', e => {
    if (pointerUse || e.detail > 0) giveBack();
  });

  // ---- What the screen shows: the address, the live region ----
  const links = program === 'quagmz';
  // The program's answers (asked straight, not through ccall, which takes a
  // call made while the program waits for an asynchronous one).
  function ask(name, arg) {
    let at = 0;
    if (arg !== undefined) {
      at = Module._qmz_name_buffer();
      Module.stringToUTF8(arg, at, 64);
    }
    return Module.UTF8ToString(Module['_' + name](at));
  }
  let article = '';  // the article the pager shows, by its file name
  // In the website (magtool site keeps the page in its play/ folder
  // and names the folder of the articles' plain texts here), a link to the
  // one being read: EDITOR.TXT's is editor-txt.txt, as the site names it.
  const siteTexts = document.body.dataset.siteTexts || '', textLink = $('plain-text');
  function linkText() {
    textLink.hidden = !siteTexts || !article;
    if (!textLink.hidden) textLink.href = siteTexts + article.toLowerCase().replace(/\./g, '-') + '.txt';
  }
  let followTimer = 0;
  const liveBox = $('reader-mode'), live = $('live');
  liveBox.checked = localStorage.getItem('qmz.screen-reader') === '1';
  function screenChanged() {
    // Read a quarter of a second after a change, not at every frame.
    if (!followTimer) followTimer = setTimeout(follow, 250);
  }
  // A run is on: the program answers about its screen.
  let running = false;
  function follow() {
    followTimer = 0;
    if (liveBox.checked) speak();
    if (!links || !running) return;
    const shown = ask('qmz_article_shown');
    if (shown) linkPending = false;
    if (popPending && !linkPending) {
      // Back or forward pressed while the screen was on its way somewhere:
      // it goes on to where the address says now.
      popPending = false;
      article = shown;
      linkText();
      followAddress();
      return;
    }
    // An address naming an article no longer shown (closed before it was
    // looked at) is put right too, unless a link is on its way there.
    const stale = !shown && location.hash && !linkPending;
    if (shown !== article || stale) {
      // The address follows the article being read: back and forward, and a
      // link to share.
      if (shown) {
        // A link that led here has the address already (and keeps its entry's kind).
        if (location.hash === '#' + shown) history.replaceState({ article: shown, pushed: pushedEntry() }, '', '#' + shown);
        else history.pushState({ article: shown, pushed: true }, '', '#' + shown);
        localStorage.setItem('qmz.last', shown);
      } else if (history.state && history.state.article === article && history.state.pushed) {
        // Closed: back to the menu's own entry, so forward opens it again.
        leaving = true;
        history.back();
      } else {
        history.replaceState(null, '', location.pathname + location.search);
      }
      article = shown;
      linkText();
    }
  }
  function pushedEntry() { return !!(history.state && history.state.pushed); }

  // Back and forward: the screen goes where the address says, by the keys
  // that reach that article (or the menu) from where the reader is, as a link
  // does; where the screen cannot go (no menu or article on it: the intro,
  // the prompt), the address goes back to what the screen shows.
  let leaving = false, linkPending = false, popPending = false;
  function followAddress() {
    if (!links || !running) return;
    if (linkPending) { popPending = true; return; }  // again once the screen is there
    const name = readAddress(location.href, null).article;
    const keys = ask('qmz_keys_from_here', name);
    if (keys === '-') {
      if (name && !ask('qmz_keys_to', name)) showNotice(`no article ${quoted(name)} in this issue`, 4000);
      const shown = ask('qmz_article_shown');
      history.replaceState(shown ? { article: shown, pushed: pushedEntry() } : null, '',
                           shown ? '#' + shown : location.pathname + location.search);
      return;
    }
    if (!keys) return;  // the screen is there already
    linkPending = name !== '';
    type(keys.split(' '));
  }
  window.addEventListener('popstate', () => {
    if (leaving) { leaving = false; return; }
    followAddress();
  });
  function type(codes) {
    for (const code of codes) queue({ type: kKeyDown, code, key: code, mods: 0 });
  }

  // ---- The screen-reader mode and the copy button: what a person sees ----
  // What the program says the screen shows: text or graphics, the program
  // running, and in the intro the scroll text its band has taken so far.
  function readView() {
    if (!Module._qmz_view) return { graphics: false, program: '', scroll: '' };
    const [kind = '', name = '', ...rest] = Module.UTF8ToString(Module._qmz_view()).split('\n');
    return { graphics: kind === 'graphics', program: name, scroll: rest.join('\n') };
  }
  // Where the reader is: an article (its title, author and file name) or a
  // menu's highlighted entry; null on any other screen.
  function readPlace() {
    if (!links || !running) return null;
    const [kind, ...fields] = ask('qmz_reader_place').split('\n');
    if (kind === 'menu') return { kind, label: fields[0] };
    if (kind === 'article') return { kind, title: fields[0], author: fields[1], name: fields[2] };
    return null;
  }
  const trimLines = text => text.replace(/[ \u00a0]+$/gm, '');
  // The pager's window: rows 5 to 24 of the screen, under the frame.
  const kWindowTop = 4, kWindowRows = 20;
  function articleText(place) {
    const rows = trimLines(state.screen(0)).split('\n').slice(kWindowTop, kWindowTop + kWindowRows);
    const used = rows.filter(r => r.trim());
    const indent = used.length ? Math.min(...used.map(r => r.match(/^ */)[0].length)) : 0;
    const body = rows.map(r => r.slice(indent)).join('\n').replace(/^\n+|\n+$/g, '');
    return `${place.title}${place.author ? ', by ' + place.author : ''}\n${body}`;
  }
  // The intro is said once for what it is, then its scroll text's words as
  // they come in, some seconds' worth at a time.
  const kWordsEveryMs = 3000;
  const intro = { said: false, spoken: 0, at: 0 };
  function say(text) {
    if (live.textContent !== text) live.textContent = text;
  }
  function speak() {
    const view = readView();
    if (view.graphics) {
      if (view.program !== 'INTRO') { say('a picture'); return; }
      const now = performance.now();
      if (!intro.said) {
        Object.assign(intro, { said: true, spoken: 0, at: now });
        say('the intro: a picture with a scroll text');
        return;
      }
      if (view.scroll.length < intro.spoken) intro.spoken = 0;  // the text started again
      if (now - intro.at < kWordsEveryMs) return;
      // Whole words: up to the last space taken.
      const fresh = view.scroll.slice(intro.spoken), end = fresh.lastIndexOf(' ');
      if (end <= 0) return;
      intro.spoken += end;
      intro.at = now;
      const words = fresh.slice(0, end).replace(/\s+/g, ' ').trim();
      if (words) say(words);
      return;
    }
    intro.said = false;
    const place = readPlace();
    if (place && place.kind === 'menu') say(`menu: ${place.label.trim()}`);
    else if (place) say(articleText(place));
    else say(trimLines(state.screen(0)));
  }
  liveBox.addEventListener('change', () => {
    localStorage.setItem('qmz.screen-reader', liveBox.checked ? '1' : '0');
    live.hidden = !liveBox.checked;
    live.textContent = '';
    intro.said = false;
    if (liveBox.checked) speak();
  });
  live.hidden = !liveBox.checked;
  // The band shows 40 characters (320 pixels of 8): the last it took.
  const kBandCharacters = 40;
  async function copyScreen() {
    const view = readView();
    let text = trimLines(state.screen(0)), told = 'the screen is copied';
    if (view.graphics) {
      text = view.program === 'INTRO' ? view.scroll.slice(-kBandCharacters).replace(/\s+/g, ' ').trim() : '';
      told = 'the scroll text shown is copied';
      if (!text) {
        showNotice('nothing copied: the picture shows no text', 1500);
        return;
      }
    }
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      // Without the clipboard API (an insecure origin): through a selection.
      const area = document.createElement('textarea');
      area.value = text;
      document.body.appendChild(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    showNotice(told, 1500);
  }
  $('copy').addEventListener('click', copyScreen);

  // ---- The web host's calls ----
  Module.qmz = {
    clock: () => clockMs,
    wait(deadlineMs) {
      return new Promise(resolve => {
        let timer = 0, frameRequest = 0;
        const finish = () => {
          wake = null;
          clearTimeout(timer);
          if (frameRequest) cancelAnimationFrame(frameRequest);
          resolve();
        };
        if (events.length) { resolve(); return; }
        wake = finish;
        if (deadlineMs < 0) return;  // only an event wakes it
        const tick = ts => {
          frameRequest = 0;
          clockMs = Math.max(clockMs, ts);
          if (clockMs >= deadlineMs) finish();
          else frameRequest = requestAnimationFrame(tick);
        };
        // A long wait sleeps on a timer first: no animation frames for nothing.
        const early = deadlineMs - performance.now() - 20;
        if (early > 0) timer = setTimeout(() => { frameRequest = requestAnimationFrame(tick); }, early);
        else frameRequest = requestAnimationFrame(tick);
      });
    },
    yieldToPage: () => new Promise(resolve => setTimeout(resolve, 0)),
    takeEvent: () => events.shift(),
    area() {
      if (!areaSize) {
        const r = area.getBoundingClientRect(), d = dpr();
        areaSize = { w: Math.floor(r.width * d), h: Math.floor(r.height * d) };
      }
      return areaSize;
    },
    present(buffer, pixels, w, h, x, y, spans) {
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
      // Whole device pixels: the canvas's pixels are the screen's.
      const d = dpr(), place = [w / d, h / d, x / d, y / d].join();
      if (place !== placed) {
        placed = place;
        canvas.style.width = w / d + 'px';
        canvas.style.height = h / d + 'px';
        canvas.style.left = x / d + 'px';
        canvas.style.top = y / d + 'px';
      }
      if (!image || image.data.buffer !== buffer || image.data.byteOffset !== pixels ||
          image.width !== w || image.height !== h)
        image = new ImageData(new Uint8ClampedArray(buffer, pixels, w * h * 4), w, h);
      // Only the rows that changed: each run of them on its own, unless the
      // rows between two are few (a call of its own costs more than they).
      for (let i = 0; i < spans.length;) {
        const top = spans[i];
        let bottom = spans[i + 1];
        for (i += 2; i < spans.length && spans[i] - bottom < kSpanGap; i += 2) bottom = spans[i + 1];
        context2d.putImageData(image, 0, 0, 0, top, w, bottom - top);
        state.rowsPut += bottom - top;
      }
      ++state.presents;
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
      screenChanged();
    },
    sound(samples) {
      ++state.soundMessages;
      lastSoundMs = performance.now();
      if (idleAudio && audio && !document.hidden) {
        idleAudio = false;
        audio.resume().catch(() => {});
      }
      const f = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) f[i] = samples[i] / 32768;
      if (speaker) speaker.port.postMessage(f, [f.buffer]);
      else if (fallbackQueue) fallbackQueue.push(f);
    },
    shown(frame, emulatedMs) {
      state.frame = frame;
      state.emulatedMs = emulatedMs;
    },
    ended(status) {
      state.ended = status;
      document.body.dataset.ended = String(status);
      $('again').hidden = false;
      running = false;
    },
  };

  // ---- Start ----
  const scripted = () => address.keys !== null || address.until !== null;
  function runArguments() {
    const args = program === 'quagmz' ? ['--issue', '/issue'] : [];
    if (address.keys !== null) args.push('--keys', address.keys);
    if (address.until !== null) args.push('--until', address.until);
    if (!address.blink) args.push('--blink', 'off');
    return args;
  }
  let loaded = false, wantStart = false;
  // A link into the issue (index.html#CODERS.TXT): the reader alone, and the
  // keys that reach the article typed into it.
  function linkKeys() {
    const name = readAddress(location.href, null).article;
    if (!links || !name || scripted()) return [];
    const keys = ask('qmz_keys_to', name);
    if (!keys) {
      showNotice(`no article ${quoted(name)} in this issue: the issue starts from the beginning`, 4000);
      history.replaceState(null, '', location.pathname + location.search);
      return [];
    }
    return keys.split(' ');
  }
  // The run starts at the gesture that starts it (startMs): the emulated
  // clock counts from then, however long the title card or the last screen
  // was on show.
  function run(startMs = performance.now()) {
    state.ended = null;
    delete document.body.dataset.ended;
    $('again').hidden = true;
    if (speaker) speaker.port.postMessage('clear');
    clockMs = startMs;
    const keys = linkKeys();
    if (links) Module._qmz_start_reader(keys.length ? 1 : 0);
    type(keys);
    article = '';
    linkText();
    linkPending = keys.length > 0;
    popPending = false;
    running = true;
    Module.callMain(runArguments());
  }
  async function start() {
    const startMs = performance.now();
    state.started = true;
    card.hidden = true;
    area.focus();
    // A scripted run is a test's: silent, on virtual time.
    if (!scripted()) await startAudio();
    run(startMs);
  }
  function requestStart() {
    if (state.started) return;
    if (loaded) start(); else wantStart = true;
  }
  card.addEventListener('click', requestStart);
  $('again').addEventListener('click', () => { run(); area.focus(); });

  // A message of the program is the page's notice.
  Module.printErr = text => showNotice(String(text));
  Module.print = () => {};
  Module.onRuntimeInitialized = () => {
    loaded = true;
    $('progress').hidden = true;
    // The whole address, now that the program can judge its options.
    address = readAddress(location.href, checkOption);
    if (address.notes.length) showNotice(address.notes.join('; '), 6000);
    // A fragment that names no article is dropped from the address.
    if (address.fragment && !address.article) history.replaceState(null, '', location.pathname + location.search);
    // The last article read: offered again on the title card.
    const last = localStorage.getItem('qmz.last');
    if (links && last && !address.article && !scripted() && ask('qmz_keys_to', last)) {
      const offer = $('continue');
      offer.textContent = `or continue reading ${last}`;
      offer.hidden = false;
      offer.addEventListener('click', e => {
        e.stopPropagation();
        history.replaceState(null, '', '#' + last);
        requestStart();
      });
    }
    if (wantStart || address.autostart) start();
  };

  // The program and the files, one piece of known size: fetched with
  // progress where the page is served, by a plain script tag from a file.
  const script = document.createElement('script');
  const totalBytes = program === 'quagmz' ? Number(document.body.dataset.programBytes || 0) : 0;
  const bar = $('progress').firstElementChild;
  if (location.protocol === 'file:' || !window.fetch || !totalBytes) {
    script.src = program + '.js';
    document.body.appendChild(script);
  } else {
    fetch('quagmz.js').then(async response => {
      if (!response.ok) throw new Error('quagmz.js: ' + response.status);
      const reader = response.body.getReader();
      const parts = [];
      let got = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.length;
        bar.style.width = Math.min(100, 100 * got / totalBytes) + '%';
      }
      script.src = URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
      document.body.appendChild(script);
    }).catch(e => showNotice('cannot load the issue: ' + e.message));
  }
})();
