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
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from media_server import CONTENT_DIRECTORY, MEDIA_SERVER, AnswerHandler, browse_response, server_description
from ssdp_announcer import serve_and_announce

ADDRESS = sys.argv[1]
UDN = "uuid:5e0e0000-0000-4000-8000-0000000057b0"
LIFETIME = 120
NS = "{%s}" % CONTENT_DIRECTORY


def didl(items):
    def res(i, uri):
        if uri is None:
            return ""
        return "<res>%s</res>" % escape(uri or "http://127.0.0.1:9/%s.mp4" % i)
    body = "".join('<item id="%s"><dc:title>%s</dc:title>%s</item>'
                   % (escape(i, {'"': "&quot;"}), escape(t), res(i, uri)) for i, t, uri in items)
    return ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/">' + body + "</DIDL-Lite>")


class Handler(AnswerHandler):
    protocol_version = "HTTP/1.0"
    description = server_description(UDN, "Stub Shelf", "stub")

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
            self.answer(200, browse_response(didl([("big", "Big", "")]), 1, 1, padding="x" * (9 << 20)))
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
        self.answer(200, browse_response(didl(items), len(items), total))


serve_and_announce(Handler, ADDRESS, UDN, MEDIA_SERVER, [CONTENT_DIRECTORY], LIFETIME)
