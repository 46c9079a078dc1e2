// The page around the show: it picks the threaded or the one-thread build,
// keeps the browser objects the web platform layer uses (the canvas, the key
// queue, the Web Audio music, the screens) in the global QS, and reports
// what a test asks for.
'use strict';

// The keys the page hands to the show, by the browser's names (the show maps
// them to its own): every key that types one character, and these.
const NamedShowKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown']);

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
    this.musicDecoded = this.audio.decodeAudioData(bytes.buffer).then((buffer) => { this.music = buffer; });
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
  setPaused(paused) {
    this.paused = paused;
    if (paused) this.audio.suspend(); else this.audio.resume();
  },
  // Where the music is by the context's clock, and how much later the
  // listener hears it.
  musicSeconds() { return this.audio.currentTime - this.startAt; },
  latencyMs() { return 1000 * (this.audio.outputLatency || this.audio.baseLatency || 0); },
  heardSeconds() { return Math.max(0, this.musicSeconds() - this.latencyMs() / 1000); },
  blockMs() { return 1024000 / this.audio.sampleRate; },

  writeResult(line) {
    const result = document.getElementById('result');
    result.textContent += line + '\n';
    if (line === 'done') send('result', result.textContent);
  },
  waitForViewer(start) {
    this.musicDecoded.then(() => {
      if (this.audio.state === 'running') {  // sound allowed without a gesture
        beginShow(start);
        return;
      }
      showScreen('start');
      document.getElementById('start-hint').textContent = 'click or press a key to start';
      // The click or key that starts the page is the viewer's gesture, not a
      // key for the show: it stops here, before the key queue's listener.
      const go = (event) => {
        event.preventDefault();
        event.stopPropagation();
        removeEventListener('pointerdown', go);
        removeEventListener('keydown', go, true);
        showScreen(null);
        this.audio.resume().then(() => beginShow(start));
      };
      addEventListener('pointerdown', go);
      addEventListener('keydown', go, true);
      send('screen', 'start');
    }, (error) => fail('the music could not be decoded: ' + error));
  },
  showEnd(again) {
    showScreen('end');
    document.getElementById('again').onclick = () => beginShow(again);
  },
  showMessage(text) {
    document.getElementById('message-text').textContent = text;
    showScreen('message');
  },
};
window.QS = QS;

function showScreen(id) {
  for (const name of ['start', 'end', 'message']) document.getElementById(name).hidden = name !== id;
}

// The show starts, or starts again, with an empty key queue: keys pressed
// while a screen was shown were meant for no show.
function beginShow(start) {
  showScreen(null);
  QS.keys.length = 0;
  start();
}

function fail(text) {
  QS.showMessage(text);
  send('error', text);
}

// The largest 2:1 size that fits the page, black around it.
function fitCanvas() {
  if (!QS.canvas) return;
  const width = Math.floor(Math.min(innerWidth, 2 * innerHeight) / 2) * 2;
  QS.canvas.style.width = width + 'px';
  QS.canvas.style.height = width / 2 + 'px';
}
addEventListener('resize', fitCanvas);

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}
document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

addEventListener('keydown', (event) => {
  if (event.key === 'Enter') { toggleFullScreen(); event.preventDefault(); return; }
  const forShow = event.key.length === 1 || NamedShowKeys.has(event.key);
  if (!forShow || event.ctrlKey || event.metaKey || event.altKey) return;
  QS.keys.push(event.key);
  event.preventDefault();
});

// Reports for the tests, only when the page is asked for them (report=1):
// the server started for a test stores them. "clock" once a second while the
// music plays: heard seconds, the show's TimeMs, the picture's and the page's
// size, edit mode (1 or 0); "screen" when a screen waits for the viewer.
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

function start() {
  if (typeof WebAssembly !== 'object') return fail('This browser has no WebAssembly: the show cannot run here.');
  const AudioContextType = window.AudioContext || window.webkitAudioContext;
  if (!checkMode) {
    if (!AudioContextType) return fail('This browser has no Web Audio: the show cannot play its music here.');
    QS.audio = new AudioContextType();
  }
  // Threads need a cross-origin isolated page; threads=0 or 1 asks for one build.
  const threads = query.has('threads') ? query.get('threads') === '1' : self.crossOriginIsolated === true;
  const name = threads ? 'quicksilver-mt' : 'quicksilver-st';
  const script = document.createElement('script');
  script.src = name + '.js';
  script.onload = () => QuicksilverModule({ print: (t) => console.log(t), printErr: (t) => console.warn(t) })
      .catch((error) => fail('The show could not start: ' + error));
  script.onerror = () => fail('The show could not be loaded (' + name + '.js).');
  document.body.appendChild(script);
  if (!checkMode) showScreen('start');
}
start();
