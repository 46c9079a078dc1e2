#!/usr/bin/env python3
"""The page as viewers meet it, in headless Chromium driven over the DevTools
protocol (harness/cdp.py), each check in a fresh browser profile:

  phone     a phone's metrics and touch: the start screen while loading and
            when ready (portrait), a tap starts the show, the controls are at
            least 44 px, say what a press does, fade after a few seconds
            without input and come back on a tap; the hint to turn the phone
            shows in portrait, right under the picture; landscape gives the largest 2:1 picture; a tap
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
            the pointer on the button shows its key above it, never over it;
  lastframe a pause in the show's last frame: "play again" plays (the music
            clock runs again);
  spacestorm 100 Space presses within 0.1 s in edit mode, on an audio output
            whose changes land late, leave the music clock running (an even
            number of presses) and the context agreeing;
  canvas    the canvas shows the frame the page last checked, pixel for
            pixel as render_frames writes it and opaque, in the threaded and
            the one-thread build (frame 3000, the ring room, final);
  pastend   ?frames= past the show's last frame is refused with an error
            line, as render_frames refuses it; every result begins with the
            build that ran it;
  statichost the page on a host that sends no isolation headers (Python's
            http.server): the first visit reloads itself once, when its
            service worker is active, and runs threaded, in Chromium and in
            Firefox; with service workers refused, or isolation refused under
            the worker, it runs the one-thread build, says so and is loaded
            at most twice;
  fileorigin index.html opened as a file: Chromium (which blocks the page's
            reads) gets the plain words that it must be opened through a web
            server and the command that does it; Firefox (which allows them)
            plays the show;
  capabilities  a browser that is isolated but has no SharedArrayBuffer (as
            WebKit can be), or whose worker does not start, runs the one-thread
            build; one without WebAssembly, its SIMD or Web Audio, and a host
            that lacks a file, get a message in plain words (the missing
            file's never blames the connection);
  pagedecode the page's music as the browser decodes it against the desktop
            program's decode (match_recording): same length, same first
            sample, alike block by block, no drift;
  slowline  DevTools throttling to 1.6 Mbit/s and 150 ms: the progress shows
            bytes of the total within 1.5 s (about five of the line's round
            trips, with room for a busy two-processor machine), the start screen is ready within
            20 s, and a click during loading is remembered (the show starts
            by itself once ready); a reload then takes the files from the
            browser's cache (a few kB on the line);

and in every one of them: no console error or warning, no uncaught
exception, no failed request. Screenshots go to --shots DIR when given.

Usage: test_page.py PAGE_DIR --release RELEASE_DIR [--only NAME,...] [--shots DIR]
"""
import argparse
import base64
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness.cdp import Browser  # noqa: E402
from harness.marionette import Firefox  # noqa: E402
from harness.pageserver import PageServer  # noqa: E402
from harness.sound import SoundServer  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PHONE = (390, 844)  # CSS pixels of a current phone in portrait


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Context:
    def __init__(self, page, shots, release):
        self.page = page
        self.release = release
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="qs-page-")
        self.server = PageServer(page)
        self.url = self.server.url
        self.figures = []

    def close(self):
        self.server.close()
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
        picture, hint = element_box(b, "#show"), element_box(b, "#turn")
        gap = hint[1] - (picture[1] + picture[3])
        check(0 <= gap <= 24, f"the hint to turn the phone is {gap:.0f} px under the picture, not right under it")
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
        print(f"ok: phone: a tap started the show; the hint {gap:.0f} px under the picture; a {width:.0f}x{height:.0f} "
              "picture in landscape, button 44 px, faded and back, full screen by a tap")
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
        # The pointer rests on the button: its key shows, and covers no part
        # of it (a browser's own tooltip, from a title, would open over it).
        check(b.evaluate("document.getElementById('fullscreen').hasAttribute('title')") is False,
              "the full-screen button has a title, whose tooltip opens over the button")
        x, y, w, h = element_box(b, "#fullscreen")
        b.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x + w / 2, "y": y + h / 2})
        check(b.wait_for("getComputedStyle(document.getElementById('fullscreen-key')).opacity === '0.8'", 2),
              "the pointer on the button does not show its key")
        kx, ky, kw, kh = element_box(b, "#fullscreen-key")
        check(ky + kh <= y and b.evaluate("document.getElementById('fullscreen-key').textContent") == "or press Enter",
              f"the button's key at {kx:.0f},{ky:.0f} {kw:.0f}x{kh:.0f} covers the button at {x:.0f},{y:.0f} "
              f"{w:.0f}x{h:.0f}")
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
            check(lines[0] == "build quicksilver-st: one thread, WebAssembly SIMD128",
                  f"frames={frames}: the result does not begin with the build that ran it: {lines[:2]}")
            lines = lines[1:]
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


def native_picture(ctx, frame):
    """Frame `frame` of render_frames (final, its default seed) as RGB rows from the top."""
    out = os.path.join(ctx.work, "native-picture")
    subprocess.run([os.path.join(ctx.release, "render_frames"), "--from", str(frame), "--to", str(frame),
                    "--stage", "final", "--out", out], check=True, capture_output=True)
    with open(os.path.join(out, f"framedump_{frame:06d}.tga"), "rb") as f:
        tga = f.read()
    width, height = tga[12] | tga[13] << 8, tga[14] | tga[15] << 8
    rows = [tga[18 + y * width * 3:18 + (y + 1) * width * 3] for y in range(height)]
    # The frame file's rows run from the bottom, its pixels blue, green, red.
    rgb = bytearray()
    for row in reversed(rows):
        for x in range(0, len(row), 3):
            rgb += bytes((row[x + 2], row[x + 1], row[x]))
    return width, height, bytes(rgb)


def test_canvas(ctx):
    """The picture the page shows is the frame it computed: frame checks put
    each frame on the canvas, which is read back and held to render_frames's
    file of the same frame (channel order, rows, every pixel, alpha 255)."""
    check(ctx.release, "canvas needs --release DIR (render_frames)")
    frame = 3000
    width, height, expected = native_picture(ctx, frame)
    b = ctx.browser("canvas")
    try:
        for threads in ("1", "0"):
            b.go(ctx.url + f"?frames={frame}:{frame}:1&stage=final&seed=12345&threads={threads}")
            text = b.wait_for("/^done$/m.test(document.getElementById('result').textContent) && "
                              "document.getElementById('result').textContent", 120)
            check(text and f"framedump_{frame:06d}.tga " in text, f"threads={threads}: no frame checked: {text!r}")
            size, data = b.evaluate("""(() => {
              const c = document.getElementById('show');
              const bytes = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
              let text = '';
              for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
              return [[c.width, c.height], btoa(text)];
            })()""")
            rgba = base64.b64decode(data)
            check(size == [width, height], f"threads={threads}: the canvas is {size}, the frame {width}x{height}")
            alpha = set(rgba[3::4])
            check(alpha == {255}, f"threads={threads}: the canvas is not opaque: alpha {sorted(alpha)[:5]}")
            shown = bytes(v for i, v in enumerate(rgba) if i % 4 != 3)
            differ = [i // 3 for i in range(0, len(expected), 3) if shown[i:i + 3] != expected[i:i + 3]]
            if differ:
                at = differ[0]
                check(False, f"threads={threads}: {len(differ)} of {width * height} pixels differ from render_frames, "
                      f"the first at ({at % width}, {at // width}): {shown[3 * at:3 * at + 3].hex()} for "
                      f"{expected[3 * at:3 * at + 3].hex()}")
        no_problems(b, "canvas")
        print(f"ok: canvas: frame {frame} on the canvas equals render_frames, every pixel, opaque, in both builds")
    finally:
        b.close()


class StaticHost:
    """A plain static host, Python's http.server as `python3 -m http.server`
    runs it (no isolation headers), on a port the system picks; it keeps the
    path of every request it answers, so that a check can count the loads of
    the page itself."""

    def __init__(self, directory):
        answered = self.answered = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_request(self, code="-", size="-"):
                answered.append((self.command, self.path, int(code) if str(code).isdigit() else code))

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=directory))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def page_loads(self):
        return sum(1 for command, path, _ in self.answered
                   if command == "GET" and path.split("?")[0] in ("/", "/index.html"))

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def test_statichost(ctx):
    """The page on a plain static host: the first visit reloads itself once,
    when its service worker is active, and runs threaded, in Chromium and in
    Firefox; where service workers are refused, or the page stays unisolated
    under one, it runs the one-thread build and says so, reloading itself at
    most once."""
    cases = [
        # (what, script run before the page's, build, loads of the page)
        ("a first visit", "", "quicksilver-mt", 2),
        ("service workers refused", "delete Navigator.prototype.serviceWorker;", "quicksilver-st", 1),
        ("isolation refused under the worker",
         "Object.defineProperty(self, 'crossOriginIsolated', { get: () => false, configurable: true });",
         "quicksilver-st", 2),
    ]
    for what, script, build, loads in cases:
        host = StaticHost(ctx.page)
        b = ctx.browser("statichost")
        try:
            if script:
                b.call("Page.addScriptToEvaluateOnNewDocument", {"source": script})
            b.go(host.url)
            wait_ready(b)
            time.sleep(1)  # a second reload would have begun by now
            wait_ready(b)
            chosen, note = b.evaluate("[QS.build, document.getElementById('build-note').textContent]")
            check(chosen == build, f"{what}: the page on a plain host ran {chosen}, not {build}")
            check((build == "quicksilver-st") == ("no threads" in note),
                  f"{what}: the start screen's note says {note!r} for the build {chosen}")
            check(host.page_loads() == loads, f"{what}: the page was loaded {host.page_loads()} times, not {loads}: "
                  f"{host.answered}")
            b.click(400, 300)
            clock_runs(b, f"{what} on a plain host")
            no_problems(b, f"statichost, {what}")
        finally:
            b.close()
            host.close()
        shutil.rmtree(os.path.join(ctx.work, "profile-statichost"), ignore_errors=True)
    host = StaticHost(ctx.page)
    firefox = None
    try:
        firefox = Firefox(os.path.join(ctx.work, "firefox-statichost"), log=os.path.join(ctx.work, "firefox.log"))
        firefox.go(host.url)
        chosen = firefox.wait_for("self.QS && QS.phase === 'ready' && [QS.build, self.crossOriginIsolated]", 60)
        time.sleep(1)
        chosen = firefox.wait_for("self.QS && QS.phase === 'ready' && [QS.build, self.crossOriginIsolated]", 60)
        check(chosen == ["quicksilver-mt", True], f"Firefox: the first visit of a plain host ran {chosen}")
        check(host.page_loads() == 2, f"Firefox: the page was loaded {host.page_loads()} times, not twice")
    finally:
        if firefox:
            firefox.close()
        host.close()
    print(f"ok: statichost: a first visit reloads once and runs threaded (Chromium, Firefox); "
          f"{len(cases) - 1} refusals run one-thread, loaded at most twice")


def test_fileorigin(ctx):
    """index.html opened as a file: Chromium blocks the page's reads of the
    files beside it, and the page says in plain words that it must be opened
    through a web server, with the one command that does it, never blaming
    the connection; Firefox lets it read them, and the page plays (the
    one-thread build, its sound into a private sound server)."""
    url = "file://" + os.path.join(ctx.page, "index.html")
    b = ctx.browser("fileorigin")
    try:
        b.go(url)
        text = b.wait_for("self.QS && QS.phase === 'failed' && document.getElementById('message-text').textContent", 20)
        check(text, "Chromium: the page opened as a file shows no message: " +
              str(b.evaluate("document.body.innerText")))
        check("web server" in text and "python3 -m http.server" in text and "http://127.0.0.1:8000/" in text and
              "connection" not in text, f"Chromium: the page opened as a file says {text!r}")
    finally:
        b.close()
    with SoundServer() as sound:
        firefox = Firefox(os.path.join(ctx.work, "firefox-fileorigin"), log=os.path.join(ctx.work, "firefox.log"),
                          env=sound.environment())
        try:
            firefox.go(url)
            check(firefox.wait_for("self.QS && QS.phase === 'ready'", 60),
                  "Firefox: the page opened as a file did not become ready: " +
                  str(firefox.evaluate("document.body.innerText")))
            firefox.click(400, 300)
            first = firefox.wait_for("QS.phase === 'playing' && QS.timeMs > 0 && QS.timeMs", 10)
            time.sleep(1)
            second, build = firefox.evaluate("[QS.timeMs, QS.build]")
            check(first and second - first > 500, f"Firefox: the page opened as a file did not play: TimeMs {first}, "
                  f"a second later {second}")
        finally:
            firefox.close()
    print(f"ok: fileorigin: opened as a file, Chromium names the web server's command; Firefox plays ({build})")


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
        check(progress <= 1500, f"the progress showed only after {progress:.0f} ms (1500 ms allowed)")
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
    server = PageServer(broken)
    b = None
    try:
        b = ctx.browser("broken")
        b.go(server.url)
        text = b.wait_for("QS.phase === 'failed' && document.getElementById('message-text').textContent", 10)
        check(text and text.startswith("The show could not be loaded: ") and "quicksilver-mt.wasm" in text and
              "connection" not in text, f"a missing program file: the page says {text!r}")
    finally:
        if b:
            b.close()
        server.close()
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
    check(re.search(r"^jumps: 0$", report, re.M), f"the page's music jumps: {report}")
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


TESTS = {"phone": test_phone, "refused": test_refused, "geckolatency": test_geckolatency, "keyboard": test_keyboard,
         "lastframe": test_lastframe, "spacestorm": test_spacestorm, "canvas": test_canvas, "pastend": test_pastend,
         "statichost": test_statichost, "fileorigin": test_fileorigin, "slowline": test_slowline,
         "capabilities": test_capabilities, "pagedecode": test_pagedecode}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page")
    parser.add_argument("--only", default=",".join(TESTS))
    parser.add_argument("--shots")
    parser.add_argument("--release", help="the native release build (for canvas and pagedecode)")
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
