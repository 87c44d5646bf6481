#!/usr/bin/env python3
"""Opens many connections to a server from one address, sends each an
unfinished request header, and keeps them open: the load of a client that
means harm. Prints "held N" once every attempt is made (N connections the
server did not close at once), then holds them for --hold seconds and exits.
"""

import argparse
import resource
import socket
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--count", type=int, default=1100)
    parser.add_argument("--hold", type=float, default=20)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    partial = ("GET /files HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUser-Agent: half" % args.port).encode()
    held = []
    for _ in range(args.count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(2)
        try:
            s.connect(("127.0.0.1", args.port))
            s.sendall(partial)
            held.append(s)
        except OSError:
            s.close()
    time.sleep(0.5)
    alive = 0
    for s in held:
        s.setblocking(False)
        try:
            alive += 1 if s.recv(1) != b"" else 0
        except BlockingIOError:
            alive += 1  # nothing to read: still open
        except OSError:
            pass
    print("held %d" % alive, flush=True)
    time.sleep(args.hold)
    return 0


if __name__ == "__main__":
    sys.exit(main())
