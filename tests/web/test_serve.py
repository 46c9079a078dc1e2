#!/usr/bin/env python3
"""The page's server (platform/web/serve.py) against bad requests and bad
command lines: each is refused with a clear status or usage message, and no
bad request writes anything into the reports directory. Only files of the
page folder are served (no NUL bytes, no way out through a link, no folder
listed), the reports are limited in all, a failed write stores nothing (on a
full disk: the 1 MiB tmpfs of tests/full_disk.py), and the listen queue takes
a page's files fetched at once.

Run directly or with `python3 -m unittest`; it starts serve.py on port 0 of
127.0.0.1 and reads the port it serves from its first line.
"""
import http.client
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "platform", "web", "serve.py")
sys.path.insert(0, os.path.join(HERE, ".."))
from full_disk import FULL_REASON, full_disk  # noqa: E402

LIMIT = 1 << 20  # the largest report body the server takes
STORED_LIMIT = 16 << 20  # the most the reports hold in all
POSTS_LIMIT = 5000
# Only a safety net against a server that never answers or never exits.
WAIT_SECONDS = 20


def start_server(page, reports=None):
    """serve.py on a free port; returns the process and the port it serves."""
    command = [sys.executable, SERVE, page, "0"] + (["--reports", reports] if reports else [])
    server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:([0-9]+)/", line)
    if not found:
        server.kill()
        server.wait()
        raise RuntimeError(f"serve.py did not start: {line!r} {server.stderr.read()!r}")
    return server, int(found.group(1))


def stop_server(server):
    server.kill()
    server.wait()
    server.stdout.close()
    server.stderr.close()


def answer_of(port, head, body=b""):
    """The status code and the whole answer to a raw request (status None
    when the server closed the connection without one)."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as s:
        s.sendall(head.encode("latin-1") + b"\r\n\r\n" + body)
        s.shutdown(socket.SHUT_WR)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    return (int(answer.split(b" ", 2)[1]) if answer else None), answer


def post(port, kind, body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT_SECONDS)
    connection.request("POST", "/report/" + kind, body=body)
    response = connection.getresponse()
    text = response.read()
    connection.close()
    return response.status, text


def raw_request(port, head, body=b""):
    """Sends head (request line and headers, without the blank line) and body,
    closes the sending side, and returns the status code of the answer (None
    when the server closed the connection without one)."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as s:
        s.sendall(head.encode("latin-1") + b"\r\n\r\n" + body)
        s.shutdown(socket.SHUT_WR)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    if not answer:
        return None
    return int(answer.split(b" ", 2)[1])


def make_page(folder):
    page = os.path.join(folder, "page")
    os.mkdir(page)
    with open(os.path.join(page, "index.html"), "w") as f:
        f.write("<!doctype html><title>page</title>\n")
    with open(os.path.join(page, "show.wasm"), "wb") as f:
        f.write(b"\0asm")
    return page


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.page = make_page(cls.dir.name)
        cls.reports = os.path.join(cls.dir.name, "reports")
        os.mkdir(cls.reports)
        # Outside the page: a file, and a folder, each reached by a link
        # from inside it; inside: a link to a page file, and a folder
        # without an index.
        os.mkdir(os.path.join(cls.dir.name, "private"))
        with open(os.path.join(cls.dir.name, "secret.txt"), "w") as f:
            f.write("not for the network\n")
        os.symlink("../secret.txt", os.path.join(cls.page, "out.txt"))
        os.symlink("../private", os.path.join(cls.page, "out"))
        with open(os.path.join(cls.dir.name, "private", "key.txt"), "w") as f:
            f.write("not for the network\n")
        os.symlink("index.html", os.path.join(cls.page, "same.html"))
        os.mkdir(os.path.join(cls.page, "assets"))
        with open(os.path.join(cls.page, "assets", "listed-name.png"), "wb") as f:
            f.write(b"png")
        cls.server, cls.port = start_server(cls.page, cls.reports)

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.server)
        cls.dir.cleanup()

    def setUp(self):
        self.clear()

    def clear(self):
        for name in os.listdir(self.reports):
            os.remove(os.path.join(self.reports, name))

    def written(self):
        written = {}
        for name in os.listdir(self.reports):
            with open(os.path.join(self.reports, name), "rb") as f:
                written[name] = f.read()
        return written

    def test_page_is_served_cross_origin_isolated(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT_SECONDS)
        for path, content_type in [("/", "text/html"), ("/show.wasm", "application/wasm")]:
            connection.request("GET", path)
            response = connection.getresponse()
            response.read()
            self.assertEqual(response.status, 200, path)
            self.assertEqual(response.getheader("Content-Type"), content_type, path)
            self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin", path)
            self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"), "require-corp", path)
        connection.close()

    def test_a_reload_revalidates_and_a_rebuilt_file_is_sent_anew(self):
        path = os.path.join(self.page, "show.wasm")
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT_SECONDS)

        def get(headers):
            connection.request("GET", "/show.wasm", headers=headers)
            response = connection.getresponse()
            return response, response.read()

        first, body = get({})
        tag = first.getheader("ETag")
        self.assertEqual(first.status, 200)
        self.assertEqual(first.getheader("Cache-Control"), "no-cache")
        self.assertTrue(tag and first.getheader("Last-Modified"))
        again, body = get({"If-None-Match": tag, "If-Modified-Since": first.getheader("Last-Modified")})
        self.assertEqual((again.status, body), (304, b""))
        # Rebuilt within the same second, with the same size: the
        # second-resolution Last-Modified alone would call it unchanged.
        status = os.stat(path)
        with open(path, "wb") as f:
            f.write(b"\0ASM")
        os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns + 1000))
        rebuilt, body = get({"If-None-Match": tag, "If-Modified-Since": first.getheader("Last-Modified")})
        self.assertEqual((rebuilt.status, body), (200, b"\0ASM"))
        self.assertNotEqual(rebuilt.getheader("ETag"), tag)
        connection.close()

    def test_reports_are_appended_per_kind(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT_SECONDS)
        for kind, body in [("error", b"first"), ("clock", b"1.0 20"), ("error", b"second"), ("result", b"x" * LIMIT)]:
            connection.request("POST", "/report/" + kind, body=body)
            response = connection.getresponse()
            response.read()
            self.assertEqual(response.status, 204, kind)
        connection.close()
        self.assertEqual(self.written(), {"error.txt": b"first\nsecond\n", "clock.txt": b"1.0 20\n",
                                          "result.txt": b"x" * LIMIT + b"\n"})

    def test_bad_requests_are_refused_and_write_nothing(self):
        post = "POST /report/error HTTP/1.1\r\nHost: 127.0.0.1"
        cases = [
            # (what, request head, body, status)
            ("no Content-Length", post, b"lost", 411),
            ("a negative Content-Length", post + "\r\nContent-Length: -1", b"read to the end", 400),
            ("a non-numeric Content-Length", post + "\r\nContent-Length: ten", b"0123456789", 400),
            ("an empty Content-Length", post + "\r\nContent-Length: ", b"", 400),
            ("a signed Content-Length", post + "\r\nContent-Length: +4", b"abcd", 400),
            ("a Content-Length in superscript digits", post + "\r\nContent-Length: \u00b2", b"ab", 400),
            ("two different Content-Lengths", post + "\r\nContent-Length: 4\r\nContent-Length: 2", b"abcd", 400),
            ("a body over 1 MiB", post + f"\r\nContent-Length: {LIMIT + 1}", b"cut short", 413),
            ("a body shorter than its Content-Length", post + "\r\nContent-Length: 100", b"only this", 400),
            ("an unknown report kind", "POST /report/other HTTP/1.1\r\nContent-Length: 1", b"x", 403),
            ("a path out of the reports", "POST /report/../error HTTP/1.1\r\nContent-Length: 1", b"x", 403),
            ("a chunked body with a Content-Length",
             post + "\r\nTransfer-Encoding: chunked\r\nContent-Length: 10", b"5\r\nhello\r\n0\r\n\r\n", 400),
            ("a chunked body", post + "\r\nTransfer-Encoding: chunked", b"5\r\nhello\r\n0\r\n\r\n", 400),
            ("a NUL byte in the path", "POST /report/error%00 HTTP/1.1\r\nContent-Length: 1", b"x", 400),
        ]
        for what, head, body, status in cases:
            with self.subTest(what):
                self.clear()
                self.assertEqual(raw_request(self.port, head, body), status)
                self.assertEqual(self.written(), {})
        # The server still answers after all of them.
        self.clear()
        self.assertEqual(raw_request(self.port, post + "\r\nContent-Length: 2", b"ok"), 204)
        self.assertEqual(self.written(), {"error.txt": b"ok\n"})


    def test_only_files_of_the_page_are_served(self):
        cases = [
            # (what, path, status, text the answer must not hold)
            ("a NUL byte", "/index.html%00", 400, None),
            ("a NUL byte before a folder", "/%00/index.html", 400, None),
            ("a link to a file outside", "/out.txt", 404, b"not for the network"),
            ("a link to a folder outside", "/out/key.txt", 404, b"not for the network"),
            ("the linked folder itself", "/out/", 404, b"key.txt"),
            ("a folder without an index", "/assets/", 403, b"listed-name"),
            ("a link to a file inside", "/same.html", 200, None),
        ]
        for what, path, status, hidden in cases:
            for method in ("GET", "HEAD"):
                with self.subTest(what, method=method):
                    got, answer = answer_of(self.port, f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                       "Connection: close")
                    self.assertEqual(got, status, answer[:200])
                    if hidden:
                        self.assertNotIn(hidden, answer)
        self.assertEqual(answer_of(self.port, "GET / HTTP/1.1\r\nConnection: close")[0], 200)

    def test_the_listen_queue_takes_a_page_fetched_at_once(self):
        listing = subprocess.run(["ss", "-ltnH", f"sport = :{self.port}"], capture_output=True, text=True,
                                 check=True).stdout.split()
        # State, Recv-Q, then Send-Q: for a listening socket, its queue.
        self.assertGreaterEqual(int(listing[2]), 128, listing)


class LimitTest(unittest.TestCase):
    """The limits of --reports in all, each on a server of its own."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.page = make_page(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def stored(self, reports):
        return sum(os.path.getsize(os.path.join(reports, n)) for n in os.listdir(reports))

    def test_the_reports_hold_at_most_16_mib(self):
        reports = os.path.join(self.dir.name, "reports")
        os.mkdir(reports)
        server, port = start_server(self.page, reports)
        try:
            statuses = [post(port, "result", b"x" * LIMIT)[0] for _ in range(15)]
            self.assertEqual(statuses, [204] * 15)
            status, text = post(port, "result", b"x" * LIMIT)
            self.assertEqual(status, 507)
            self.assertIn(b"16 MiB", text)
            self.assertEqual(self.stored(reports), 15 * (LIMIT + 1))
            self.assertEqual(post(port, "clock", b"1.0 20")[0], 204, "a small one still fits")
        finally:
            stop_server(server)

    def test_the_reports_hold_at_most_5000_posts(self):
        reports = os.path.join(self.dir.name, "reports")
        os.mkdir(reports)
        server, port = start_server(self.page, reports)
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT_SECONDS)
            for n in range(POSTS_LIMIT):
                connection.request("POST", "/report/clock", body=b"1")
                response = connection.getresponse()
                response.read()
                self.assertEqual(response.status, 204, n)
            connection.close()
            status, text = post(port, "clock", b"1")
            self.assertEqual(status, 507)
            self.assertIn(b"5000 posts", text)
            self.assertEqual(self.stored(reports), 2 * POSTS_LIMIT)
        finally:
            stop_server(server)

    def test_a_failed_write_stores_nothing_of_its_post(self):
        with full_disk() as reports:
            with open(os.path.join(reports, "error.txt"), "wb") as f:
                f.write(b"earlier\n")
            # Room for less than the post.
            with open(os.path.join(reports, "filler"), "wb") as f:
                f.write(b"\0" * (900 << 10))
            server, port = start_server(self.page, reports)
            try:
                status, text = post(port, "error", b"y" * (512 << 10))
                self.assertEqual(status, 507)
                self.assertIn(FULL_REASON.encode(), text)
                with open(os.path.join(reports, "error.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"earlier\n")
                self.assertEqual(post(port, "error", b"short")[0], 204, "what fits is still stored")
            finally:
                stop_server(server)


class CommandLineTest(unittest.TestCase):
    def test_bad_command_lines_print_usage_and_exit_2(self):
        with tempfile.TemporaryDirectory() as page:
            port = "8000"
            missing = os.path.join(page, "missing")
            cases = [
                # (what, arguments, a word the message must contain)
                ("no arguments", [], "PAGE_DIR"),
                ("--reports without a directory", [page, port, "--reports"], "--reports"),
                ("a port in other digits", [page, "\u00b2"], "port"),
                ("a port that is not a number", [page, "http"], "port"),
                ("a negative port", [page, "-1"], "port"),
                ("a port over 65535", [page, "65536"], "port"),
                ("an unknown option", [page, port, "--report", page], "--report"),
                ("an extra argument", [page, port, "more"], "more"),
                ("a page directory that does not exist", [missing, port], missing),
                ("a reports directory that does not exist", [page, port, "--reports", missing], missing),
            ]
            for what, args, word in cases:
                with self.subTest(what):
                    try:
                        run = subprocess.run([sys.executable, SERVE, *args], capture_output=True, text=True,
                                             timeout=WAIT_SECONDS)
                    except subprocess.TimeoutExpired:
                        self.fail(f"serve.py {args} started serving")
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertIn("usage:", run.stderr.lower())
                    self.assertIn(word, run.stderr)
                    self.assertNotIn("Traceback", run.stderr)


if __name__ == "__main__":
    unittest.main()
