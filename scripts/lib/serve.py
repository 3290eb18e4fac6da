#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1 only, with the MIME type browsers compile wasm by; the page's
server for scripts/web and for the page's tests.

Usage: scripts/lib/serve.py DIR [PORT]   (prints the page's address; a port of 0, the default, is any free one)
"""
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(directory, port=0, handler=Handler):
    """A server of directory on 127.0.0.1, answering in a thread of its own; handler is a subclass
    of Handler for a server that does more (the page's tests)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             functools.partial(handler, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    server = serve(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print(f"http://127.0.0.1:{server.server_address[1]}/reviza1.html", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
