#!/usr/bin/env python3
"""Serves the show's page with the two headers that make it cross-origin
isolated (so the threaded build can run), on 127.0.0.1 only.

Every file goes with a validator (an ETag from its size and modification
time, beside Last-Modified) and "Cache-Control: no-cache": a reload asks
whether each file changed and gets a bodiless 304 when it has not, and a
rebuilt file is sent anew.

With --reports (for the tests), a POST to /report/<kind> (kind: result,
clock, screen, error) appends its body and a newline to DIR/<kind>.txt;
without it every POST is refused, so nothing the network sends is written
anywhere. A report needs a Content-Length of at most 1 MiB and a body of
exactly that length: otherwise it is refused (411, 400, 413) and nothing is
written.
"""
import argparse
import functools
import http.server
import os
import re
import sys

REPORT_KINDS = {"result", "clock", "screen", "error"}
MAX_REPORT_BYTES = 1 << 20


class Handler(http.server.SimpleHTTPRequestHandler):
    reports = None
    # A client that stops sending in the middle of a request loses its
    # connection instead of holding a thread forever.
    timeout = 60

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def etag(self):
        """The validator of the file the GET names, or None for no file."""
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        try:
            status = os.stat(path)
        except OSError:
            return None
        return f'"{status.st_size:x}-{status.st_mtime_ns:x}"'

    def send_head(self):
        # The ETag decides (the second-resolution Last-Modified could miss a
        # rebuild within the same second); SimpleHTTPRequestHandler already
        # ignores If-Modified-Since when If-None-Match is there.
        tag = self.etag()
        if tag is not None and tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        self.current_etag = tag
        return super().send_head()

    def send_header(self, keyword, value):
        super().send_header(keyword, value)
        # The ETag goes with every full answer, beside Last-Modified.
        if keyword == "Last-Modified" and getattr(self, "current_etag", None):
            super().send_header("ETag", self.current_etag)

    def do_POST(self):
        kind = self.path.removeprefix("/report/")
        if self.reports is None or kind not in REPORT_KINDS:
            self.send_error(403)
            return
        lengths = set(self.headers.get_all("Content-Length", []))
        if not lengths:
            self.send_error(411)
            return
        # Digits only: int() would also take a sign, blanks and other
        # scripts' digits, and a negative length would read to the end of
        # the stream.
        if len(lengths) != 1 or not re.fullmatch(r"[0-9]+", length_text := lengths.pop().strip()):
            self.send_error(400, "Content-Length must be one whole number of bytes")
            return
        length = int(length_text)
        if length > MAX_REPORT_BYTES:
            self.send_error(413, f"a report takes at most {MAX_REPORT_BYTES} bytes")
            return
        body = self.rfile.read(length)
        if len(body) != length:
            self.send_error(400, "the body is shorter than its Content-Length")
            return
        try:
            with open(os.path.join(self.reports, kind + ".txt"), "ab") as out:
                out.write(body + b"\n")
        except OSError as error:
            self.send_error(500, f"the report could not be written: {error.strerror}")
            return
        self.send_response(204)
        self.end_headers()

    def log_message(self, format, *args):
        pass


def port_number(text):
    if not re.fullmatch(r"[0-9]+", text) or not 1 <= int(text) <= 65535:
        raise argparse.ArgumentTypeError(f"the port must be a whole number from 1 to 65535, not {text!r}")
    return int(text)


def directory(text):
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"no such directory: {text}")
    return text


def main(argv):
    parser = argparse.ArgumentParser(prog="serve.py", description=__doc__, allow_abbrev=False,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page", metavar="PAGE_DIR", type=directory, help="the built page (build/web-page)")
    parser.add_argument("port", metavar="PORT", type=port_number, nargs="?", default=8000,
                        help="the port on 127.0.0.1 (default 8000)")
    parser.add_argument("--reports", metavar="DIR", type=directory, help="where the page's reports are stored")
    args = parser.parse_intermixed_args(argv[1:])
    Handler.reports = args.reports
    Handler.extensions_map[".wasm"] = "application/wasm"
    Handler.extensions_map[".js"] = "text/javascript"
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                                 functools.partial(Handler, directory=args.page))
    except OSError as error:
        sys.exit(f"serve.py: cannot serve on 127.0.0.1:{args.port}: {error.strerror}")
    print(f"Serving the show at http://127.0.0.1:{args.port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main(sys.argv)
