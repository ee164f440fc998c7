#!/usr/bin/python3
"""A small forwarding HTTP proxy for tests: GET with an absolute address,
optional basic proxy authentication, every request logged as one JSON line.
A tunnel (CONNECT) is logged and refused: tests only see whom the program
asks for, and nothing leaves the machine."""
import argparse
import base64
import http.client
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def record(self, status):
            entry = {
                "line": self.requestline,
                "auth": self.headers.get("Proxy-Authorization", ""),
                "status": status,
            }
            with open(args.log, "a") as f:
                f.write(json.dumps(entry) + "\n")

        def answer(self, status, body, headers=()):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if args.user:
                expected = "Basic " + base64.b64encode(
                    (args.user + ":" + args.password).encode()).decode()
                if self.headers.get("Proxy-Authorization", "") != expected:
                    self.record(407)
                    self.answer(407, b"proxy authentication required",
                                [("Proxy-Authenticate", 'Basic realm="test"')])
                    return
            target = urllib.parse.urlsplit(self.path)
            if target.scheme != "http" or not target.hostname:
                self.record(400)
                self.answer(400, b"absolute http address expected")
                return
            path = target.path or "/"
            if target.query:
                path += "?" + target.query
            try:
                conn = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=10)
                conn.request("GET", path)
                reply = conn.getresponse()
                body = reply.read()
                conn.close()
            except OSError:
                self.record(502)
                self.answer(502, b"bad gateway")
                return
            self.record(reply.status)
            self.answer(reply.status, body)

        def do_CONNECT(self):
            self.record(403)
            self.answer(403, b"no tunnels here")

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
