#!/usr/bin/env python3
"""A stand-in for the maker's feedback service: HTTPS on 127.0.0.1, one
answer per mode. Prints the port once listening; writes each request's
headers and body to the record file."""
import http.server
import json
import ssl
import sys
import time

mode, cert, key, record = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with open(record, "w", encoding="utf-8") as f:
            json.dump({"path": self.path, "contentType": self.headers.get("Content-Type"),
                       "accept": self.headers.get("Accept"), "body": body.decode("utf-8")}, f)
        if mode == "hang":
            time.sleep(60)
            return
        status, payload, extra = {
            "ok": (200, {"ok": True}, {}),
            "okstring": (200, {"ok": "true"}, {}),
            "mail": (503, {"ok": False, "error": "mail_unavailable"}, {}),
            "503": (503, {"ok": False}, {}),
            "413": (413, {}, {}),
            "301": (301, {}, {"Location": "https://127.0.0.1:1/elsewhere"}),
        }[mode]
        data = json.dumps(payload).encode()
        self.send_response(status)
        for name, value in extra.items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
