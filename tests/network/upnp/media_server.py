"""What the media server stand-ins share.

server_description(udn, name, model): a MediaServer description with a
ContentDirectory whose actions go to /ctl.
browse_response(didl, returned, total, padding=""): a BrowseResponse
envelope carrying `didl` as its Result; `padding` goes into a comment after
the body (to make the answer as large as a test needs).
AnswerHandler: a request handler that logs nothing, answers text with its
length, and serves its class's `description` at /desc.xml (404 elsewhere).
"""
import http.server
from xml.sax.saxutils import escape

CONTENT_DIRECTORY = "urn:schemas-upnp-org:service:ContentDirectory:1"
MEDIA_SERVER = "urn:schemas-upnp-org:device:MediaServer:1"


def server_description(udn, name, model):
    return """<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion><device>
<deviceType>%s</deviceType><friendlyName>%s</friendlyName>
<manufacturer>test</manufacturer><modelName>%s</modelName><UDN>%s</UDN><serviceList><service>
<serviceType>%s</serviceType>
<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId><controlURL>/ctl</controlURL>
<eventSubURL>/evt</eventSubURL><SCPDURL>/cd.xml</SCPDURL></service></serviceList></device></root>""" % (
        MEDIA_SERVER, escape(name), escape(model), udn, CONTENT_DIRECTORY)


def browse_response(didl, returned, total, padding=""):
    return ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
            '<s:Body><u:BrowseResponse xmlns:u="%s">'
            "<Result>%s</Result><NumberReturned>%d</NumberReturned><TotalMatches>%d</TotalMatches>"
            "<UpdateID>7</UpdateID></u:BrowseResponse></s:Body>%s</s:Envelope>"
            % (CONTENT_DIRECTORY, escape(didl), returned, total, "<!--%s-->" % padding if padding else ""))


class AnswerHandler(http.server.BaseHTTPRequestHandler):
    description = ""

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
            self.answer(200, self.description)
        else:
            self.answer(404, "")
