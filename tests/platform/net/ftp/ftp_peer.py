#!/usr/bin/env python3
"""FTP client scenarios run against the server under test.

Usage: ftp_peer.py <scenario> <port> [passive|active] [scenario arguments...]
Each scenario asserts what the server answers and exits non-zero with a
message on the first difference; the C++ test then checks the disk.
"""
import ftplib
import io
import os
import select
import signal
import socket
import sys
import time

HOST = "127.0.0.1"


def connect(port, passive=True):
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=20)
    ftp.login("anyone", "anything")
    ftp.set_pasv(passive)
    return ftp


def expect_error(code, fn, *args):
    try:
        fn(*args)
    except ftplib.all_errors as e:
        text = str(e)
        if not text.startswith(code):
            raise AssertionError(f"{fn.__name__}{args}: expected {code}, got {text!r}")
        return
    raise AssertionError(f"{fn.__name__}{args}: expected {code}, succeeded")


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def retr(ftp, name, rest=None):
    out = io.BytesIO()
    ftp.retrbinary("RETR " + name, out.write, rest=rest)
    return out.getvalue()


def scenario_roundtrip(port, mode):
    ftp = connect(port, mode == "passive")
    check(ftp.pwd() == "/", "starts at /")
    payload = bytes(range(256)) * 4096 + b"tail"  # 1 MiB and a bit
    ftp.mkd("Movies")
    ftp.cwd("Movies")
    check(ftp.pwd() == "/Movies", "pwd after cwd")
    ftp.storbinary("STOR clip one.mp4", io.BytesIO(payload))
    check(ftp.size("clip one.mp4") == len(payload), "SIZE after STOR")
    check(retr(ftp, "clip one.mp4") == payload, "RETR gives the stored bytes")
    check(retr(ftp, "/Movies/clip one.mp4", rest=1000) == payload[1000:], "REST then RETR")
    # An interrupted upload resumed with REST + STOR.
    ftp.storbinary("STOR part.bin", io.BytesIO(payload[:300000]))
    ftp.storbinary("STOR part.bin", io.BytesIO(payload[300000:]), rest=300000)
    check(retr(ftp, "part.bin") == payload, "REST + STOR resumes")
    # APPE adds to the end.
    ftp.storbinary("APPE part.bin", io.BytesIO(b"more"))
    check(ftp.size("part.bin") == len(payload) + 4, "APPE appends")
    names = ftp.nlst()
    check(sorted(names) == ["clip one.mp4", "part.bin"], f"NLST {names}")
    lines = []
    ftp.retrlines("LIST", lines.append)
    check(len(lines) == 2 and lines[0].startswith("-rw-r--r--") and lines[0].endswith(" clip one.mp4"),
          f"LIST {lines}")
    facts = dict(ftp.mlsd("/Movies"))
    check(facts["clip one.mp4"]["type"] == "file" and facts["clip one.mp4"]["size"] == str(len(payload)),
          f"MLSD {facts}")
    check(ftp.sendcmd("MDTM part.bin").startswith("213 2"), "MDTM")
    ftp.rename("part.bin", "whole.bin")
    expect_error("553", ftp.rename, "whole.bin", "clip one.mp4")  # never replaces
    check(retr(ftp, "clip one.mp4") == payload, "a refused rename leaves the target")
    ftp.delete("whole.bin")
    expect_error("550", ftp.delete, "whole.bin")
    ftp.cwd("..")
    expect_error("550", ftp.rmd, "Movies")  # not empty
    ftp.delete("Movies/clip one.mp4")
    ftp.rmd("Movies")
    ftp.mkd("Kept")
    ftp.storbinary("STOR Kept/final.bin", io.BytesIO(payload))
    ftp.quit()


def scenario_refusals(port, mode):
    ftp = connect(port, mode == "passive")
    names = ftp.nlst()
    check(sorted(names) == ["Open", "visible.mp4"], f"hidden and locked names listed: {names}")
    facts = [name for name, _ in ftp.mlsd()]
    check(sorted(facts) == ["Open", "visible.mp4"], f"MLSD shows {facts}")
    for name in ["record", ".secret", "Locked/inner.mp4", "/../outside.txt", "../outside.txt",
                 "Open/../../outside.txt", "escape/outside.txt", "link-out", "Open/../record"]:
        expect_error("550", retr, ftp, name)
        expect_error("550", ftp.size, name)
    for name in ["Locked", "/..", "..", "escape", ".hidden-folder"]:
        expect_error("550", ftp.cwd, name)
    for name in ["record", ".secret", "Locked/inner.mp4", "../outside.txt"]:
        expect_error("550", ftp.delete, name)
    expect_error("550", ftp.rmd, "Locked")
    expect_error("550", ftp.rename, "Locked", "Unlocked")
    expect_error("550", ftp.rename, "record", "record.mp4")
    expect_error("553", ftp.rename, "visible.mp4", "record")
    expect_error("553", ftp.rename, "visible.mp4", "../moved.mp4")
    expect_error("553", ftp.storbinary, "STOR record", io.BytesIO(b"x"))
    expect_error("553", ftp.storbinary, "STOR .profile", io.BytesIO(b"x"))
    expect_error("553", ftp.storbinary, "STOR ../outside.txt", io.BytesIO(b"x"))
    expect_error("553", ftp.storbinary, "STOR Locked/new.mp4", io.BytesIO(b"x"))
    expect_error("550", ftp.mkd, ".hidden")
    expect_error("550", ftp.mkd, "/../up")
    expect_error("550", ftp.sendcmd, "LIST Locked")
    check(ftp.pwd() == "/", "still at the root")
    ftp.cwd("Open")
    expect_error("550", ftp.cwd, "../..")
    check(ftp.pwd() == "/Open", "a refused CWD keeps the folder")
    ftp.quit()


def scenario_bounce(port, mode):
    ftp = connect(port, True)
    # Active mode only towards the client's own address and ports >= 1024.
    expect_error("504", ftp.sendcmd, "PORT 127,0,0,2,39,16")
    expect_error("504", ftp.sendcmd, "PORT 127,0,0,1,0,25")
    expect_error("504", ftp.sendcmd, "EPRT |1|127.0.0.2|10000|")
    expect_error("504", ftp.sendcmd, "EPRT |1|10.1.2.3|2121|")
    expect_error("501", ftp.sendcmd, "PORT 127,0,0,1,300,1")
    expect_error("425", ftp.sendcmd, "RETR visible.mp4")  # no data connection was set
    # A passive connection from another address is dropped, the client's own works.
    reply = ftp.sendcmd("PASV")
    numbers = reply[reply.index("(") + 1:reply.index(")")].split(",")
    check(".".join(numbers[:4]) == HOST, f"PASV answers the address the client reached: {reply}")
    data_port = int(numbers[4]) * 256 + int(numbers[5])
    stranger = socket.socket()
    stranger.settimeout(10)
    stranger.bind(("127.0.0.2", 0))
    stranger.connect((HOST, data_port))
    ftp.putcmd("RETR visible.mp4")
    try:
        stolen = stranger.recv(100)
    except ConnectionResetError:
        stolen = b""
    check(stolen == b"", f"a stranger got {stolen!r}")
    own = socket.create_connection((HOST, data_port), timeout=10)
    check(ftp.getresp().startswith("150"), "150 once the client connects")
    got = b""
    while chunk := own.recv(65536):
        got += chunk
    own.close()
    check(ftp.getresp().startswith("226"), "226 after the download")
    check(got == b"visible", f"own connection got {got!r}")
    ftp.quit()


def scenario_abort(port, mode):
    ftp = connect(port, mode == "passive")
    conn = ftp.transfercmd("STOR big.bin")
    conn.sendall(b"x" * (4 << 20))
    resp = ftp.abort()
    conn.close()
    if resp.startswith("426"):
        check(ftp.getresp().startswith("226"), "226 follows 426 after ABOR")
    check("big.bin" not in ftp.nlst(), "an aborted upload is not listed")
    # An aborted resume keeps what the file had: the next resume goes on from there.
    ftp.storbinary("STOR keep.bin", io.BytesIO(b"k" * 1000))
    conn = ftp.transfercmd("STOR keep.bin", rest=1000)
    conn.sendall(b"x" * (1 << 20))
    resp = ftp.abort()
    conn.close()
    if resp.startswith("426"):
        check(ftp.getresp().startswith("226"), "226 follows 426 after ABOR")
    size = ftp.size("keep.bin")
    check(size >= 1000, f"the resumed file kept its start: {size}")
    check(retr(ftp, "keep.bin")[:1000] == b"k" * 1000, "and its bytes")
    ftp.delete("keep.bin")
    ftp.quit()


def scenario_vanish(port, mode):
    # The client dies in the middle of an upload: both connections go at once.
    ftp = connect(port, mode == "passive")
    conn = ftp.transfercmd("STOR gone.bin")
    conn.sendall(b"y" * (2 << 20))
    os._exit(0)


def scenario_hangup(port, mode):
    # The control connection ends first, then the data.
    ftp = connect(port, mode == "passive")
    conn = ftp.transfercmd("STOR gone.bin")
    conn.sendall(b"y" * (1 << 20))
    ftp.sock.shutdown(socket.SHUT_RDWR)
    try:
        conn.sendall(b"y" * (1 << 20))
    except OSError:
        pass  # the server may have dropped the transfer already
    conn.close()


def scenario_unread(port, mode):
    # The data ends and the 226 comes; the client leaves without reading it.
    ftp = connect(port, mode == "passive")
    conn = ftp.transfercmd("STOR sent.bin")
    conn.sendall(b"y" * (1 << 20))
    conn.close()
    readable, _, _ = select.select([ftp.sock], [], [], 20)
    check(readable, "a reply after the upload")
    ftp.file.close()
    ftp.sock.close()


def scenario_readleave(port, mode):
    # The client reads the reply to its upload, then leaves without QUIT.
    ftp = connect(port, mode == "passive")
    conn = ftp.transfercmd("STOR kept.bin")
    conn.sendall(b"k" * (1 << 20))
    conn.close()
    resp = ftp.voidresp()
    check(resp.startswith("226"), f"226 after the upload: {resp!r}")
    ftp.file.close()
    ftp.sock.close()


def only_entries(root, expected):
    names = sorted(os.listdir(root))
    check(names == sorted(expected), f"the folder holds {names}, expected {sorted(expected)}")


def scenario_stayopen(port, mode, root):
    # The 226 means the file is there under its own name, while the client
    # stays connected and says nothing more.
    ftp = connect(port, mode == "passive")
    payload = bytes(range(256)) * 1024
    ftp.storbinary("STOR kept.bin", io.BytesIO(payload))
    only_entries(root, ["kept.bin"])
    with open(os.path.join(root, "kept.bin"), "rb") as f:
        check(f.read() == payload, "the stored bytes")
    # A resumed upload (REST + STOR) is in place at its 226 as well.
    ftp.storbinary("STOR kept.bin", io.BytesIO(b"tail"), rest=len(payload))
    check(os.path.getsize(os.path.join(root, "kept.bin")) == len(payload) + 4, "the resumed size")
    ftp.quit()


def scenario_crash(port, mode, server_pid):
    # One upload is confirmed and one is cut off when the server dies; the
    # clients stay connected through it.
    done = connect(port, mode == "passive")
    done.storbinary("STOR confirmed.bin", io.BytesIO(b"c" * 300000))
    cut = connect(port, mode == "passive")
    conn = cut.transfercmd("STOR cut.bin")
    conn.sendall(b"u" * 300000)
    # The unfinished upload has reached the server's disk before it dies.
    time.sleep(0.5)
    os.kill(int(server_pid), signal.SIGKILL)
    time.sleep(0.2)
    conn.close()


def read_replies(sock, count, limit):
    # Reads `count` reply lines (CR LF ended); answers them.
    data = b""
    deadline = time.time() + limit
    poller = select.poll()  # descriptors beyond select()'s range
    poller.register(sock, select.POLLIN)
    while data.count(b"\r\n") < count and time.time() < deadline:
        if poller.poll(500):
            chunk = sock.recv(1 << 20)
            if not chunk:
                break
            data += chunk
    return data.split(b"\r\n")[:count]


def scenario_flood(port, mode):
    # One client sends NOOPs without reading a reply; another is served
    # meanwhile. When the first reads at last, every NOOP has its answer.
    flood = socket.create_connection((HOST, port), timeout=20)
    flood.settimeout(0.5)
    total = 4 << 20  # bytes of NOOP lines
    block = b"NOOP\r\n" * (64 << 10)
    sent = 0

    def send_some():
        nonlocal sent
        try:
            sent += flood.send(block[: min(len(block), total - sent)])
            return True
        except (socket.timeout, BlockingIOError):
            return False  # the server stopped reading: its replies wait for us

    while sent < total and send_some():
        pass
    start = time.time()
    other = connect(port)
    other.voidcmd("NOOP")
    check(other.pwd() == "/", "the other client is served")
    waited = time.time() - start
    check(waited < 10, f"the other client waited {waited:.1f} s")
    other.quit()
    # Now read every reply, sending the rest meanwhile.
    flood.setblocking(False)
    lines = 0
    first = b""
    unexpected = b""
    tail = b""
    deadline = time.time() + 120
    while lines < total // 6 + 1 and time.time() < deadline:
        readable, writable, _ = select.select([flood], [flood] if sent < total else [], [], 1)
        if writable:
            send_some()
        if readable:
            chunk = flood.recv(1 << 20)
            if not chunk:
                break
            text = tail + chunk
            replies = text.split(b"\r\n")
            tail = replies.pop()
            for reply in replies:
                if lines == 0:
                    first = reply
                elif not reply.startswith(b"200 ") and not unexpected:
                    unexpected = reply
                lines += 1
    check(first.startswith(b"220"), f"greeting {first!r}")
    check(not unexpected, f"a reply other than 200: {unexpected!r}")
    check(lines == total // 6 + 1, f"{lines - 1} replies for {total // 6} NOOPs")
    flood.close()


def scenario_longline(port, mode):
    # An over-long command line is refused and the rest of it dropped; the
    # session goes on. Lines of normal length pass.
    sock = socket.create_connection((HOST, port), timeout=20)
    check(read_replies(sock, 1, 20)[0].startswith(b"220"), "greeting")
    cases = [
        (b"NOOP " + b"x" * 100000 + b"\r\nNOOP\r\n", [b"500", b"200"]),
        (b"USER " + b"u" * 2000 + b"\r\n", [b"331"]),
        # Sent in pieces: the over-long part comes before its line end.
        (b"X" * 20000, []),
        (b"Y" * 20000 + b"\r\nSYST\r\n", [b"500", b"215"]),
    ]
    for data, codes in cases:
        sock.sendall(data)
        replies = read_replies(sock, len(codes), 20)
        got = [r[:3] for r in replies]
        check(got == codes, f"{data[:12]!r}...: expected {codes}, got {replies}")
    sock.sendall(b"QUIT\r\n")
    check(read_replies(sock, 1, 20)[0].startswith(b"221"), "QUIT after long lines")
    sock.close()


def greeting(source, port):
    sock = socket.socket()
    sock.settimeout(20)
    sock.bind((source, 0))
    sock.connect((HOST, port))
    line = read_replies(sock, 1, 20)
    return sock, line[0] if line else b""


def scenario_crowd(port, mode, count):
    # One address holds many idle connections; another address is greeted.
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = []
    for _ in range(int(count)):
        sock = socket.socket()
        sock.setblocking(False)
        try:
            sock.connect((HOST, port))
        except BlockingIOError:
            pass
        held.append(sock)
    newcomer, line = greeting("127.0.0.2", port)
    check(line.startswith(b"220"), f"a client of another address gets {line!r}")
    # The crowd's address is served up to its share and turned away beyond it.
    first = {}
    poller = select.poll()
    by_fd = {sock.fileno(): sock for sock in held}
    for fd in by_fd:
        poller.register(fd, select.POLLIN)
    deadline = time.time() + 60
    while len(first) < len(held) and time.time() < deadline:
        for fd, _ in poller.poll(500):
            try:
                data = by_fd[fd].recv(100)
            except OSError:
                data = b""
            first[fd] = data
            poller.unregister(fd)
    greeted = sum(1 for data in first.values() if data.startswith(b"220"))
    refused = sum(1 for data in first.values() if data.startswith(b"421"))
    check(greeted >= 1, f"{greeted} of the crowd greeted")
    check(greeted <= 16, f"{greeted} of one address were let in")
    check(greeted + refused == len(held), f"{greeted} greeted and {refused} refused of {len(held)}")
    newcomer.close()
    for sock in held:
        sock.close()


def scenario_idle(port, mode):
    # A client that says nothing is let go; one that keeps talking is not.
    busy = connect(port)
    quiet = connect(port)
    deadline = time.time() + 20
    while time.time() < deadline:
        busy.voidcmd("NOOP")
        readable, _, _ = select.select([quiet.sock], [], [], 0.2)
        if not readable:
            continue
        line = quiet.file.readline()
        check(line.startswith("421"), f"an idle client is told why: {line!r}")
        check(quiet.file.readline() == "", "then the connection ends")
        busy.quit()
        return
    raise AssertionError("an idle client was kept")


def main():
    scenario, port = sys.argv[1], int(sys.argv[2])
    mode = sys.argv[3] if len(sys.argv) > 3 else "passive"
    try:
        globals()["scenario_" + scenario](port, mode, *sys.argv[4:])
    except AssertionError as e:
        print(f"FAILED: {e}", file=sys.stderr)
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
