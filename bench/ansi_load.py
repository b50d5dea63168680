#!/usr/bin/python3
"""Load on the telnet service: N callers at once on 127.0.0.1.

Starts systemd-socket-activate --accept --inetd on a free loopback port with
PROGRAM --telnet (one process a caller, as quagmz-telnet.socket does), then
connects N callers together. Each answers telnet as a BBS terminal (TTYPE
ANSI, NAWS 80x25), waits for the menu, sits idle, then opens an article and
pages it. Prints: the time to the menu for the slowest caller, the memory
per session (resident, from /proc), the CPU per idle session and per
session paging, and the bytes sent for a menu move and for a page.

  bench/ansi_load.py [--callers 200] [--program build/default/host/reader]
                     [--issue build/default/issue]

Everything stops by itself: every wait has a deadline, and the listener is
ended at the end.
"""
import argparse
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

IAC, SB, SE, WILL, DO = 255, 250, 240, 251, 253
TTYPE, NAWS = 24, 31


class Caller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setblocking(False)
        self.got = bytearray()
        self.answered = False
        self.menu_at = None

    def feed(self, data):
        self.got += data
        if not self.answered and bytes([IAC, DO, TTYPE]) in self.got:
            self.answered = True
            self.sock.sendall(bytes([IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0,
                                     25, IAC, SE]))
        if bytes([IAC, SB, TTYPE, 1, IAC, SE]) in self.got[-64:]:
            self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + b"ANSI" + bytes([IAC, SE]))
            self.got = self.got.replace(bytes([IAC, SB, TTYPE, 1, IAC, SE]), b"")


def pump(sel, seconds, until=None):
    """Reads every caller's bytes for at most seconds, or until until() holds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until and until():
            return True
        for key, _ in sel.select(timeout=0.05):
            c = key.data
            try:
                data = c.sock.recv(65536)
            except BlockingIOError:
                continue
            if data:
                c.feed(data)
            else:
                sel.unregister(c.sock)
    return until() if until else True


def sessions(listener_pid):
    """The per-caller processes under the listener."""
    out = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == listener_pid:
                    out.append(int(pid))
            except OSError:
                pass
    return out


def cpu_seconds(pids):
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / tick


def rss_kb(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "default")
    ap = argparse.ArgumentParser()
    ap.add_argument("--callers", type=int, default=200)
    ap.add_argument("--program", default=os.path.join(build, "host", "reader"))
    ap.add_argument("--issue", default=os.path.join(build, "issue"))
    ap.add_argument("--idle", type=float, default=10, help="seconds of idle measured")
    a = ap.parse_args()

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    # The listener's and the sessions' lines go to a file: a pipe nobody
    # drains would stop the listener once full.
    log = tempfile.NamedTemporaryFile(prefix="ansi_load-", suffix=".log")
    listener = subprocess.Popen(
        ["systemd-socket-activate", "--accept", "--inetd", "-l", "127.0.0.1:%d" % port,
         a.program, "--telnet", "--no-config", "--issue", a.issue, "--idle-timeout", "600"],
        stderr=log)
    try:
        deadline = time.monotonic() + 30
        while b"Listening" not in open(log.name, "rb").read() and time.monotonic() < deadline:
            time.sleep(0.05)
        sel = selectors.DefaultSelector()
        start = time.monotonic()
        callers = []
        for _ in range(a.callers):
            c = Caller(port)
            callers.append(c)
            sel.register(c.sock, selectors.EVENT_READ, c)

        def at_menu():
            for c in callers:
                if c.menu_at is None and b"Quit" in c.got:
                    c.menu_at = time.monotonic() - start
            return all(c.menu_at is not None for c in callers)

        if not pump(sel, 120, at_menu):
            print("only %d of %d callers reached the menu in 120 s" %
                  (sum(c.menu_at is not None for c in callers), a.callers))
            return 1
        slowest = max(c.menu_at for c in callers)
        pids = sessions(listener.pid)
        pump(sel, 1)
        memory = rss_kb(pids) / max(1, len(pids))
        before = cpu_seconds(pids)
        pump(sel, a.idle)
        idle_cpu = (cpu_seconds(pids) - before) / a.idle / max(1, len(pids))

        # One menu move, then an article opened and paged: the bytes of each.
        def step(keys, settle):
            marks = [len(c.got) for c in callers]
            for c in callers:
                c.sock.sendall(keys)
            pump(sel, settle)
            return sum(len(c.got) - m for c, m in zip(callers, marks)) / len(callers)

        move = step(b"\x1b[B", 2)
        step(b"\r\r", 3)  # into the section, then its first article
        before = cpu_seconds(pids)
        t0 = time.monotonic()
        pages = []
        for i in range(10):
            pages.append(step(b"\x1b[6~" if i % 2 == 0 else b"\x1b[5~", 0.5))
        paging_cpu = (cpu_seconds(pids) - before) / (time.monotonic() - t0) / max(1, len(pids))
        print("callers: %d (%d sessions)" % (a.callers, len(pids)))
        print("time to the menu, slowest caller: %.2f s" % slowest)
        print("memory per session (resident): %.1f MB" % (memory / 1024))
        print("CPU per idle session: %.3f %% of a core" % (idle_cpu * 100))
        print("CPU per session paging (a page each half second): %.2f %% of a core" %
              (paging_cpu * 100))
        print("bytes for a menu move: %.0f" % move)
        print("bytes for a page: %.0f" % (sum(pages) / len(pages)))
        for c in callers:
            c.sock.close()
        return 0
    finally:
        listener.send_signal(signal.SIGTERM)
        try:
            listener.wait(timeout=10)
        except subprocess.TimeoutExpired:
            listener.kill()
            listener.wait()


if __name__ == "__main__":
    sys.exit(main())
