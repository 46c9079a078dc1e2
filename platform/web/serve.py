#!/usr/bin/env python3
"""Serves the show's page with the two headers that make it cross-origin
isolated (so the threaded build can run), on 127.0.0.1 only.

Usage: serve.py PAGE_DIR [PORT] [--reports DIR]

With --reports (for the tests), a POST to /report/<kind> (kind: result,
clock, error) appends its body to DIR/<kind>.txt; without it every POST is
refused, so nothing the network sends is written anywhere.
"""
import functools
import http.server
import os
import sys

REPORT_KINDS = {"result", "clock", "error"}


class Handler(http.server.SimpleHTTPRequestHandler):
    reports = None

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_POST(self):
        kind = self.path.removeprefix("/report/")
        if self.reports is None or kind not in REPORT_KINDS:
            self.send_error(403)
            return
        length = min(int(self.headers.get("Content-Length", 0)), 1 << 20)
        body = self.rfile.read(length)
        with open(os.path.join(self.reports, kind + ".txt"), "ab") as out:
            out.write(body + b"\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, format, *args):
        pass


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if not args:
        sys.exit(__doc__)
    if "--reports" in argv:
        Handler.reports = argv[argv.index("--reports") + 1]
        args.remove(Handler.reports)
    page = args[0]
    port_text = args[1] if len(args) > 1 else "8000"
    if not port_text.isdigit() or not 1 <= int(port_text) <= 65535:
        sys.exit(f"serve.py: the port must be a whole number from 1 to 65535, not {port_text!r}")
    port = int(port_text)
    Handler.extensions_map[".wasm"] = "application/wasm"
    Handler.extensions_map[".js"] = "text/javascript"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=page))
    print(f"Serving the show at http://127.0.0.1:{port}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv)
