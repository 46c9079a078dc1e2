// The page around the show: it checks what the browser can do, picks the
// threaded or the one-thread build, loads the program and the music with a
// visible progress, starts the show on the viewer's gesture, keeps the
// browser objects the web platform layer uses (the canvas, the key queue,
// the Web Audio music, the screens) in the global QS, and reports what a
// test asks for.
'use strict';

// The keys the page hands to the show, by the browser's names (the show maps
// them to its own): every key that types one character, and these.
const NamedShowKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown']);
// After this long without input the controls fade out of the picture's way.
const ControlsFadeMs = 3000;
// A build whose program has loaded but has not reached its start within this
// long has failed to start (a worker that never runs, say).
const StartWatchdogMs = 30000;
const Browsers = 'A current Chrome, Edge, Firefox or Safari can.';
// Firefox's outputLatency (and getOutputTimestamp, which uses it) can block
// the page's thread for ever when first read while the sound plays: its
// audio graph's lock and its PulseAudio stream's lock are taken in opposite
// orders (half the starts hung when read from the first frame, one in ten
// when first read a second later). Firefox is given a fixed figure instead,
// the one measured there with PulseAudio (34 ms), rounded.
const GeckoOutputLatencyMs = /\bFirefox\/\d/.test(navigator.userAgent) ? 35 : 0;

const query = new URLSearchParams(location.search);
const checkMode = query.has('frames') || query.has('bench');

const QS = {
  keys: [],
  fps: 0,
  timeMs: 0,
  editMode: false,
  paused: false,
  source: null,
  music: null,
  startAt: 0,
  musicDecoded: null,
  audio: null,
  build: '',          // the build in use: quicksilver-mt or quicksilver-st
  phase: 'loading',   // loading, ready, starting, playing, ended, failed (setPhase)
  wanted: false,      // the viewer asked to start while the page was loading
  report: query.get('report') === '1',

  initCanvas(width, height) {
    this.canvas = document.getElementById('show');
    this.canvas.width = width;
    this.canvas.height = height;
    this.context = this.canvas.getContext('2d');
    this.image = this.context.createImageData(width, height);
    this.image.data.fill(255);
    fitCanvas();
  },
  present() { this.context.putImageData(this.image, 0, 0); },

  // The music: decoded once, played from a position, paused by suspending the
  // audio context (whose clock then stands still).
  loadMusic(bytes) {
    this.musicDecoded = decodeMusic(bytes.buffer).then((buffer) => { this.music = buffer; });
  },
  playFrom(seconds) {
    this.stopMusic();
    const source = this.audio.createBufferSource();
    source.buffer = this.music;
    source.connect(this.audio.destination);
    source.start(0, Math.min(seconds, this.music.duration));
    this.startAt = this.audio.currentTime - seconds;
    this.source = source;
  },
  stopMusic() {
    if (this.source) this.source.stop();
    this.source = null;
  },
  // Suspending and resuming take a while and must not overlap: a second call
  // while one is under way would let the earlier one finish last. So the
  // wish is kept, and one change at a time is made until the context agrees.
  setPaused(paused) {
    this.paused = paused;
    applyPause();
  },
  // Where the music is by the context's clock, and how much later the
  // listener hears it.
  musicSeconds() { return this.audio.currentTime - this.startAt; },
  latencyMs() {
    if (GeckoOutputLatencyMs) return GeckoOutputLatencyMs;
    return 1000 * (this.audio.outputLatency || this.audio.baseLatency || 0);
  },
  heardSeconds() { return Math.max(0, this.musicSeconds() - this.latencyMs() / 1000); },
  blockMs() { return 1024000 / this.audio.sampleRate; },

  writeResult(line) {
    clearTimeout(startWatchdog);  // a check mode's program runs: it writes results
    const result = document.getElementById('result');
    result.textContent += line + '\n';
    if (line === 'done') send('result', result.textContent);
  },
  // Called by the program once it is ready to play: the start screen waits
  // for the music and the viewer.
  waitForViewer(start) {
    this.startShow = start;
    clearTimeout(startWatchdog);
    this.musicDecoded.then(() => {
      setPhase('ready');
      setStartHint(this.wanted ? 'starting…' : (touchFirst() ? 'tap' : 'click or press a key') + ' to start',
          !this.wanted);
      announce('The show is ready. ' + (touchFirst() ? 'Tap' : 'Click or press a key') + ' to start.');
      send('screen', 'start');
      if (this.wanted) startFromGesture();
    }, () => fail('The music could not be decoded: this browser cannot play MP3. ' + Browsers));
  },
  showEnd(again) {
    setPhase('ended');
    this.again = again;
    showScreen('end');
    showControls();
    const button = document.getElementById('again');
    button.focus();
    announce('The show has ended. Play again?');
    send('screen', 'end');
  },
  showMessage(text) {
    document.getElementById('message-text').textContent = text;
    showScreen('message');
    announce(text);
  },
};
window.QS = QS;

let pauseChange = null;
function applyPause() {
  if (pauseChange || !QS.audio) return;
  const wanted = QS.paused ? 'suspended' : 'running';
  if (QS.audio.state === wanted || QS.audio.state === 'closed') return;
  const resuming = !QS.paused;
  const change = resuming ? QS.audio.resume() : QS.audio.suspend();
  pauseChange = change.catch(() => {}).then(() => {
    pauseChange = null;
    // A resume the browser refused leaves the context suspended; trying again
    // at once would spin, so the next key press or start tries again.
    if (resuming && QS.audio.state !== 'running') return;
    applyPause();
  });
}

// The decoding needs no running audio context: an offline one decodes at the
// music's own rate, and the buffer plays in any context.
function decodeMusic(buffer) {
  const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
  const context = new Offline(2, 1, 44100);
  return new Promise((resolve, reject) => {
    const promise = context.decodeAudioData(buffer, resolve, reject);
    if (promise) promise.then(resolve, reject);
  });
}

function showScreen(id) {
  for (const name of ['start', 'end', 'message']) document.getElementById(name).hidden = name !== id;
  document.body.dataset.screen = id || 'show';
}

function setPhase(phase) {
  QS.phase = phase;
  document.body.dataset.phase = phase;
}

function setStartHint(text, pulse) {
  const hint = document.getElementById('start-hint');
  hint.textContent = text;
  hint.classList.toggle('pulse', !!pulse);
}

// The live region: what a screen reader says when the page changes state.
function announce(text) { document.getElementById('status').textContent = text; }

function touchFirst() { return matchMedia('(pointer: coarse)').matches; }

// A context the browser has let run may still be opening its sound device
// (on a busy machine, for a second or two): its clock then stands still.
// The show waits for the clock's first step, at most this long, so that its
// frames do not take the processors while the device opens, and its music
// and picture start together.
const AudioClockWaitMs = 3000;
function audioClockRuns() {
  const first = QS.audio.currentTime;
  const until = performance.now() + AudioClockWaitMs;
  return new Promise((resolve) => {
    const look = () => {
      if (QS.audio.currentTime > first || performance.now() > until) resolve();
      else setTimeout(look, 10);
    };
    look();
  });
}

// The show starts, or starts again, with an empty key queue (keys pressed
// while a screen was shown were meant for no show) and its music playing,
// once the sound device runs.
function beginShow(start) {
  QS.wanted = false;
  setPhase('starting');
  setStartHint('starting…', false);
  QS.paused = false;
  applyPause();
  audioClockRuns().then(() => {
    showScreen(null);
    QS.keys.length = 0;
    setPhase('playing');
    announce('The show is playing.');
    showControls();
    start();
  });
}

function fail(text) {
  setPhase('failed');
  clearTimeout(startWatchdog);
  QS.showMessage(text);
  send('error', text);
}

// The viewer's gesture. Browsers let sound start only within a user
// activation: a click, the end of a tap (touchend, whose pointerdown is none)
// or a key. The audio context is made and resumed inside it, also while the
// page is still loading: the show then starts as soon as it is ready.
function onGesture(event) {
  if (checkMode || (QS.phase !== 'loading' && QS.phase !== 'ready')) return;
  if (event.type === 'keydown') {
    if (event.key === 'Escape' || event.ctrlKey || event.metaKey || event.altKey) return;
    // The key that starts the page is the viewer's gesture, not a key for the
    // show: it stops here, before the key queue's listener.
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  if (!QS.audio) {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    QS.audio = new AudioContextType();
    QS.audio.addEventListener('statechange', onAudioState);
  }
  if (QS.audio.state !== 'running') QS.audio.resume().catch(() => {});
  QS.wanted = true;
  if (QS.phase === 'loading') {
    setStartHint('starting as soon as the show has loaded…', false);
    return;
  }
  startFromGesture();
}
addEventListener('click', onGesture);
addEventListener('touchend', onGesture, { passive: false });
addEventListener('keydown', onGesture, true);

// Starts once the context runs; a browser that still refuses the sound
// leaves the start screen up, saying so, and the next gesture tries again.
// A browser that refuses leaves the resume pending; one that opens its sound
// device slowly (Firefox on its first sound stream, about a second on a busy
// machine) runs within this time, or starts the show later (onAudioState).
const RefusedAfterMs = 2000;
let starting = false;
function startFromGesture() {
  if (starting || QS.phase !== 'ready') return;
  starting = true;
  if (QS.audio.state !== 'running') setStartHint('starting…', false);
  const running = QS.audio.state === 'running' ? Promise.resolve() :
      Promise.race([QS.audio.resume(), new Promise((resolve) => setTimeout(resolve, RefusedAfterMs))]);
  running.catch(() => {}).then(() => {
    starting = false;
    if (QS.audio.state !== 'running') {
      setStartHint('The browser did not let the sound start. ' + (touchFirst() ? 'Tap' : 'Click') + ' again to start.',
          true);
      announce('The browser did not let the sound start. Tap or click again.');
      send('screen', 'refused');
      return;
    }
    if (QS.phase === 'ready') beginShow(QS.startShow);
  });
}

// A sound device that is slow to open (a busy machine) starts the context
// after the second's wait above: the show the viewer asked for starts then.
function onAudioState() {
  if (QS.audio.state === 'running' && QS.wanted && QS.phase === 'ready' && !starting) beginShow(QS.startShow);
}

// The end screen's button: a click, a tap, or Enter or Space while it has the
// focus; the key does not reach the show.
document.getElementById('again').addEventListener('click', (event) => {
  event.stopPropagation();
  if (QS.phase !== 'ended') return;
  if (QS.audio.state !== 'running') QS.audio.resume().catch(() => {});
  beginShow(QS.again);
});

// The largest 2:1 size that fits the page, black around it. The picture's
// height goes to the style sheet, which puts the portrait hint right under it.
function fitCanvas() {
  if (!QS.canvas) return;
  const width = Math.floor(Math.min(innerWidth, 2 * innerHeight) / 2) * 2;
  QS.canvas.style.width = width + 'px';
  QS.canvas.style.height = width / 2 + 'px';
  document.documentElement.style.setProperty('--picture-height', width / 2 + 'px');
}
addEventListener('resize', fitCanvas);

// Full screen where the browser offers it for an element (not on iPhones:
// there the page keeps its largest 2:1 picture); a phone turns to landscape
// where the browser lets a page lock it.
const fullScreenButton = document.getElementById('fullscreen');
function fullScreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }
function toggleFullScreen() {
  const root = document.documentElement;
  if (fullScreenElement()) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    return;
  }
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  if (!request) return;
  Promise.resolve(request.call(root)).then(() => {
    if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(() => {});
  }, () => {});
}
// The button says what a press does; its key shows above it while the
// pointer rests on it or it has the focus (a browser's own tooltip would
// open under the pointer, over the button).
function labelFullScreenButton() {
  const inFullScreen = fullScreenElement() !== null;
  fullScreenButton.textContent = inFullScreen ? 'leave full screen' : 'full screen';
}
if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
  fullScreenButton.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullScreen();
    fullScreenButton.blur();  // Space is the show's, not the button's
  });
  addEventListener('fullscreenchange', labelFullScreenButton);
  addEventListener('webkitfullscreenchange', labelFullScreenButton);
  labelFullScreenButton();
} else {
  fullScreenButton.hidden = true;
}

// The controls (and the hint to turn a phone) fade after a while without
// input while the show plays, and come back on a tap, a key or a mouse move.
let fadeTimer = 0;
function showControls() {
  document.body.classList.remove('idle');
  clearTimeout(fadeTimer);
  fadeTimer = setTimeout(() => {
    if (QS.phase === 'playing') document.body.classList.add('idle');
  }, ControlsFadeMs);
}
for (const type of ['mousemove', 'pointerdown', 'touchstart', 'keydown']) addEventListener(type, showControls,
    { passive: true });

addEventListener('keydown', (event) => {
  if (QS.phase === 'ended') {
    // Enter and Space press the focused button (the browser's own default),
    // and no key of the end screen reaches the show.
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (document.activeElement && document.activeElement.tagName === 'BUTTON') document.activeElement.click();
    }
    return;
  }
  if (event.key === 'Enter') {
    if (fullScreenButton.hidden) return;
    toggleFullScreen();
    event.preventDefault();
    return;
  }
  if (QS.phase !== 'playing' && !checkMode) return;
  const forShow = event.key.length === 1 || NamedShowKeys.has(event.key);
  if (!forShow || event.ctrlKey || event.metaKey || event.altKey) return;
  QS.keys.push(event.key);
  event.preventDefault();
});

// Reports for the tests, only when the page is asked for them (report=1):
// the server started for a test stores them. "clock" once a second while the
// music plays: heard seconds, the show's TimeMs, the picture's and the page's
// size, edit mode (1 or 0); "screen" when a screen waits for the viewer
// ("start", "end", and "refused" when the start screen stays because the
// browser did not let the sound start).
function send(kind, text) {
  if (QS.report) fetch('/report/' + kind, { method: 'POST', body: text }).catch(() => {});
}
addEventListener('error', (event) => send('error', String(event.message)));
addEventListener('unhandledrejection', (event) => send('error', String(event.reason)));
if (QS.report && !checkMode) {
  setInterval(() => {
    if (!QS.source) return;
    const rect = QS.canvas.getBoundingClientRect();
    send('clock', `${QS.heardSeconds().toFixed(3)} ${QS.timeMs} ${rect.width} ${rect.height} ${innerWidth} ${innerHeight} ` +
        `${QS.editMode ? 1 : 0}`);
  }, 1000);
}

// What the browser lacks for the show, in the viewer's words; '' when nothing.
// The SIMD probe is the smallest module with one vector instruction.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
  65, 0, 253, 15, 253, 98, 11]);
function missingFeature() {
  if (typeof WebAssembly !== 'object') return 'This browser cannot run the show: it has no WebAssembly. ' + Browsers;
  if (!WebAssembly.validate(SimdProbe)) return 'This browser cannot run the show: it has no WebAssembly SIMD. ' + Browsers;
  if (!checkMode && !(window.AudioContext || window.webkitAudioContext)) {
    return 'This browser cannot play the show\'s music: it has no Web Audio. ' + Browsers;
  }
  return '';
}

// Threads need a cross-origin isolated page, SharedArrayBuffer, shared
// WebAssembly memory and a worker that starts (an isolated page can still
// lack SharedArrayBuffer, as in some WebKit builds). threads=0 or 1 asks for
// one build.
function workerStarts() {
  return new Promise((resolve) => {
    let worker;
    const timer = setTimeout(() => { if (worker) worker.terminate(); resolve(false); }, 3000);
    try {
      const url = URL.createObjectURL(new Blob(['postMessage(1)'], { type: 'text/javascript' }));
      worker = new Worker(url);
      worker.onmessage = () => { clearTimeout(timer); worker.terminate(); URL.revokeObjectURL(url); resolve(true); };
      worker.onerror = () => { clearTimeout(timer); resolve(false); };
    } catch (error) {
      clearTimeout(timer);
      resolve(false);
    }
  });
}
function threadsAvailable() {
  if (self.crossOriginIsolated !== true || typeof SharedArrayBuffer !== 'function') return Promise.resolve(false);
  try {
    new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true });
  } catch (error) {
    return Promise.resolve(false);
  }
  return workerStarts();
}
function chooseBuild() {
  if (query.has('threads')) return Promise.resolve(query.get('threads') === '1');
  return threadsAvailable();
}

// A host that cannot send the two isolation headers gets them from the
// page's service worker (coi-sw.js, registered from a secure context: https
// or this computer). A browser decides a page's isolation when it loads it,
// so a page that is not isolated reloads itself once the worker is active,
// before it fetches any large file, and the reloaded page runs threaded. It
// reloads at most once in a row: the tab's session storage remembers the
// reload until a load is isolated, and a page the worker already controls
// would gain nothing. A browser that refuses service workers, or keeps the
// page unisolated under one, gets the one-thread build at once.
const IsolationReloadKey = 'quicksilver-isolation-reload';
// A worker that takes longer than this to become active isolates only the
// next visit.
const IsolationWaitMs = 3000;
function sessionValue(write) {
  try {
    if (write === undefined) return sessionStorage.getItem(IsolationReloadKey);
    if (write === null) sessionStorage.removeItem(IsolationReloadKey);
    else sessionStorage.setItem(IsolationReloadKey, write);
    return write;
  } catch (error) {
    return undefined;  // no storage: the page never reloads itself
  }
}
// Resolves to true when the page is reloading (the caller stops there).
function isolatePage() {
  if (self.crossOriginIsolated) {
    if (sessionValue()) sessionValue(null);
    return Promise.resolve(false);
  }
  if (!('serviceWorker' in navigator) || !isSecureContext) return Promise.resolve(false);
  let registered;
  try {
    registered = navigator.serviceWorker.register('coi-sw.js');
  } catch (error) {
    return Promise.resolve(false);
  }
  registered = registered.catch(() => null);
  const mayReload = !query.has('threads') && !navigator.serviceWorker.controller && sessionValue() === null;
  if (!mayReload) return Promise.resolve(false);
  const active = Promise.race([registered.then((registration) => registration && navigator.serviceWorker.ready),
    new Promise((resolve) => setTimeout(resolve, IsolationWaitMs))]);
  return active.then((registration) => {
    if (!registration || !registration.active || sessionValue('1') !== '1') return false;
    location.reload();
    return true;
  });
}

// The build writes the content hash of each file into the page
// (<script id="build-files">); a file is asked for by name and hash, so a
// browser may keep it in its cache, and a rebuild never mixes old and new.
function buildFiles() {
  try {
    return JSON.parse(document.getElementById('build-files').textContent) || {};
  } catch (error) {
    return {};
  }
}
function versioned(files, name) { return files[name] ? name + '?v=' + files[name] : name; }

// Fetches the files with a progress of the bytes received of their total.
function makeProgress(count) {
  const received = new Array(count).fill(0);
  const totals = new Array(count).fill(0);
  const show = () => {
    const got = received.reduce((a, b) => a + b, 0);
    const total = totals.reduce((a, b) => a + b, 0);
    const megabytes = (n) => (n / 1e6).toFixed(1);
    const text = totals.every((t) => t > 0) ? `loading ${megabytes(got)} of ${megabytes(total)} MB` :
        `loading ${megabytes(got)} MB`;
    if (QS.phase === 'loading') document.getElementById('progress-text').textContent = text;
    const bar = document.getElementById('progress');
    if (total) { bar.max = total; bar.value = got; }
  };
  const fetchOne = (i, url) => fetch(url).then((response) => {
    if (!response.ok) {
      throw Object.assign(new Error(`${url}: ${response.status} ${response.statusText}`.trim()), { answered: true });
    }
    totals[i] = Number(response.headers.get('Content-Length')) || 0;
    show();
    if (!response.body || !response.body.getReader) return response.arrayBuffer();
    const reader = response.body.getReader();
    const chunks = [];
    const pump = () => reader.read().then(({ done, value }) => {
      if (done) return new Blob(chunks).arrayBuffer();
      chunks.push(value);
      received[i] += value.length;
      show();
      return pump();
    });
    return pump();
  });
  return fetchOne;
}

// Emscripten's message, once, that the page's own thread waited on a lock.
// It does so in each frame after tracing its own band of rows, for the
// render workers to finish theirs (and for the moment a worker holds the
// pool's lock); the workers never wait for the page's thread, so the wait is
// as short as the slowest band and cannot deadlock.
const HarmlessMessages = [/^Blocking on the main thread is very dangerous/];
function printError(text) {
  if (!HarmlessMessages.some((pattern) => pattern.test(text))) console.warn(text);
}

let startWatchdog = 0;
function loadProgram(name, files, wasm) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = versioned(files, name + '.js');
    script.onload = () => {
      startWatchdog = setTimeout(() => fail('The show could not start: its program did not start in this browser. ' +
          Browsers), StartWatchdogMs);
      QuicksilverModule({
        wasmBinary: wasm,
        locateFile: (path) => versioned(files, path),
        print: (t) => console.log(t),
        printErr: printError,
        onAbort: (what) => fail('The show stopped: ' + what),
      }).then(resolve, reject);
    };
    script.onerror = () => reject(new Error('the file ' + name + '.js could not be loaded'));
    document.body.appendChild(script);
  });
}

// A page opened as a file (a double-clicked index.html) plays where the
// browser lets it read the files beside it (Firefox does, with the one-thread
// build); where the browser blocks those reads (Chromium), the page says so
// and how to open it through a web server instead.
const FileOriginMessage = 'This browser does not let the page play from a file opened on this computer: it blocks ' +
    'the show\'s program and music that way. Open the page through a web server instead: in a terminal, in this ' +
    'folder, run  python3 -m http.server --bind 127.0.0.1  and open http://127.0.0.1:8000/ in the browser.';

// The name of the build for the check modes' results and the reports: the
// threaded or the one-thread program, its threads and its SIMD.
function describeBuild(threads) {
  const count = threads ? navigator.hardwareConcurrency || 1 : 1;
  return `${QS.build}: ${threads ? `threaded, ${count} thread${count === 1 ? '' : 's'}` : 'one thread'}, ` +
      'WebAssembly SIMD128';
}

// Why the files did not come, in words that point at the cause: a host that
// answered without the file, or no answer at all.
function loadFailure(error) {
  if (location.protocol === 'file:') return FileOriginMessage;
  const what = error && error.message || String(error);
  if (error && error.answered) {
    return `The show could not be loaded: ${what}. Check that every file of the page is on the host, then reload ` +
        'the page.';
  }
  return `The show could not be loaded: ${what}. Check the connection and reload the page.`;
}

function start() {
  // The check modes show their frames or figures, never a screen.
  showScreen(checkMode ? null : 'start');
  if (!checkMode) announce('Loading the show.');
  const missing = missingFeature();
  if (missing) return fail(missing);
  // A file's page has no service worker: it loads at once.
  const reloading = location.protocol === 'file:' ? Promise.resolve(false) : isolatePage();
  reloading.then((reloads) => { if (!reloads) load(); });
}

function load() {
  const files = buildFiles();
  const fetchOne = makeProgress(checkMode ? 1 : 2);
  const music = checkMode ? Promise.resolve(null) : fetchOne(1, versioned(files, 'music.mp3'));
  const program = chooseBuild().then((threads) => {
    QS.build = threads ? 'quicksilver-mt' : 'quicksilver-st';
    QS.buildName = describeBuild(threads);
    if (checkMode) QS.writeResult('build ' + QS.buildName);
    send('screen', 'build ' + QS.buildName);
    if (!threads && !checkMode) {
      document.getElementById('build-note').textContent =
          'one processor: this browser or host gives the page no threads';
    }
    return fetchOne(0, versioned(files, QS.build + '.wasm'));
  });
  Promise.all([program, music]).then(([wasm, bytes]) => {
    if (bytes) QS.loadMusic(new Uint8Array(bytes));
    return loadProgram(QS.build, files, wasm);
  }).catch((error) => fail(loadFailure(error)));
}
start();
