"""Device descriptions that must not be taken, and one that may.

Run as `hostile_descriptions.py PORT`: serves HTTP/1.1 on 0.0.0.0:PORT,
prints the port, and writes each request's path to stderr. GET /NAME.xml
answers a MediaServer description whose UDN and name are "uuid:NAME",
except:
- /huge.xml: 20 MiB of description, its length announced;
- /chunked.xml: 20 MiB of description, sent in chunks (no length);
- /redirect.xml: 302 to the same path on 127.0.0.2 (another host);
- /services.xml: a description whose ContentDirectory has its events on
  another host, beside a service on another host and one whose address
  carries a password.
"""
import http.server
import sys

PORT = int(sys.argv[1])
HUGE = 20 * 1024 * 1024


SERVICES = (
    '<serviceList>'
    '<service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>'
    '<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId><controlURL>/ctl/cd</controlURL>'
    '<eventSubURL>http://10.9.9.9/evt</eventSubURL><SCPDURL>cd.xml</SCPDURL></service>'
    '<service><serviceType>urn:x:elsewhere</serviceType><serviceId>urn:x:a</serviceId>'
    '<controlURL>http://10.9.9.9/ctl</controlURL><eventSubURL></eventSubURL><SCPDURL>/a.xml</SCPDURL></service>'
    '<service><serviceType>urn:x:creds</serviceType><serviceId>urn:x:b</serviceId>'
    '<controlURL>http://u:p@127.0.0.1:%d/ctl</controlURL><eventSubURL></eventSubURL><SCPDURL>/b.xml</SCPDURL>'
    '</service></serviceList>' % PORT)


def description(name, padding=0):
    head = ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major>'
            '<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1'
            '</deviceType><friendlyName>uuid:%s</friendlyName><UDN>uuid:%s</UDN>%s</device><!--'
            % (name, name, SERVICES if name == "services" else ""))
    return head.encode(), b"x" * padding, b"--></root>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        sys.stderr.write("GET %s\n" % self.path)
        sys.stderr.flush()
        name = self.path.strip("/").rsplit(".", 1)[0]
        if name == "redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.2:%d/away.xml" % PORT)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        parts = description(name, HUGE if name in ("huge", "chunked") else 0)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        try:
            if name == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for part in (parts[0],) + tuple(parts[1][i:i + 65536] for i in range(0, len(parts[1]), 65536)) + (
                        parts[2],):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.write(b"0\r\n\r\n")
            else:
                body = b"".join(parts)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            sys.stderr.write("cut off %s\n" % self.path)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("0.0.0.0", PORT), Handler)
print(PORT, flush=True)
server.serve_forever()
