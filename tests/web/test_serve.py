#!/usr/bin/env python3
"""The page's server (platform/web/serve.py) against bad requests and bad
command lines: each is refused with a clear status or usage message, and no
bad request writes anything into the reports directory.

Run directly or with `python3 -m unittest`; it starts serve.py on a free port
of 127.0.0.1 only.
"""
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web", "serve.py")
LIMIT = 1 << 20  # the largest report body the server takes
# Only a safety net against a server that never answers or never exits.
WAIT_SECONDS = 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.page = os.path.join(cls.dir.name, "page")
        cls.reports = os.path.join(cls.dir.name, "reports")
        os.mkdir(cls.page)
        os.mkdir(cls.reports)
        with open(os.path.join(cls.page, "index.html"), "w") as f:
            f.write("<!doctype html><title>page</title>\n")
        with open(os.path.join(cls.page, "show.wasm"), "wb") as f:
            f.write(b"\0asm")
        cls.port = free_port()
        cls.server = subprocess.Popen(
            [sys.executable, SERVE, cls.page, str(cls.port), "--reports", cls.reports],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        if "Serving" not in line:
            cls.server.kill()
            raise RuntimeError(f"serve.py did not start: {line!r} {cls.server.stderr.read()!r}")

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        cls.server.stdout.close()
        cls.server.stderr.close()
        cls.dir.cleanup()

    def setUp(self):
        self.clear()

    def clear(self):
        for name in os.listdir(self.reports):
            os.remove(os.path.join(self.reports, name))

    def written(self):
        return {name: open(os.path.join(self.reports, name), "rb").read() for name in os.listdir(self.reports)}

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


class CommandLineTest(unittest.TestCase):
    def test_bad_command_lines_print_usage_and_exit_2(self):
        with tempfile.TemporaryDirectory() as page:
            port = str(free_port())
            missing = os.path.join(page, "missing")
            cases = [
                # (what, arguments, a word the message must contain)
                ("no arguments", [], "PAGE_DIR"),
                ("--reports without a directory", [page, port, "--reports"], "--reports"),
                ("a port in other digits", [page, "\u00b2"], "port"),
                ("a port that is not a number", [page, "http"], "port"),
                ("port 0", [page, "0"], "port"),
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
