"""A small client of the Chrome DevTools Protocol over Chromium's
--remote-debugging-pipe (file descriptors 3 and 4, messages ended by a NUL
byte), for the page tests: it opens a tab, evaluates JavaScript in it,
dispatches trusted input (taps, keys, clicks), emulates a phone or a slow
line, and keeps the tab's console messages, exceptions and failed requests.
"""
import base64
import json
import os
import select
import subprocess
import time


class Browser:
    def __init__(self, profile, headless=True, extra_flags=()):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                 "--user-data-dir=" + profile, "--remote-debugging-pipe", "--mute-audio",
                 "--disable-features=Translate,MediaRouter", "--disable-background-networking"]
        if headless:
            flags.append("--headless=new")
        flags += list(extra_flags)

        # Chromium reads commands from fd 3 and writes answers to fd 4; fresh
        # copies first, so that neither end is overwritten by the other.
        def child_fds():
            read, write = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read, 3)
            os.dup2(write, 4)

        self.process = subprocess.Popen(["chromium", *flags, "about:blank"], preexec_fn=child_fds,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from Chromium")
            ready, _, _ = select.select([self.from_browser], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed its debugging pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def pump(self, seconds):
        """Collects events for this long."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                answer = self._read_message(deadline)
            except TimeoutError:
                return
            if "method" in answer:
                self.events.append(answer)

    def open_tab(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ["Runtime", "Log", "Network", "Page"]:
            self.call(domain + ".enable")

    def go(self, url):
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds, poll=0.05):
        """The first truthy value of expression within seconds, or None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression, timeout=max(1, deadline - time.monotonic()))
            except RuntimeError:
                value = None
            if value:
                return value
            self.pump(poll)
        return None

    # Input, as trusted events that count as the user's own.
    def tap(self, x, y):
        point = [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def click(self, x, y):
        for kind in ["mouseMoved", "mousePressed", "mouseReleased"]:
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    KEYS = {"Enter": (13, "\r"), " ": (32, " "), "e": (69, "e"), "PageUp": (33, ""), "PageDown": (34, ""),
            "Tab": (9, "")}

    def key(self, name):
        code, text = self.KEYS[name]
        down = {"type": "keyDown" if text else "rawKeyDown", "key": name, "windowsVirtualKeyCode": code,
                "code": {" ": "Space", "e": "KeyE"}.get(name, name)}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": name, "windowsVirtualKeyCode": code,
                                             "code": down["code"]})

    def phone(self, width, height, landscape=False):
        if landscape:
            width, height = height, width
        self.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
            "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                  "angle": 90 if landscape else 0}})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    # What went wrong in the tab: console errors and warnings, uncaught
    # exceptions, failed requests and answers of 400 and over.
    def problems(self):
        self.pump(0.2)
        found = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
                found.append(f"console {params['type']}: {text}")
            elif method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:300])
            elif method == "Log.entryAdded" and params["entry"].get("level") in ("error", "warning"):
                entry = params["entry"]
                found.append(f"log {entry['level']}: {entry.get('text')} {entry.get('url', '')}")
            elif method == "Network.loadingFailed" and not params.get("canceled"):
                found.append(f"request failed: {params.get('errorText')} ({params.get('requestId')})")
            elif method == "Network.responseReceived" and params["response"]["status"] >= 400:
                found.append(f"request answered {params['response']['status']}: {params['response']['url']}")
        return found
