"""Announces one root device on the SSDP group and answers searches for it.

announce(address, location, udn, device_type, service_types, lifetime):
sends ssdp:alive from ADDRESS every second for each of the device's kinds
(root device, UDN, device type, service types) and answers every M-SEARCH
with all of them, for `lifetime` seconds.

serve_and_announce(handler, address, udn, device_type, service_types,
lifetime): serves HTTP with `handler` on ADDRESS (a port of its own, printed
first), its description at /desc.xml, and announces it as above.
"""
import http.server
import socket
import struct
import threading
import time

GROUP = ("239.255.255.250", 1900)


def announce(address, location, udn, device_type, service_types, lifetime):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((address, 0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    listener.bind(("", GROUP[1]))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                        struct.pack("4s4s", socket.inet_aton(GROUP[0]), socket.inet_aton("0.0.0.0")))
    listener.settimeout(1.0)
    headers = "CACHE-CONTROL: max-age=60\r\nLOCATION: %s\r\nSERVER: Linux/1 UPnP/1.0 stub/1\r\n" % location
    kinds = [("upnp:rootdevice", udn + "::upnp:rootdevice"), (udn, udn), (device_type, udn + "::" + device_type)]
    kinds += [(service, udn + "::" + service) for service in service_types]
    end = time.monotonic() + lifetime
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
        if not data.decode("utf-8", "replace").startswith("M-SEARCH"):
            continue
        for nt, usn in kinds:
            sender.sendto(("HTTP/1.1 200 OK\r\n%sEXT:\r\nST: %s\r\nUSN: %s\r\n\r\n" % (headers, nt, usn)).encode(), peer)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve_and_announce(handler, address, udn, device_type, service_types, lifetime):
    server = _Server((address, 0), handler)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(port, flush=True)
    announce(address, "http://%s:%d/desc.xml" % (address, port), udn, device_type, service_types, lifetime)
