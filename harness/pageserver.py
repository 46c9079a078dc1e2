"""The page served for a check in this process, by platform/web/serve.py's
own request handler (its headers, validators and report endpoint), on a port
the system picks; every request answered is kept with its status. With
isolation=False it is a plain static host, as Python's http.server is (no
isolation headers)."""
import functools
import http.server
import importlib.util
import os
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _serve_module():
    found = importlib.util.spec_from_file_location("serve", os.path.join(ROOT, "platform", "web", "serve.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    module.Handler.extensions_map[".wasm"] = "application/wasm"
    module.Handler.extensions_map[".js"] = "text/javascript"
    return module


class PageServer:
    def __init__(self, page, reports=None, isolation=True):
        serve = self.serve = _serve_module()
        answered = self.answered = []
        lock = threading.Lock()
        self.lock = lock

        class Handler(serve.Handler):
            def log_request(self, code="-", size="-"):
                with lock:
                    answered.append((int(getattr(code, "value", code)) if str(getattr(code, "value", code)).isdigit()
                                     else code, self.command, self.path))

            if not isolation:
                def end_headers(self):
                    http.server.SimpleHTTPRequestHandler.end_headers(self)

        self.handler = Handler
        Handler.reports = serve.ReportStore(reports) if reports else None
        self.server = serve.Server(("127.0.0.1", 0), functools.partial(Handler, directory=page))
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def report_to(self, directory):
        """Where the page's reports go from now on (a directory per visit)."""
        os.makedirs(directory, exist_ok=True)
        self.handler.reports = self.serve.ReportStore(directory)

    def failed_requests(self):
        with self.lock:
            return [entry for entry in self.answered if not (isinstance(entry[0], int) and 200 <= entry[0] < 400)]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
