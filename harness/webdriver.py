"""A small client of the W3C WebDriver protocol (Python's standard library
only), enough to drive WebKitGTK's MiniBrowser through WebKitWebDriver:
sessions, navigation, scripts, pointer clicks and screenshots."""
import base64
import json
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, driver_url, capabilities, timeout=60):
        self.driver_url = driver_url.rstrip("/")
        self.timeout = timeout
        value = self._call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.id = value["sessionId"]
        self.capabilities = value.get("capabilities", {})

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.driver_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as response:
                reply = json.load(response)
        except urllib.error.HTTPError as error:
            try:
                value = json.load(error).get("value", {})
                message = f"{value.get('error')}: {value.get('message')}"
            except ValueError:
                message = str(error)
            raise WebDriverError(f"{method} {path}: {message}") from None
        return reply.get("value")

    def call(self, method, path, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def navigate(self, url):
        self.call("POST", "/url", {"url": url})

    def execute(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def click_at(self, x, y):
        """A real pointer click (move, press, release) at viewport point x, y."""
        self.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "x": x, "y": y, "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.call("DELETE", "/actions")

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.call("GET", "/screenshot")))

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.id}")
        except (WebDriverError, OSError):
            pass
