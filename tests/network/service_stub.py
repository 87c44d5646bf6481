"""A stand-in for the JSON web service on 127.0.0.1, for the client's tests.

Usage: service_stub.py FOLDER. Prints its port, then answers every POST with
FOLDER/reply.json: {"body": text, "pieces": n, "gap": seconds} sends the text
in n pieces with `gap` seconds between them ("hang": true sends nothing and
keeps the connection open). Each request's path and body are appended to
FOLDER/requests.log as one JSON line.
"""
import http.server
import json
import os
import sys
import time

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(json.dumps({"path": self.path, "body": body,
                                  "type": self.headers.get("Content-Type")}) + "\n")
        with open(os.path.join(folder, "reply.json")) as f:
            reply = json.load(f)
        if reply.get("hang"):
            time.sleep(30)
            return
        data = reply["body"].encode("utf-8")
        pieces = max(1, reply.get("pieces", 1))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        size = (len(data) + pieces - 1) // pieces
        for i in range(0, len(data), size):
            if i:
                time.sleep(reply.get("gap", 0))
            self.wfile.write(data[i:i + size])
            self.wfile.flush()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
