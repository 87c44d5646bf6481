"""A media server that is found at once and lists its folders never.

Run as `slow_media_server.py ADDRESS`: serves HTTP on ADDRESS (a port of
its own, printed first) and announces itself on the SSDP group from
ADDRESS every second (and answers searches), as "Slow Shelf":
- GET /desc.xml: a MediaServer description with a ContentDirectory at /ctl;
- POST /ctl, StartingIndex 0: two items, "Arrived 1" and "Arrived 2", of
  40 (TotalMatches), at once;
- POST /ctl, any later page: read, and never answered.
It ends by itself after two minutes.
"""
import http.server
import socket
import struct
import sys
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ADDRESS = sys.argv[1]
GROUP = ("239.255.255.250", 1900)
UDN = "uuid:5e0e0000-0000-4000-8000-00000000510e"
NS = "{urn:schemas-upnp-org:service:ContentDirectory:1}"
LIFETIME = 120

DESCRIPTION = """<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion><device>
<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>Slow Shelf</friendlyName>
<manufacturer>test</manufacturer><modelName>slow</modelName><UDN>%s</UDN><serviceList><service>
<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId><controlURL>/ctl</controlURL>
<eventSubURL>/evt</eventSubURL><SCPDURL>/cd.xml</SCPDURL></service></serviceList></device></root>""" % UDN


def didl(titles):
    body = "".join('<item id="a%d" parentID="0" restricted="1"><dc:title>%s</dc:title>'
                   '<upnp:class>object.item.videoItem</upnp:class>'
                   '<res protocolInfo="http-get:*:video/mp4:*">http://%s:9/a%d.mp4</res></item>'
                   % (n, escape(t), ADDRESS, n) for n, t in enumerate(titles))
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">' + body + "</DIDL-Lite>")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, text, content_type='text/xml; charset="utf-8"'):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/desc.xml":
            self.answer(200, DESCRIPTION)
        else:
            self.answer(404, "")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            start = int(ET.fromstring(body).find(".//" + NS + "Browse").find("StartingIndex").text)
        except Exception:
            self.answer(400, "unreadable request")
            return
        if start > 0:
            time.sleep(LIFETIME)  # the connection stays open with no answer
            return
        self.answer(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                         's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
                         '<s:Body><u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
                         "<Result>%s</Result><NumberReturned>2</NumberReturned><TotalMatches>40</TotalMatches>"
                         "<UpdateID>1</UpdateID></u:BrowseResponse></s:Body></s:Envelope>"
                         % escape(didl(["Arrived 1", "Arrived 2"])))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def ssdp(location):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((ADDRESS, 0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    listener.bind(("", GROUP[1]))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                        struct.pack("4s4s", socket.inet_aton(GROUP[0]), socket.inet_aton("0.0.0.0")))
    listener.settimeout(1.0)
    headers = "CACHE-CONTROL: max-age=60\r\nLOCATION: %s\r\nSERVER: Linux/1 UPnP/1.0 slow/1\r\n" % location
    kinds = [("upnp:rootdevice", UDN + "::upnp:rootdevice"), (UDN, UDN),
             ("urn:schemas-upnp-org:device:MediaServer:1", UDN + "::urn:schemas-upnp-org:device:MediaServer:1"),
             ("urn:schemas-upnp-org:service:ContentDirectory:1",
              UDN + "::urn:schemas-upnp-org:service:ContentDirectory:1")]
    end = time.monotonic() + LIFETIME
    next_notify = 0
    while time.monotonic() < end:
        if time.monotonic() >= next_notify:
            for nt, usn in kinds:
                sender.sendto(("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n%sNT: %s\r\nNTS: ssdp:alive\r\n"
                               "USN: %s\r\n\r\n" % (headers, nt, usn)).encode(), GROUP)
            next_notify = time.monotonic() + 1
        try:
            data, peer = listener.recvfrom(4096)
        except socket.timeout:
            continue
        text = data.decode("utf-8", "replace")
        if not text.startswith("M-SEARCH"):
            continue
        for nt, usn in kinds:
            sender.sendto(("HTTP/1.1 200 OK\r\n%sEXT:\r\nST: %s\r\nUSN: %s\r\n\r\n" % (headers, nt, usn)).encode(), peer)


server = Server((ADDRESS, 0), Handler)
port = server.server_address[1]
threading.Thread(target=server.serve_forever, daemon=True).start()
print(port, flush=True)
ssdp("http://%s:%d/desc.xml" % (ADDRESS, port))
