#!/usr/bin/env python3
"""Opens a page in headless Chromium and waits until it shows its start
screen ready for the viewer: the start screen visible and its hint saying
"click or press a key to start" (the music has loaded). Then it saves a
screenshot and prints which build the page loaded.

    page_start_screen.py URL SECONDS SCREENSHOT.png PROFILE_DIR

Status 0 when the start screen came within SECONDS, 1 otherwise (the page's
state, its console errors and uncaught exceptions are printed).

Chromium is driven through its DevTools protocol over a WebSocket, spoken
here with the standard library alone.
"""
import base64
import json
import os
import re
import socket
import struct
import subprocess
import sys
import time
import urllib.request

READY_HINT = "click or press a key to start"
STATE = ("JSON.stringify({start: !document.getElementById('start').hidden,"
         " hint: document.getElementById('start-hint').textContent,"
         " message: document.getElementById('message').hidden ? '' :"
         " document.getElementById('message-text').textContent,"
         " scripts: [...document.scripts].map(s => s.src.split('/').pop()).filter(Boolean)})")


class WebSocket:
    """A client WebSocket for text messages (RFC 6455), enough for DevTools."""

    def __init__(self, url):
        found = re.match(r"ws://([^:/]+):(\d+)(/.*)", url)
        self.sock = socket.create_connection((found.group(1), int(found.group(2))), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {found.group(3)} HTTP/1.1\r\nHost: {found.group(1)}:{found.group(2)}\r\n"
                           f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise OSError("DevTools closed the connection during the handshake")
            reply += chunk
        if not reply.startswith(b"HTTP/1.1 101"):
            raise OSError(f"DevTools refused the WebSocket: {reply[:80]!r}")
        self.buffer = reply.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        size = len(data)
        header = struct.pack("!B", 0x81)
        if size < 126:
            header += struct.pack("!B", 0x80 | size)
        elif size < 65536:
            header += struct.pack("!BH", 0x80 | 126, size)
        else:
            header += struct.pack("!BQ", 0x80 | 127, size)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _take(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise OSError("DevTools closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._take(2)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self._take(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self._take(8))[0]
            payload = self._take(size)
            if first & 0x0F == 0x8:
                raise OSError("DevTools closed the connection")
            if first & 0x0F in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()


class DevTools:
    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.receive())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise OSError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    url, seconds, screenshot, profile = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
    browser = subprocess.Popen(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                f"--user-data-dir={profile}", "--remote-debugging-port=0",
                                "--window-size=1280,720", "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.monotonic() > deadline or browser.poll() is not None:
                print("FAIL: Chromium did not open its DevTools port", file=sys.stderr)
                return 1
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        tools = DevTools(next(p for p in pages if p["type"] == "page")["webSocketDebuggerUrl"])
        tools.call("Runtime.enable")
        tools.call("Page.navigate", url=url)
        deadline = time.monotonic() + seconds
        state = {}
        while time.monotonic() < deadline:
            time.sleep(0.25)
            try:
                state = json.loads(tools.call("Runtime.evaluate", expression=STATE, returnByValue=True)
                                   ["result"]["value"])
            except (KeyError, TypeError, ValueError):
                continue  # the page is still loading
            if state["start"] and state["hint"] == READY_HINT:
                break
        problems = [e for e in tools.events if e.get("method") == "Runtime.exceptionThrown" or
                    (e.get("method") == "Runtime.consoleAPICalled" and e["params"]["type"] == "error")]
        shot = tools.call("Page.captureScreenshot", format="png")
        with open(screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print(f"page state: {json.dumps(state)}")
        for problem in problems:
            print(f"page error: {json.dumps(problem['params'])[:300]}")
        if not (state.get("start") and state.get("hint") == READY_HINT):
            print(f"FAIL: no start screen ready for the viewer within {seconds:g} s", file=sys.stderr)
            return 1
        if problems:
            print("FAIL: the page reported errors", file=sys.stderr)
            return 1
        return 0
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()


if __name__ == "__main__":
    sys.exit(main())
