#!/usr/bin/env python3
"""Opens the page in WebKitGTK's MiniBrowser through WebKitWebDriver (the W3C
WebDriver protocol, harness/webdriver.py) for tests/web/test_engines.py:

  webkit_page.py DRIVER_URL PAGE_URL frames SECONDS
      until the page has reported its result or an error (at most SECONDS);
  webkit_page.py DRIVER_URL PAGE_URL start SECONDS SHOT_PREFIX COUNT
      until the start screen waits (at most SECONDS), a screenshot
      (SHOT_PREFIX-start.png), a real pointer click in the page, then until
      COUNT clock reports have come (the number the check watches; at most
      SECONDS more) and a screenshot of the show
      (SHOT_PREFIX-show.png).

The page's reports (report=1 in PAGE_URL) go to the test's server; this
script only waits for them, reading the server's report directory given in
the environment variable REPORTS. It prints the page's state when it gives
up waiting, and ends with status 1 when the browser cannot be driven.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import webdriver  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
STATE = ("return [document.readyState, (document.querySelector('.screen:not([hidden])') || {}).id || '', "
         "document.body.innerText.slice(0, 200), self.crossOriginIsolated, typeof SharedArrayBuffer]")


def reported(kind):
    try:
        with open(os.path.join(os.environ["REPORTS"], kind + ".txt")) as f:
            return f.read()
    except OSError:
        return ""


def wait(seconds, ready):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ready():
            return True
        time.sleep(0.1)
    return False


def main(argv):
    driver_url, page_url, mode, seconds = argv[1], argv[2], argv[3], float(argv[4])
    binary = os.environ.get("MINIBROWSER", MINIBROWSER)
    session = webdriver.Session(driver_url, {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}})
    try:
        session.call("POST", "/window/rect", {"x": 0, "y": 0, "width": 1280, "height": 720})
        session.navigate(page_url)
        if mode == "frames":
            if not wait(seconds, lambda: reported("result") or reported("error")):
                print(f"webkit_page.py: no result after {seconds:.0f} s; the page: {session.execute(STATE)}")
            return 0
        shots, watched = argv[5], int(argv[6])
        if not wait(seconds, lambda: "start" in reported("screen").split() or reported("error")):
            print(f"webkit_page.py: no start screen after {seconds:.0f} s; the page: {session.execute(STATE)}")
            session.screenshot(shots + "-start.png")
            return 0
        time.sleep(0.5)  # the screen has been drawn
        session.screenshot(shots + "-start.png")
        width, height = session.execute("return [innerWidth, innerHeight]")
        session.click_at(width // 2, height // 3)
        if not wait(seconds, lambda: len(reported("clock").splitlines()) >= watched or reported("error")):
            print(f"webkit_page.py: the click did not start the show within {seconds:.0f} s; the page: "
                  f"{session.execute(STATE)}")
        session.screenshot(shots + "-show.png")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (webdriver.WebDriverError, OSError) as error:
        sys.exit(f"webkit_page.py: {error}")
