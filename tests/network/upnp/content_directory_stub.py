"""A ContentDirectory stand-in on 127.0.0.1 for the Browse client's tests.

Prints its port, then answers Browse POSTs to /ctl:
- ObjectID "paged": a container of 5 items, at most 2 per answer, with
  TotalMatches 5 (as servers that cap their answers do);
- ObjectID "fault": a SOAP fault with status 500;
- ObjectID "huge": a Browse answer of 9 MiB (past what a client keeps);
- ObjectID "odd": items that must not play as they are: one without `res`,
  one at a local file, one whose address carries a password;
- any other ObjectID: one item whose title is the ObjectID it read.
The request body is read with the standard XML parser, so an ObjectID that
was not escaped makes the request unreadable (answered 400).
"""
import http.server
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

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

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            browse = ET.fromstring(body).find(".//" + NS + "Browse")
            object_id = browse.find("ObjectID").text or ""
            start = int(browse.find("StartingIndex").text)
        except Exception:
            self.answer(400, "unreadable request")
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


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
