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
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from ssdp_announcer import serve_and_announce

ADDRESS = sys.argv[1]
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


serve_and_announce(Handler, ADDRESS, UDN,
                   "urn:schemas-upnp-org:device:MediaServer:1", ["urn:schemas-upnp-org:service:ContentDirectory:1"], LIFETIME)
