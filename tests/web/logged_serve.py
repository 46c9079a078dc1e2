#!/usr/bin/env python3
"""platform/web/serve.py as it is, with every request it answers written to
a log: one line "<status> <method> <path>" per request, in LOG_FILE, so that a
test can see failed requests in any browser, also in those whose console it
cannot read.

Usage: logged_serve.py LOG_FILE PAGE_DIR PORT [--reports DIR]
"""
import importlib.util
import os
import sys
import threading

here = os.path.dirname(os.path.abspath(__file__))
server_spec = importlib.util.spec_from_file_location("serve", os.path.join(here, "..", "..", "platform", "web", "serve.py"))
serve = importlib.util.module_from_spec(server_spec)
server_spec.loader.exec_module(serve)

log_lock = threading.Lock()


class LoggedHandler(serve.Handler):
    def log_request(self, code="-", size="-"):
        with log_lock, open(LOG_FILE, "a") as log:
            log.write(f"{getattr(code, 'value', code)} {self.command} {self.path}\n")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    LOG_FILE = sys.argv[1]
    serve.Handler = LoggedHandler
    serve.main([sys.argv[0]] + sys.argv[2:])
