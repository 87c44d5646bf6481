"""A media renderer stand-in for the event subscription tests.

Run as `fake_renderer.py ADDRESS NUMBER [options]`: serves HTTP on ADDRESS
(a port of its own, printed first) and announces itself on the SSDP group
(and answers searches) as "Speaker NUMBER", UDN "uuid:renderer-NUMBER",
for two minutes. It serves:
- GET /desc.xml: a MediaRenderer description with an AVTransport service
  whose events are at /evt;
- SUBSCRIBE /evt: a new subscription (NT "upnp:event" and a CALLBACK in
  angle brackets required) answered with a SID and TIMEOUT Second-1800, or
  a renewal of a known SID (refused with 412 given "--refuse-renewals");
- UNSUBSCRIBE /evt: ends the current subscription;
- POST /send: sends one NOTIFY to the last CALLBACK with the request's body
  and the subscription's next SEQ;
  headers X-Sid (default: the current SID), X-Nt, X-Nts, X-From (the
  address to send from) and X-Claim-Length (a Content-Length to announce
  whatever the body: the rest is never sent) shape it. Answers the status
  the NOTIFY got (0: none within 5 seconds);
- GET /state: "subscribes=N renewals=N unsubscribes=N callback=URL".
Given "--hold-subscribe", it reads every SUBSCRIBE and never answers it;
given "--timeout N", it grants subscriptions for N seconds (else 1800).
"""
import http.client
import http.server
import sys
import time
import urllib.parse

from ssdp_announcer import serve_and_announce

ADDRESS = sys.argv[1]
NUMBER = int(sys.argv[2])
TIMEOUT = int(sys.argv[sys.argv.index("--timeout") + 1]) if "--timeout" in sys.argv else 1800
state = {"subscribes": 0, "renewals": 0, "unsubscribes": 0, "callback": "", "sid": "", "seq": 0}

DESCRIPTION = """<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>
<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>Speaker %d</friendlyName>
<UDN>uuid:renderer-%d</UDN><serviceList><service>
<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/ctl</controlURL>
<eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL></service></serviceList></device></root>"""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, text="", headers=()):
        data = text.encode("utf-8")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/desc.xml":
            self.answer(200, DESCRIPTION % (NUMBER, NUMBER))
        elif self.path == "/state":
            self.answer(200, "subscribes=%d renewals=%d unsubscribes=%d callback=%s"
                        % (state["subscribes"], state["renewals"], state["unsubscribes"], state["callback"]))
        else:
            self.answer(404)

    def do_SUBSCRIBE(self):
        if "--hold-subscribe" in sys.argv:
            time.sleep(60)  # the connection stays open with no answer
            return
        sid = self.headers.get("SID")
        if sid:
            if sid != state["sid"] or self.headers.get("CALLBACK") or "--refuse-renewals" in sys.argv:
                self.answer(412)
                return
            state["renewals"] += 1
        else:
            callback = self.headers.get("CALLBACK", "")
            if self.headers.get("NT") != "upnp:event" or not (callback.startswith("<") and callback.endswith(">")):
                self.answer(412)
                return
            state["subscribes"] += 1
            state["callback"] = callback[1:-1]
            state["sid"] = "uuid:sub-%d-%d" % (NUMBER, state["subscribes"])
            state["seq"] = 0
        self.answer(200, headers=[("SID", state["sid"]), ("TIMEOUT", "Second-%d" % TIMEOUT)])

    def do_UNSUBSCRIBE(self):
        if self.headers.get("SID") != state["sid"]:
            self.answer(412)
            return
        state["unsubscribes"] += 1
        self.answer(200)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        target = urllib.parse.urlsplit(state["callback"])
        connection = http.client.HTTPConnection(target.hostname, target.port, timeout=20,
                                                source_address=(self.headers.get("X-From", ADDRESS), 0))
        headers = {
            "NT": self.headers.get("X-Nt", "upnp:event"),
            "NTS": self.headers.get("X-Nts", "upnp:propchange"),
            "SID": self.headers.get("X-Sid", state["sid"]),
            "SEQ": str(state["seq"]),
            "Content-Type": 'text/xml; charset="utf-8"'}
        claimed = self.headers.get("X-Claim-Length")
        try:
            if claimed:
                connection.timeout = 5
                connection.putrequest("NOTIFY", target.path, skip_accept_encoding=True)
                for name, value in list(headers.items()) + [("Content-Length", claimed)]:
                    connection.putheader(name, value)
                connection.endheaders(body)
            else:
                connection.request("NOTIFY", target.path, body, headers)
            status = connection.getresponse().status
            state["seq"] += 1
        except OSError as error:
            status = 0
            print(error, file=sys.stderr, flush=True)
        finally:
            connection.close()
        self.answer(200, str(status))


serve_and_announce(Handler, ADDRESS, "uuid:renderer-%d" % NUMBER,
                   "urn:schemas-upnp-org:device:MediaRenderer:1", ["urn:schemas-upnp-org:service:AVTransport:1"], 120)
