"""A small client of Firefox's built-in remote protocol (Marionette), for the
page's checks and benchmarks in Firefox: it starts Firefox with a fresh
profile that asks nothing and fetches nothing from elsewhere, on a port that
Firefox picks itself (the profile's marionette.port is 0; Firefox writes the
port it bound to 127.0.0.1 into MarionetteActivePort in the profile), opens
one session and navigates and evaluates JavaScript in its tab.

Messages are "LENGTH:JSON"; a command is [0, id, name, parameters], its
answer [1, id, error, result].
"""
import json
import os
import signal
import socket
import subprocess
import time

# A profile for checks: no first-run questions, updates, telemetry,
# experiments or new-tab page; the page's console copied to standard output.
QUIET_PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.enabled": False,
    "browser.startup.page": 0,
    "browser.newtabpage.enabled": False,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "devtools.console.stdout.content": True,
    "marionette.port": 0,
}


def write_profile(profile, preferences=None):
    """Writes user.js of a fresh profile directory: the quiet preferences and
    those given (a name and a bool, int or str each)."""
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w") as out:
        for name, value in {**QUIET_PREFERENCES, **(preferences or {})}.items():
            out.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")


class Firefox:
    def __init__(self, profile, preferences=None, headless=True, log=None, start_seconds=60, env=None):
        write_profile(profile, preferences)
        self.profile = profile
        command = ["firefox-esr", "--marionette", "--no-remote", "--profile", profile]
        if headless:
            command.append("--headless")
        self.log = open(log, "ab") if log else subprocess.DEVNULL
        # A process group of its own, so that closing ends all its processes.
        self.process = subprocess.Popen(command + ["about:blank"], stdout=self.log, stderr=subprocess.STDOUT,
                                        env=env, start_new_session=True)
        self.socket = None
        self.buffer = b""
        self.next_id = 0
        try:
            self._connect(start_seconds)
            session = self.call("WebDriver:NewSession",
                                {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": False}}})
            self.version = session.get("capabilities", {}).get("browserVersion", "")
        except BaseException:
            self.close()
            raise

    def _connect(self, seconds):
        deadline = time.monotonic() + seconds
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"Firefox ended (status {self.process.returncode}) before it took commands")
            try:
                with open(port_file) as f:
                    port = int(f.read().strip())
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
                self._read(time.monotonic() + 10)  # the greeting: protocol and application
                return
            except (OSError, ValueError):
                if self.socket:
                    self.socket.close()
                    self.socket = None
                time.sleep(0.1)
        raise TimeoutError(f"Firefox did not open its remote port within {seconds} s")

    def close(self):
        if self.socket:
            try:
                self.call("Marionette:Quit", {"flags": ["eForceQuit"]}, timeout=10)
            except Exception:
                pass
            self.socket.close()
            self.socket = None
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        if self.log is not subprocess.DEVNULL:
            self.log.close()

    def _read(self, deadline):
        while True:
            head, colon, rest = self.buffer.partition(b":")
            if colon and head.isdigit() and len(rest) >= int(head):
                length = int(head)
                self.buffer = rest[length:]
                return json.loads(rest[:length])
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no answer from Firefox")
            self.socket.settimeout(remaining)
            try:
                chunk = self.socket.recv(1 << 20)
            except socket.timeout:
                raise TimeoutError("no answer from Firefox") from None
            if not chunk:
                raise RuntimeError("Firefox closed its remote connection")
            self.buffer += chunk

    def call(self, name, parameters=None, timeout=60):
        self.next_id += 1
        message = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read(deadline)
            if isinstance(answer, list) and len(answer) == 4 and answer[0] == 1 and answer[1] == self.next_id:
                if answer[2]:
                    raise RuntimeError(f"{name}: {answer[2].get('error')}: {answer[2].get('message')}")
                return answer[3]

    def go(self, url):
        """Navigates; returns once the page has loaded (or at once for an
        address that loads nothing new)."""
        self.call("WebDriver:Navigate", {"url": url}, timeout=120)

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression in the page."""
        answer = self.call("WebDriver:ExecuteScript", {"script": f"return ({expression});", "args": [],
                                                       "scriptTimeout": int(timeout * 1000)}, timeout=timeout + 5)
        return answer.get("value")

    def click(self, x, y):
        """A mouse click at the point of the page's viewport, as the viewer's own."""
        self.call("WebDriver:PerformActions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.call("WebDriver:ReleaseActions")

    def wait_for(self, expression, seconds, poll=0.1):
        """The first truthy value of expression within seconds, or None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression, timeout=max(1, deadline - time.monotonic()))
            except RuntimeError:
                value = None
            if value:
                return value
            time.sleep(poll)
        return None
