"""A password-protected file share on loopback, with redirects elsewhere.

Usage: share_stub.py FOLDER USER PASSWORD. Serves FOLDER's files (byte
ranges allowed) from three servers, and prints their ports on one line,
"SHARE OTHER_HOST OTHER_PORT":
- the share, on 127.0.0.1, asks for a credential on every path:
  - /basic/NAME: Basic only;
  - /digest/NAME: Digest only (MD5, qop "auth");
  - /basic/same/NAME, /basic/relative/NAME: once the credential is taken,
    302 to /basic/NAME by an absolute and by a relative address;
  - /basic/host/NAME, /basic/port/NAME: once the credential is taken, 302
    to the other servers' /NAME;
- the other host (127.0.0.2) and the other port (127.0.0.1) serve /NAME
  to anyone.
PROPFIND /basic/ and /digest/ (Depth 1) list FOLDER's files behind the
same challenges. Every request is one line of FOLDER/requests.log:
"SERVER METHOD PATH AUTHORIZATION-SCHEME" ("-" when none came).
It ends by itself after two minutes.
"""
import base64
import hashlib
import http.server
import os
import re
import sys
import threading
import time

FOLDER, USER, PASSWORD = sys.argv[1], sys.argv[2], sys.argv[3]
REALM = "share"
NONCE = "5e0e0000a7b1"
LIFETIME = 120
log_lock = threading.Lock()
ports = {}


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def digest_fields(value):
    return {k: v1 or v2 for k, v1, v2 in re.findall(r'(\w+)=(?:"([^"]*)"|([^\s,]*))', value)}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    name = "?"

    def log_message(self, *args):
        pass

    def note(self):
        auth = self.headers.get("Authorization", "")
        with log_lock, open(os.path.join(FOLDER, "requests.log"), "a") as log:
            log.write("%s %s %s %s\n" % (self.name, self.command, self.path, auth.split(" ")[0] or "-"))

    def answer(self, status, headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def basic_ok(self):
        given = self.headers.get("Authorization", "")
        return given == "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()

    def digest_ok(self):
        given = self.headers.get("Authorization", "")
        if not given.startswith("Digest "):
            return False
        f = digest_fields(given[7:])
        ha1 = md5("%s:%s:%s" % (USER, REALM, PASSWORD))
        ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        want = md5(":".join([ha1, NONCE, f.get("nc", ""), f.get("cnonce", ""), "auth", ha2]))
        return f.get("username") == USER and f.get("nonce") == NONCE and f.get("response") == want

    def send_file(self, name):
        path = os.path.join(FOLDER, os.path.basename(name))
        if not name or not os.path.isfile(path):
            self.answer(404)
            return
        size = os.path.getsize(path)
        start, end, status = 0, size - 1, 200
        wanted = re.match(r"bytes=(\d+)-(\d*)$", self.headers.get("Range", ""))
        if wanted:
            start = int(wanted.group(1))
            end = min(int(wanted.group(2)) if wanted.group(2) else size - 1, size - 1)
            if start >= size:
                self.answer(416, [("Content-Range", "bytes */%d" % size)])
                return
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if self.command == "GET":
            with open(path, "rb") as f:
                f.seek(start)
                try:
                    self.wfile.write(f.read(end - start + 1))
                except (BrokenPipeError, ConnectionResetError):
                    pass

    def do_HEAD(self):
        self.do_GET()

    # Whether the request may go on; answers the challenge when not.
    def authorized(self, kind):
        if kind == "digest" and not self.digest_ok():
            self.answer(401, [("WWW-Authenticate",
                               'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, NONCE))])
            return False
        if kind == "basic" and not self.basic_ok():
            self.answer(401, [("WWW-Authenticate", 'Basic realm="%s"' % REALM)])
            return False
        if kind not in ("basic", "digest"):
            self.answer(404)
            return False
        return True

    def do_GET(self):
        self.note()
        if self.name != "share":
            self.send_file(self.path.lstrip("/"))
            return
        kind, _, rest = self.path.lstrip("/").partition("/")
        if not self.authorized(kind):
            return
        hop, _, name = rest.partition("/")
        targets = {
            "same": "http://127.0.0.1:%d/basic/%s" % (ports["share"], name),
            "relative": "/basic/%s" % name,
            "host": "http://127.0.0.2:%d/%s" % (ports["host"], name),
            "port": "http://127.0.0.1:%d/%s" % (ports["port"], name),
        }
        if kind == "basic" and name and hop in targets:
            self.answer(302, [("Location", targets[hop])])
        else:
            self.send_file(rest)

    def do_PROPFIND(self):
        self.note()
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        kind = self.path.strip("/")
        if self.name != "share" or not self.authorized(kind):
            return
        names = sorted(n for n in os.listdir(FOLDER) if n != "requests.log")
        entries = "".join("<D:response><D:href>/%s/%s</D:href><D:propstat><D:prop><D:resourcetype/></D:prop>"
                          "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (kind, n) for n in names)
        data = ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/%s/</D:href>'
                "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
                "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>%s</D:multistatus>"
                % (kind, entries)).encode()
        self.send_response(207)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(name, address):
    handler = type(name, (Handler,), {"name": name})
    server = Server((address, 0), handler)
    ports[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


serve("share", "127.0.0.1")
serve("host", "127.0.0.2")
serve("port", "127.0.0.1")
print(ports["share"], ports["host"], ports["port"], flush=True)
time.sleep(LIFETIME)
