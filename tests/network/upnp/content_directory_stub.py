"""A media server whose ContentDirectory answers are made by hand.

Run as `content_directory_stub.py ADDRESS`: serves HTTP on ADDRESS (a port
of its own, printed first), announces itself on the SSDP group as "Stub
Shelf" (and answers searches) for two minutes, serves its description at
/desc.xml and answers Browse POSTs to /ctl:
- ObjectID "paged": a container of 5 items, at most 2 per answer, with
  TotalMatches 5 (as servers that cap their answers do);
- ObjectID "fault": a SOAP fault with status 500;
- ObjectID "huge": a Browse answer of 9 MiB (past what a client keeps);
- ObjectID "odd": items that must not play as they are: one without `res`,
  one at a local file, one whose address carries a password;
- ObjectID "silent": read, and never answered;
- any other ObjectID: one item whose title is the ObjectID it read.
The request body is read with the standard XML parser, so an ObjectID that
was not escaped makes the request unreadable (answered 400).
"""
import http.server
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from ssdp_announcer import serve_and_announce

ADDRESS = sys.argv[1]
UDN = "uuid:5e0e0000-0000-4000-8000-0000000057b0"
LIFETIME = 120
DESCRIPTION = """<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion><device>
<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>Stub Shelf</friendlyName>
<manufacturer>test</manufacturer><modelName>stub</modelName><UDN>%s</UDN><serviceList><service>
<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId><controlURL>/ctl</controlURL>
<eventSubURL>/evt</eventSubURL><SCPDURL>/cd.xml</SCPDURL></service></serviceList></device></root>""" % UDN

NS = "{urn:schemas-upnp-org:service:ContentDirectory:1}"


def didl(items):
    def res(i, uri):
        if uri is None:
            return ""
        return "<res>%s</res>" % escape(uri or "http://127.0.0.1:9/%s.mp4" % i)
    body = "".join('<item id="%s"><dc:title>%s</dc:title>%s</item>'
                   % (escape(i, {'"': "&quot;"}), escape(t), res(i, uri)) for i, t, uri in items)
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/">' + body + "</DIDL-Lite>")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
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
            browse = ET.fromstring(body).find(".//" + NS + "Browse")
            object_id = browse.find("ObjectID").text or ""
            start = int(browse.find("StartingIndex").text)
        except Exception:
            self.answer(400, "unreadable request")
            return
        if object_id == "silent":
            time.sleep(LIFETIME)  # the connection stays open with no answer
            return
        if object_id == "fault":
            self.answer(500, '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault>'
                             '<faultcode>s:Client</faultcode></s:Fault></s:Body></s:Envelope>')
            return
        if object_id == "huge":
            items = [("big", "Big", "")]
            self.answer(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                             '<s:Body><u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
                             "<Result>%s</Result><NumberReturned>1</NumberReturned><TotalMatches>1</TotalMatches>"
                             "<UpdateID>7</UpdateID></u:BrowseResponse></s:Body><!--%s--></s:Envelope>"
                             % (escape(didl(items)), "x" * (9 << 20)))
            return
        if object_id == "paged":
            everything = [("p%d" % n, "Part %d" % n, "") for n in range(5)]
            items, total = everything[start:start + 2], len(everything)
        elif object_id == "odd":
            items = [("nores", "No media", None), ("local", "Local file", "file:///etc/passwd"),
                     ("creds", "Private", "http://viewer:s3cretpw@127.0.0.1:9/p.mp4")]
            total = len(items)
        else:
            items, total = [("echo", object_id, "")], 1
        self.answer(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                         '<s:Body><u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
                         "<Result>%s</Result><NumberReturned>%d</NumberReturned><TotalMatches>%d</TotalMatches>"
                         "<UpdateID>7</UpdateID></u:BrowseResponse></s:Body></s:Envelope>"
                         % (escape(didl(items)), len(items), total))


serve_and_announce(Handler, ADDRESS, UDN,
                   "urn:schemas-upnp-org:device:MediaServer:1", ["urn:schemas-upnp-org:service:ContentDirectory:1"], LIFETIME)
