"""A hostile HTTP server on 127.0.0.1 that answers with far too much.

Usage: huge_reply_stub.py FOLDER TOTAL ANNOUNCE. Prints its port, then
answers every request (PROPFIND with 207, anything else with 200) with
TOTAL bytes of filler in 64 KiB pieces, announced by Content-Length when
ANNOUNCE is 1, else ended by closing the connection. When an answer ends,
FOLDER/sent holds how many body bytes went out before the client stopped
reading.
"""
import http.server
import os
import sys

folder = sys.argv[1]
total = int(sys.argv[2])
announce = sys.argv[3] == "1"
piece = b"x" * 65536


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def answer(self, status):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        self.send_response(status)
        self.send_header("Content-Type", "application/xml" if status == 207 else "application/json")
        if announce:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        sent = 0
        try:
            while sent < total:
                chunk = piece[:min(len(piece), total - sent)]
                self.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass
        with open(os.path.join(folder, "sent.tmp"), "w") as f:
            f.write(str(sent))
        os.replace(os.path.join(folder, "sent.tmp"), os.path.join(folder, "sent"))

    def do_PROPFIND(self):
        self.answer(207)

    def do_POST(self):
        self.answer(200)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
