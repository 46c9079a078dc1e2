#!/usr/bin/env python3
"""The page as viewers meet it, in headless Chromium driven over the DevTools
protocol (tests/web/cdp.py), each check in a fresh browser profile:

  phone     a phone's metrics and touch: the start screen while loading and
            when ready (portrait), a tap starts the show, the controls are at
            least 44 px, say what a press does, fade after a few seconds
            without input and come back on a tap; the hint to turn the phone
            shows in portrait; landscape gives the largest 2:1 picture; a tap
            on the button goes full screen and the label follows;
  refused   a click that is no user activation (a script's) leaves the start
            screen up, saying that the sound did not start; a real click then
            starts the show;
  geckolatency  a page that takes itself for Firefox never reads the audio
            context's output latency (Firefox can hang on it); as Chromium
            it does;
  keyboard  the end screen's "play again" takes the focus, Enter and Space
            press it and do not reach the show (edit mode stays off); during
            the show Enter toggles full screen and the button's label follows;
  lastframe a pause in the show's last frame: "play again" plays (the music
            clock runs again);
  spacestorm 100 Space presses within 0.1 s in edit mode, on an audio output
            whose changes land late, leave the music clock running (an even
            number of presses) and the context agreeing;
  pastend   ?frames= past the show's last frame is refused with an error
            line, as render_frames refuses it;
  statichost the page on a host that sends no isolation headers
            (python3 -m http.server): the first visit runs the one-thread
            build and installs the service worker, the second runs threaded;
  capabilities  a browser that is isolated but has no SharedArrayBuffer (as
            WebKit can be), or whose worker does not start, runs the one-thread
            build; one without WebAssembly, its SIMD or Web Audio, and a host
            that lacks a file, get a message in plain words;
  pagedecode the page's music as the browser decodes it against the desktop
            program's decode (match_recording): same length, same first
            sample, alike block by block, no drift;
  slowline  DevTools throttling to 1.6 Mbit/s and 150 ms: the progress shows
            bytes of the total within 1 s, the start screen is ready within
            20 s, and a click during loading is remembered (the show starts
            by itself once ready); a reload then takes the files from the
            browser's cache (a few kB on the line);

and in every one of them: no console error or warning, no uncaught
exception, no failed request. Screenshots go to --shots DIR when given.

Usage: test_page.py PAGE_DIR --release RELEASE_DIR [--only NAME,...] [--shots DIR]
"""
import argparse
import base64
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "platform", "web", "serve.py")
PHONE = (390, 844)  # CSS pixels of a current phone in portrait


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(command):
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return server


def wait_serving(port):
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise Failure(f"no server on port {port}")


class Context:
    def __init__(self, page, shots, release):
        self.page = page
        self.release = release
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="qs-page-")
        self.port = free_port()
        self.server = start_server([sys.executable, SERVE, page, str(self.port)])
        wait_serving(self.port)
        self.url = f"http://127.0.0.1:{self.port}/"
        self.figures = []

    def close(self):
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def browser(self, name, **options):
        profile = os.path.join(self.work, "profile-" + name)
        browser = Browser(profile, **options)
        browser.open_tab()
        return browser

    def shot(self, browser, name):
        if self.shots:
            browser.screenshot(os.path.join(self.shots, name + ".png"))


def no_problems(browser, what, allowed=()):
    problems = [p for p in browser.problems() if not any(a in p for a in allowed)]
    check(not problems, f"{what}: " + "; ".join(problems))


def wait_ready(b, seconds=60):
    check(b.wait_for("QS.phase === 'ready'", seconds), "the start screen never became ready: " +
          str(b.evaluate("QS.phase + ' / ' + document.body.innerText")))


def clock_runs(b, what):
    """The show's clock advances with the music for a second."""
    first = b.wait_for("QS.phase === 'playing' && QS.source && QS.timeMs > 0 && QS.timeMs", 10)
    check(first, f"{what}: the show did not start playing (TimeMs stays 0)")
    time.sleep(1.0)
    second = b.evaluate("QS.timeMs")
    check(second - first > 500, f"{what}: the show's clock stands still ({first} ms, a second later {second} ms)")
    return second


def element_box(b, selector):
    return b.evaluate(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect(); "
                      f"return [r.x, r.y, r.width, r.height]; }})()")


def opacity(b, selector):
    return float(b.evaluate(f"getComputedStyle(document.querySelector('{selector}')).opacity"))


def seek_to_end(b, keep_seconds):
    """Edit mode on, then Page Up (5 s on) until the show has at most
    keep_seconds left (it lasts 163.6 s)."""
    b.key("e")
    check(b.wait_for("QS.editMode", 5), "the key e did not turn edit mode on")
    presses = int((163.6 - keep_seconds) // 5)
    for _ in range(presses):
        b.key("PageUp")
    check(b.wait_for(f"QS.timeMs > {int((163.6 - keep_seconds - 6) * 1000)}", 10),
          "Page Up did not seek towards the end: TimeMs " + str(b.evaluate("QS.timeMs")))


def test_phone(ctx):
    b = ctx.browser("phone")
    try:
        b.phone(*PHONE)
        b.go(ctx.url)
        check(b.wait_for("document.getElementById('progress-text').textContent.startsWith('loading')", 5),
              "no loading progress on the phone")
        ctx.shot(b, "phone-portrait-loading")
        wait_ready(b)
        hint = b.evaluate("document.getElementById('start-hint').textContent")
        check(hint == "tap to start", f"the phone's start screen says {hint!r}")
        ctx.shot(b, "phone-portrait-ready")
        b.tap(PHONE[0] / 2, PHONE[1] / 2)
        clock_runs(b, "a tap on the phone")
        x, y, width, height = element_box(b, "#fullscreen")
        check(width >= 44 and height >= 44, f"the full-screen button is {width}x{height} px, less than 44")
        label = b.evaluate("document.getElementById('fullscreen').textContent")
        check(label == "full screen", f"the full-screen button says {label!r}")
        check(b.evaluate("getComputedStyle(document.getElementById('turn')).display") == "block",
              "no hint to turn the phone in portrait")
        check(opacity(b, "#controls") == 1, "the controls are not shown when the show starts")
        ctx.shot(b, "phone-portrait-show-controls")
        check(b.wait_for("getComputedStyle(document.getElementById('controls')).opacity === '0'", 6),
              "the controls did not fade without input")
        check(b.evaluate("getComputedStyle(document.getElementById('controls')).pointerEvents") == "none",
              "the faded controls still take taps")
        ctx.shot(b, "phone-portrait-show-faded")
        b.tap(PHONE[0] / 2, PHONE[1] / 2)
        check(b.wait_for("!document.body.classList.contains('idle')", 2), "a tap did not bring the controls back")
        b.phone(*PHONE, landscape=True)
        time.sleep(0.5)
        width, height = element_box(b, "#show")[2:]
        check(width == 2 * height and width == 2 * (min(PHONE[1], 2 * PHONE[0]) // 2),
              f"in landscape the picture is {width}x{height}")
        check(b.evaluate("getComputedStyle(document.getElementById('turn')).display") == "none",
              "the hint to turn the phone shows in landscape")
        b.tap(PHONE[1] / 2, PHONE[0] / 2)
        time.sleep(0.3)
        ctx.shot(b, "phone-landscape-show")
        x, y, w, h = element_box(b, "#fullscreen")
        b.tap(x + w / 2, y + h / 2)
        check(b.wait_for("!!document.fullscreenElement", 3), "a tap on the button did not go full screen")
        check(b.wait_for("document.getElementById('fullscreen').textContent === 'leave full screen'", 2),
              "in full screen the button does not say that a press leaves it")
        no_problems(b, "phone")
        print(f"ok: phone: a tap started the show; a {width:.0f}x{height:.0f} picture in landscape, "
              "button 44 px, faded and back, full screen by a tap")
    finally:
        b.close()


def test_refused(ctx):
    b = ctx.browser("refused")
    try:
        b.go(ctx.url)
        wait_ready(b)
        b.evaluate("document.body.click()")  # a script's click: no user activation
        check(b.wait_for("document.getElementById('start-hint').textContent.includes('did not let the sound start')",
                         4), "a refused sound left no word on the start screen: " +
              str(b.evaluate("QS.phase + ' / ' + document.getElementById('start-hint').textContent")))
        check(b.evaluate("!document.getElementById('start').hidden && QS.phase === 'ready'"),
              "the start screen did not stay when the sound was refused")
        b.click(400, 300)
        clock_runs(b, "a click after a refused start")
        # The browser's own word on the refused start is expected here.
        no_problems(b, "refused", allowed=["The AudioContext was not allowed to start"])
        print("ok: refused: the start screen stayed and said so; the next click started the show")
    finally:
        b.close()


def test_keyboard(ctx):
    b = ctx.browser("keyboard")
    try:
        b.go(ctx.url)
        wait_ready(b)
        b.key("Enter")  # starts the show: the key is the viewer's gesture
        clock_runs(b, "Enter on the start screen")
        check(not b.evaluate("!!document.fullscreenElement"), "the key that started the show went full screen")
        b.key("Enter")
        check(b.wait_for("!!document.fullscreenElement", 3), "Enter during the show did not go full screen")
        check(b.wait_for("document.getElementById('fullscreen').textContent === 'leave full screen'", 2),
              "the button does not say that a press leaves full screen")
        b.key("Enter")
        check(b.wait_for("!document.fullscreenElement", 3), "Enter did not leave full screen")
        for key in ["Enter", " "]:
            seek_to_end(b, 3)
            check(b.wait_for("QS.phase === 'ended'", 15), "the end screen did not come")
            check(b.evaluate("document.activeElement && document.activeElement.id") == "again",
                  "play again does not have the focus on the end screen")
            ctx.shot(b, "end-screen")
            b.key(key)
            clock_runs(b, f"{key!r} on the end screen")
            check(not b.evaluate("QS.editMode"), f"{key!r} on the end screen reached the show")
            check(not b.evaluate("!!document.fullscreenElement"), f"{key!r} on the end screen went full screen")
        no_problems(b, "keyboard")
        print("ok: keyboard: Enter and Space press play again; Enter toggles full screen during the show")
    finally:
        b.close()


def test_lastframe(ctx):
    b = ctx.browser("lastframe")
    try:
        b.go(ctx.url)
        wait_ready(b)
        b.click(400, 300)
        clock_runs(b, "the click")
        seek_to_end(b, 8)
        # Space queued as soon as a frame past the show's end is on screen:
        # the next frame's keys pause the music, and that frame ends the show.
        b.evaluate("""new Promise((done) => {
          const watch = setInterval(() => {
            if (QS.timeMs < 163637) return;
            clearInterval(watch);
            QS.keys.push(' ');
            done();
          }, 1);
        })""", timeout=30)
        check(b.wait_for("QS.phase === 'ended'", 10), "the end screen did not come")
        b.key("Enter")
        clock_runs(b, "play again after a pause in the last frame")
        no_problems(b, "lastframe")
        print("ok: lastframe: play again after a pause in the show's last frame plays")
    finally:
        b.close()


def test_spacestorm(ctx):
    b = ctx.browser("spacestorm")
    try:
        b.go(ctx.url)
        wait_ready(b)
        b.click(400, 300)
        clock_runs(b, "the click")
        b.key("e")
        check(b.wait_for("QS.editMode", 5), "e did not turn edit mode on")
        # An audio output whose changes land late, as a real device's do
        # (Chromium's fake output of a headless run changes at once): a
        # suspend or resume takes effect 30 ms after the call, and a resume
        # asked while the context still runs does nothing.
        b.evaluate("""(() => {
          const audio = QS.audio, suspend = audio.suspend.bind(audio), resume = audio.resume.bind(audio);
          const late = (change) => new Promise((done) => setTimeout(() => change().then(done), 30));
          audio.suspend = () => late(suspend);
          audio.resume = () => (audio.state === 'running' ? Promise.resolve() : late(resume));
        })()""")
        b.evaluate("""new Promise((done) => {
          let n = 0;
          const press = () => {
            dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
            if (++n < 100) setTimeout(press, 1); else done();
          };
          press();
        })""")
        time.sleep(1.5)  # the presses are drained, the context settles
        check(not b.evaluate("QS.paused"), "100 presses (an even number) left the show paused")
        clock_runs(b, "100 Space presses within 0.1 s")
        check(b.evaluate("QS.audio.state") == "running", "the audio context is not running")
        no_problems(b, "spacestorm")
        print("ok: spacestorm: after 100 Space presses the music clock runs")
    finally:
        b.close()


def test_pastend(ctx):
    b = ctx.browser("pastend")
    try:
        cases = [("9810:9830:10", True), ("99990:99999:1", True), ("0:0:1", False)]
        for frames, refused in cases:
            b.go(ctx.url + f"?frames={frames}&threads=0")
            text = b.wait_for("/^done$/m.test(document.getElementById('result').textContent) && "
                              "document.getElementById('result').textContent", 60)
            check(text, f"frames={frames}: no result")
            lines = text.splitlines()
            if refused:
                check(any(line.startswith("error: ") for line in lines) and
                      not any(line.startswith("framedump_") for line in lines),
                      f"frames={frames} past the show's end gave {lines}")
            else:
                check(lines[0].startswith("framedump_000000.tga "), f"frames={frames} gave {lines}")
        no_problems(b, "pastend")
        print("ok: pastend: frames past the show's last frame are refused, frame 0 is written")
    finally:
        b.close()


def test_statichost(ctx):
    port = free_port()
    server = start_server([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", ctx.page,
                           str(port)])
    b = None
    try:
        wait_serving(port)
        b = ctx.browser("statichost")
        url = f"http://127.0.0.1:{port}/"
        b.go(url)
        wait_ready(b)
        first = b.evaluate("[QS.build, self.crossOriginIsolated]")
        check(first == ["quicksilver-st", False], f"the first visit of a plain host ran {first}")
        check(b.wait_for("navigator.serviceWorker.ready.then(() => true)", 10), "the service worker did not install")
        b.go(url)
        check(b.wait_for("document.readyState === 'complete' && self.crossOriginIsolated", 10),
              "the second visit is not cross-origin isolated")
        wait_ready(b)
        second = b.evaluate("QS.build")
        check(second == "quicksilver-mt", f"the second visit of a plain host ran {second}")
        b.click(400, 300)
        clock_runs(b, "the threaded build on a plain host")
        no_problems(b, "statichost")
        print("ok: statichost: first visit one-thread, then threaded through the service worker")
    finally:
        if b:
            b.close()
        server.kill()
        server.wait()


def transferred(b):
    """Bytes received on the line so far (all requests of the tab)."""
    b.pump(0.2)
    return sum(e["params"].get("encodedDataLength", 0) for e in b.events if e["method"] == "Network.loadingFinished")


def test_slowline(ctx):
    b = ctx.browser("slowline")
    try:
        b.call("Network.emulateNetworkConditions", {"offline": False, "latency": 150,
                                                    "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 1.6e6 / 8})
        b.go(ctx.url)
        progress = b.wait_for("/loading [0-9.]+ of [0-9.]+ MB/.test(document.getElementById('progress-text')"
                              ".textContent) && performance.now()", 10, poll=0.02)
        check(progress, "no progress of bytes received of the total")
        time.sleep(2)
        ctx.shot(b, "desktop-loading")
        b.click(400, 300)  # remembered: the show starts once it is ready
        check(b.evaluate("QS.wanted && QS.phase === 'loading'"), "a click during loading was not remembered")
        ready = b.wait_for("QS.phase !== 'loading' && performance.now()", 60, poll=0.1)
        check(ready, "the page never became ready")
        clock_runs(b, "a click during loading")
        total = transferred(b)
        ctx.figures.append(f"slow line: progress after {progress:.0f} ms, ready after {ready / 1000:.1f} s, "
                           f"{total / 1e6:.2f} MB received")
        check(progress <= 1000, f"the progress showed only after {progress:.0f} ms")
        check(ready <= 20000, f"the start screen was ready only after {ready / 1000:.1f} s")
        b.events.clear()
        b.go(ctx.url)
        again = b.wait_for("QS.phase === 'ready' && performance.now()", 30, poll=0.1)
        check(again, "the reloaded page never became ready")
        cached = transferred(b)
        ctx.figures.append(f"slow line, reload: ready after {again / 1000:.1f} s, {cached / 1e3:.1f} kB received")
        check(cached < 50000, f"a reload received {cached} bytes: the files did not come from the cache")
        no_problems(b, "slowline")
        print(f"ok: slowline: progress after {progress:.0f} ms, ready after {ready / 1000:.1f} s "
              f"({total / 1e6:.2f} MB); reload {again / 1000:.1f} s ({cached / 1e3:.1f} kB)")
    finally:
        b.close()


def test_capabilities(ctx):
    """What the browser lacks, taken away before the page's own script runs:
    each case picks the build it should or says in plain words what is
    missing, and never stays on "loading"."""
    cases = [
        # (what, script run before the page's, build or message)
        ("isolated without SharedArrayBuffer (WebKit)", "delete self.SharedArrayBuffer;", "quicksilver-st"),
        ("no worker starts", "self.Worker = function () { throw new Error('no workers'); };", "quicksilver-st"),
        ("no WebAssembly SIMD", "WebAssembly.validate = () => false;",
         "This browser cannot run the show: it has no WebAssembly SIMD. A current Chrome, Edge, Firefox or Safari can."),
        ("no WebAssembly", "delete self.WebAssembly;",
         "This browser cannot run the show: it has no WebAssembly. A current Chrome, Edge, Firefox or Safari can."),
        ("no Web Audio", "delete self.AudioContext; delete self.webkitAudioContext;",
         "This browser cannot play the show's music: it has no Web Audio. A current Chrome, Edge, Firefox or Safari "
         "can."),
    ]
    for what, script, expected in cases:
        b = ctx.browser("capabilities")
        try:
            b.call("Page.addScriptToEvaluateOnNewDocument", {"source": script})
            b.go(ctx.url)
            if expected.startswith("quicksilver-"):
                wait_ready(b)
                build = b.evaluate("QS.build")
                check(build == expected, f"{what}: the page chose {build}")
                b.click(400, 300)
                clock_runs(b, what)
                no_problems(b, what)
            else:
                text = b.wait_for("QS.phase === 'failed' && document.getElementById('message-text').textContent", 10)
                check(text == expected, f"{what}: the page says {text!r}")
                check(b.evaluate("document.getElementById('status').textContent") == expected,
                      f"{what}: the live region does not say it")
        finally:
            b.close()
        shutil.rmtree(os.path.join(ctx.work, "profile-capabilities"), ignore_errors=True)
    # A file missing on the host: said in plain words, not an endless loading.
    broken = os.path.join(ctx.work, "broken-page")
    shutil.copytree(ctx.page, broken)
    os.remove(os.path.join(broken, "quicksilver-mt.wasm"))
    port = free_port()
    server = start_server([sys.executable, SERVE, broken, str(port)])
    b = None
    try:
        wait_serving(port)
        b = ctx.browser("broken")
        b.go(f"http://127.0.0.1:{port}/")
        text = b.wait_for("QS.phase === 'failed' && document.getElementById('message-text').textContent", 10)
        check(text and text.startswith("The show could not be loaded: ") and "quicksilver-mt.wasm" in text,
              f"a missing program file: the page says {text!r}")
    finally:
        if b:
            b.close()
        server.kill()
        server.wait()
    print(f"ok: capabilities: {len(cases)} lacks and a missing file, each the right build or a plain message")


def test_pagedecode(ctx):
    """The page's music as the browser decodes it, against the song as the
    desktop program decodes it (libmpg123, match_recording of the release
    build): the same length, its first sound at the song's first sound, and
    block by block alike by cross-correlation, with no drift."""
    check(ctx.release, "pagedecode needs --release DIR (match_recording and the program's music.mp3)")
    music = os.path.join(ctx.release, "assets", "generated", "music.mp3")
    tool = os.path.join(ctx.release, "match_recording")
    desktop = os.path.join(ctx.work, "desktop.raw")
    subprocess.run([tool, "--decode", music, desktop], check=True, stdout=subprocess.DEVNULL)
    desktop_frames = os.path.getsize(desktop) // 4
    b = ctx.browser("pagedecode")
    try:
        b.go(ctx.url)
        wait_ready(b)
        rate, frames, data = b.evaluate("""(() => {
          const m = QS.music, n = Math.min(m.length, 30 * m.sampleRate);
          const l = m.getChannelData(0), r = m.getChannelData(1), out = new Int16Array(2 * n);
          const pcm = (x) => Math.max(-32768, Math.min(32767, Math.round(x * 32768)));
          for (let i = 0; i < n; ++i) { out[2 * i] = pcm(l[i]); out[2 * i + 1] = pcm(r[i]); }
          const bytes = new Uint8Array(out.buffer);
          let text = '';
          for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
          return [m.sampleRate, m.length, btoa(text)];
        })()""", timeout=120)
        no_problems(b, "pagedecode")
    finally:
        b.close()
    check(rate == 44100, f"the page decoded its music at {rate} Hz")
    check(frames == desktop_frames, f"the page's music is {frames} sample frames, the desktop's {desktop_frames}")
    page_raw = os.path.join(ctx.work, "page.raw")
    with open(page_raw, "wb") as f:
        f.write(base64.b64decode(data))
    run = subprocess.run([tool, "--min-seconds", "25", music, page_raw], capture_output=True, text=True)
    report = run.stdout
    # match_recording's own verdict is for recordings of the same file: a
    # lower bit rate leaves some quiet blocks below its 0.99, so the
    # figures it prints are judged here.
    found = re.search(r"sound from ([0-9.]+) s.*?mean ([0-9.]+),.*?plays song time ([0-9.]+) s; the last block lay "
                      r"([+-][0-9]+) frames", report, re.S)
    check(found, f"match_recording printed no figures: {report} {run.stderr}")
    start, mean, song_time, drift = float(found[1]), float(found[2]), float(found[3]), int(found[4])
    check(start == 0 and song_time == 0, f"the page's music starts elsewhere: {report}")
    check(drift == 0, f"the page's music drifts from the desktop's by {drift} frames in 30 s")
    check(mean >= 0.99, f"the page's music is unlike the desktop's: mean correlation {mean}")
    print(f"ok: pagedecode: {frames} frames as on the desktop, from its first sound to the millisecond, correlation {mean} "
          "over the first 30 s, no drift")


def test_geckolatency(ctx):
    """Firefox can hang for ever when its outputLatency is first read while
    the sound plays, so a page that takes itself for Firefox never reads it
    (nor getOutputTimestamp, which uses it); as a control, Chromium's own
    page does read it."""
    trap = ("self.latencyReads = 0; const count = () => { self.latencyReads++; };"
            "Object.defineProperty(AudioContext.prototype, 'outputLatency', "
            "{ get() { count(); return 0.02; }, configurable: true });"
            "AudioContext.prototype.getOutputTimestamp = function () { count(); "
            "return { contextTime: 0, performanceTime: 0 }; };")
    firefox = ("Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => "
               "'Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0' });")
    for what, script, reads in [("as Firefox", firefox + trap, False), ("as Chromium", trap, True)]:
        b = ctx.browser("geckolatency")
        try:
            b.call("Page.addScriptToEvaluateOnNewDocument", {"source": script})
            b.go(ctx.url)
            wait_ready(b)
            b.click(400, 300)
            clock_runs(b, what)
            count = b.evaluate("self.latencyReads")
            check((count > 0) == reads, f"{what}: the page read the output latency {count} times")
            no_problems(b, what)
        finally:
            b.close()
        shutil.rmtree(os.path.join(ctx.work, "profile-geckolatency"), ignore_errors=True)
    print("ok: geckolatency: as Firefox the page never reads the output latency; as Chromium it does")


TESTS = {"phone": test_phone, "refused": test_refused, "geckolatency": test_geckolatency, "keyboard": test_keyboard, "lastframe": test_lastframe,
         "spacestorm": test_spacestorm, "pastend": test_pastend, "statichost": test_statichost,
         "slowline": test_slowline, "capabilities": test_capabilities, "pagedecode": test_pagedecode}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page")
    parser.add_argument("--only", default=",".join(TESTS))
    parser.add_argument("--shots")
    parser.add_argument("--release", help="the native release build (for pagedecode)")
    args = parser.parse_args()
    names = args.only.split(",")
    unknown = [n for n in names if n not in TESTS]
    if unknown:
        parser.error(f"unknown checks {unknown}; known: {list(TESTS)}")
    ctx = Context(os.path.abspath(args.page), args.shots, args.release and os.path.abspath(args.release))
    failed = 0
    try:
        for name in names:
            try:
                TESTS[name](ctx)
            except (Failure, RuntimeError, TimeoutError) as error:
                failed += 1
                print(f"FAIL: {name}: {error}", file=sys.stderr)
    finally:
        ctx.close()
    for figure in ctx.figures:
        print("figure: " + figure)
    print(f"page: {len(names) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
