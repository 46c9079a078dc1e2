#!/usr/bin/env python3
"""Serves the show's page with the two headers that make it cross-origin
isolated (so the threaded build can run), on 127.0.0.1 only.

Every file goes with a validator (an ETag from its size and modification
time, beside Last-Modified) and "Cache-Control: no-cache": a reload asks
whether each file changed and gets a bodiless 304 when it has not, and a
rebuilt file is sent anew.

Only files inside the page folder are served: a path that leads out of it,
through ".." or a symbolic link, is not found (404), a path with a NUL byte
is refused (400), and folders are never listed (403). The listen queue holds
128 connections, as a page fetches its files at once.

With --reports (for the tests), a POST to /report/<kind> (kind: result,
clock, screen, error) appends its body and a newline to DIR/<kind>.txt;
without it every POST is refused, so nothing the network sends is written
anywhere. A report needs a Content-Length of at most 1 MiB and a body of
exactly that length, and no Transfer-Encoding (a chunked body is refused,
never stored with its framing): otherwise it is refused (411, 400, 413) and
nothing is written. The reports of one server hold at most 16 MiB and 5000
posts in all; a post beyond either is refused with 507 and a line that says
which. A post whose write fails (a full disk: 507, another error: 500) leaves
its file as it was.

PORT 0 takes a free port; the line printed on start gives the port served.
"""
import argparse
import errno
import functools
import http.server
import os
import re
import sys
import threading
import urllib.parse

REPORT_KINDS = {"result", "clock", "screen", "error"}
MAX_REPORT_BYTES = 1 << 20
MAX_STORED_BYTES = 16 << 20
MAX_STORED_REPORTS = 5000
LISTEN_QUEUE = 128


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = LISTEN_QUEUE


class ReportStore:
    """The reports directory, one post at a time: the totals it holds and
    appends that are whole or undone."""

    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.posts = 0

    def stored_bytes(self):
        total = 0
        for kind in REPORT_KINDS:
            try:
                total += os.path.getsize(os.path.join(self.directory, kind + ".txt"))
            except OSError:
                pass
        return total

    @staticmethod
    def append(path, data):
        """Appends data whole; a failure cuts the file back to where it was."""
        fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        try:
            before = os.fstat(fd).st_size
            try:
                written = 0
                while written < len(data):
                    written += os.write(fd, data[written:])
            except OSError:
                os.ftruncate(fd, before)
                raise
        finally:
            os.close(fd)

    def add(self, kind, body):
        """None when stored, else (status, message); a refused post changes
        nothing."""
        with self.lock:
            if self.posts >= MAX_STORED_REPORTS:
                return 507, f"the reports hold {MAX_STORED_REPORTS} posts, the most this server stores"
            if self.stored_bytes() + len(body) + 1 > MAX_STORED_BYTES:
                return 507, f"the reports would pass {MAX_STORED_BYTES >> 20} MiB, the most this server stores"
            try:
                self.append(os.path.join(self.directory, kind + ".txt"), body + b"\n")
            except OSError as error:
                status = 507 if error.errno in (errno.ENOSPC, errno.EDQUOT) else 500
                return status, f"the report could not be written: {error.strerror}"
            self.posts += 1
            return None


class Handler(http.server.SimpleHTTPRequestHandler):
    reports = None  # a ReportStore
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

    def inside_page(self, path):
        """Whether a translated path, its links followed, lies in the page
        folder."""
        root = os.path.realpath(self.directory)
        return os.path.commonpath([root, os.path.realpath(path)]) == root

    def has_nul(self):
        return "\0" in urllib.parse.unquote(self.path)

    def list_directory(self, path):
        self.send_error(403, "folders are not listed")
        return None

    def send_head(self):
        if self.has_nul():
            self.send_error(400, "a path must not hold a NUL byte")
            return None
        if not self.inside_page(self.translate_path(self.path)):
            self.send_error(404)
            return None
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
        # The body of a refused post is not read: the connection closes.
        self.close_connection = True
        if self.has_nul():
            self.send_error(400, "a path must not hold a NUL byte")
            return
        kind = self.path.removeprefix("/report/")
        if self.reports is None or kind not in REPORT_KINDS:
            self.send_error(403)
            return
        if self.headers.get_all("Transfer-Encoding"):
            self.send_error(400, "a report goes with a Content-Length, not a Transfer-Encoding")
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
        refused = self.reports.add(kind, body)
        if refused:
            self.send_error(*refused)
            return
        self.close_connection = False
        self.send_response(204)
        self.end_headers()

    def log_message(self, format, *args):
        pass


def port_number(text):
    if not re.fullmatch(r"[0-9]+", text) or not 0 <= int(text) <= 65535:
        raise argparse.ArgumentTypeError(f"the port must be a whole number from 0 (any free one) to 65535, not {text!r}")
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
                        help="the port on 127.0.0.1 (default 8000; 0: any free one)")
    parser.add_argument("--reports", metavar="DIR", type=directory, help="where the page's reports are stored")
    args = parser.parse_intermixed_args(argv[1:])
    Handler.reports = ReportStore(args.reports) if args.reports else None
    Handler.extensions_map[".wasm"] = "application/wasm"
    Handler.extensions_map[".js"] = "text/javascript"
    try:
        server = Server(("127.0.0.1", args.port), functools.partial(Handler, directory=args.page))
    except OSError as error:
        sys.exit(f"serve.py: cannot serve on 127.0.0.1:{args.port}: {error.strerror}")
    print(f"Serving the show at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main(sys.argv)
