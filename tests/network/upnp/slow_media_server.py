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
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from media_server import CONTENT_DIRECTORY, MEDIA_SERVER, AnswerHandler, browse_response, server_description
from ssdp_announcer import serve_and_announce

ADDRESS = sys.argv[1]
UDN = "uuid:5e0e0000-0000-4000-8000-00000000510e"
NS = "{%s}" % CONTENT_DIRECTORY
LIFETIME = 120


def didl(titles):
    body = "".join('<item id="a%d" parentID="0" restricted="1"><dc:title>%s</dc:title>'
                   '<upnp:class>object.item.videoItem</upnp:class>'
                   '<res protocolInfo="http-get:*:video/mp4:*">http://%s:9/a%d.mp4</res></item>'
                   % (n, escape(t), ADDRESS, n) for n, t in enumerate(titles))
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">' + body + "</DIDL-Lite>")


class Handler(AnswerHandler):
    protocol_version = "HTTP/1.1"
    description = server_description(UDN, "Slow Shelf", "slow")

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
        self.answer(200, browse_response(didl(["Arrived 1", "Arrived 2"]), 2, 40))


serve_and_announce(Handler, ADDRESS, UDN, MEDIA_SERVER, [CONTENT_DIRECTORY], LIFETIME)
