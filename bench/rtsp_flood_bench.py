#!/usr/bin/env python3
"""What a flood of RTSP connections costs the recordings: seconds lost,
"Too many open files", and qvhost's resident memory and descriptors.

qvhost run --rtsp over the sim library on the RTSP tests' air (two cameras,
four encoders), recording MP4 in short segments so that new files are opened
during the flood. Once every encoder records, CONNECTIONS connections are
opened in WAVES (one wave every INTERVAL s, each held HOLD s and then
dropped, half with a reset, half with a FIN) from ADDRESSES loopback source
addresses, so that waves overlap and the bounds per address and in all are
met. The kinds take turns: idle (says nothing), half (a request without its
end), quick (closed at once), setup-tcp (DESCRIBE, SETUP interleaved, never
PLAY) and setup-udp (DESCRIBE, SETUP to client ports nobody listens on).

Each run is repeated under every descriptor limit of --limits ("default": as
this shell has it; a number N: prlimit --nofile=N:N, so that qvhost cannot
raise it, the worst case of a service without LimitNOFILE). Per run:

- lost s: per encoder, the frames qvhost delivered (summary.json) less those
  in its segments (ffprobe), at 25 fps, plus the time inside the segments
  that no frame covers (each segment's span of timestamps less its frames
  at 25 fps, so that a late frame and the early one after it cancel; the
  last segment's last three frames left out: the stop cuts it after a
  reference frame whose B-frames never came);
  the worst encoder and the sum over the four;
- qvhost's own count of seconds lost (summary.json, summed; it counts
  stretches of over 3 s without any frame too);
- stream s: frames the stream itself fell short of 25 fps since its first
  frame (not the recorder's doing; shows a starved machine);
- whether "Too many open files" or "recording paused" appeared;
- qvhost's VmRSS and open descriptors before, at the peak of and after the
  flood (sampled every 50 ms);
- or, when qvhost ended during the flood, how (its exit status and lines);
- what the clients saw: how long a connection took to be made (a full
  listen backlog makes the kernel drop SYNs, retried after 1 s, 3 s ...),
  connections that got none, refused at once (closed by qvhost within 1 s
  of being made), dropped by qvhost later, SETUPs answered.

    bench/rtsp_flood_bench.py --qvhost build/bin/qvhost --plugin build/lib/libit930x_sim.so \\
        [--limits default,1024] [--rounds 3] [--connections 2000] [--waves 8] [--interval 2] [--hold 4] \\
        [--addresses 10] [--segment 5] [--server-cpus 10,11] [--client-cpu 12]"""

import argparse
import errno
import json
import os
import re
import selectors
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
KINDS = ("idle", "half", "quick", "setup-tcp", "setup-udp")
FPS = 25.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Connection:
    def __init__(self, kind, source, url, drop_at, reset):
        self.kind = kind
        self.url = url
        self.drop_at = drop_at
        self.reset = reset
        self.opened = time.monotonic()
        self.connected = False
        self.connected_after = None
        self.closed_by_server = None  # seconds after the connection was made
        self.failed = False
        self.answered_setup = False
        self.inbox = b""
        self.step = 0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        self.sock.bind((source, 0))
        code = self.sock.connect_ex(("127.0.0.1", int(url.split(":")[2].split("/")[0])))
        if code not in (0, errno.EINPROGRESS):
            self.failed = True

    def send(self, text):
        try:
            self.sock.send(text.encode())
        except OSError:
            pass

    def on_connected(self):
        self.connected = True
        self.connected_after = time.monotonic() - self.opened
        if self.kind == "half":
            self.send("DESCRIBE %s RTSP/1.0\r\nCSeq: 1\r\n" % self.url)
        elif self.kind.startswith("setup"):
            self.send("DESCRIBE %s RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n" % self.url)

    # A whole answer taken from the inbox, or None.
    def answer(self):
        end = self.inbox.find(b"\r\n\r\n")
        if end < 0:
            return None
        head = self.inbox[:end].decode("latin-1")
        found = re.search(r"(?im)^content-length:\s*(\d+)", head)
        length = int(found.group(1)) if found else 0
        if len(self.inbox) < end + 4 + length:
            return None
        self.inbox = self.inbox[end + 4 + length:]
        return head

    def on_data(self, data):
        self.inbox += data
        head = self.answer()
        if head is None or not self.kind.startswith("setup"):
            return
        if self.step == 0 and " 200 " in head.split("\r\n")[0]:
            self.step = 1
            transport = ("RTP/AVP/TCP;unicast;interleaved=0-1" if self.kind == "setup-tcp"
                         else "RTP/AVP;unicast;client_port=%d-%d" % (40000 + 2 * (id(self) % 5000),
                                                                     40001 + 2 * (id(self) % 5000)))
            self.send("SETUP %s/stream=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: %s\r\n\r\n" % (self.url, transport))
        elif self.step == 1:
            self.step = 2
            self.answered_setup = " 200 " in head.split("\r\n")[0]

    def drop(self):
        if self.reset:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


def flood(port, args):
    """Opens and drops the connections; returns what the clients saw."""
    selector = selectors.DefaultSelector()
    sources = ["127.0.0.%d" % (2 + i) for i in range(args.addresses)]
    streams = ["/466/0", "/466/1", "/467/0", "/467/1"]
    per_wave = args.connections // args.waves
    start = time.monotonic()
    open_ = []
    done = []
    opened = 0
    wave = 0
    while wave < args.waves or open_:
        now = time.monotonic()
        if wave < args.waves and now >= start + wave * args.interval:
            count = per_wave if wave < args.waves - 1 else args.connections - opened
            for i in range(count):
                n = opened + i
                kind = KINDS[n % len(KINDS)]
                url = "rtsp://127.0.0.1:%d%s" % (port, streams[n % len(streams)])
                c = Connection(kind, sources[n % len(sources)], url, now + args.hold, n % 2 == 0)
                if c.failed:
                    c.sock.close()
                    done.append(c)
                    continue
                selector.register(c.sock, selectors.EVENT_WRITE, c)
                open_.append(c)
            opened += count
            wave += 1
        for key, events in selector.select(timeout=0.02):
            c = key.data
            if not c.connected:
                if c.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    c.failed = True
                    selector.unregister(c.sock)
                    continue
                c.on_connected()
                selector.modify(c.sock, selectors.EVENT_READ, c)
                if c.kind == "quick":
                    c.drop_at = time.monotonic()
                continue
            try:
                data = c.sock.recv(65536)
            except OSError:
                data = b""
            if data:
                c.on_data(data)
            else:
                c.closed_by_server = time.monotonic() - c.opened - c.connected_after
                selector.unregister(c.sock)
        now = time.monotonic()
        still = []
        for c in open_:
            if c.failed or c.closed_by_server is not None or now >= c.drop_at:
                if not c.failed and c.closed_by_server is None:
                    selector.unregister(c.sock)
                c.drop()
                done.append(c)
            else:
                still.append(c)
        open_ = still
    selector.close()
    return {
        "opened": len(done),
        "no connection": sum(1 for c in done if c.failed or not c.connected),
        "refused at once": sum(1 for c in done if c.closed_by_server is not None and c.closed_by_server < 1),
        "dropped later": sum(1 for c in done if c.closed_by_server is not None and c.closed_by_server >= 1),
        "setups": sum(1 for c in done if c.kind.startswith("setup")),
        "setups answered": sum(1 for c in done if c.answered_setup),
        "seconds": time.monotonic() - start,
        "connect s max": max((c.connected_after for c in done if c.connected), default=0),
        "connect s median": statistics.median([c.connected_after for c in done if c.connected] or [0]),
        "closed by server after s": sorted(round(c.closed_by_server, 1) for c in done
                                          if c.closed_by_server is not None),
    }


class Sampler(threading.Thread):
    """VmRSS (KiB) and open descriptors of a process, every 50 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []  # (time, rss KiB, fds)
        self.running = True

    def one(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                rss = int(re.search(r"VmRSS:\s*(\d+)", f.read()).group(1))
            fds = len(os.listdir("/proc/%d/fd" % self.pid))
            return rss, fds
        except (OSError, AttributeError):
            return None

    def run(self):
        while self.running:
            got = self.one()
            if got:
                self.samples.append((time.monotonic(),) + got)
            time.sleep(0.05)

    def between(self, begin, end):
        return [s for s in self.samples if begin <= s[0] <= end]


def packets(path):
    """Presentation times of the video packets of a segment, in order."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=pts_time", "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    return sorted(float(line) for line in out.split() if line and line != "N/A")


def losses(out_dir):
    """Per encoder: delivered, recorded frames, gaps inside segments (s), qvhost's lost s, stream short s."""
    with open(os.path.join(out_dir, "summary.json")) as f:
        summary = json.load(f)
    result = {}
    for camera in summary["cameras"]:
        for encoder in camera["encoders"]:
            folder = os.path.join(out_dir, camera["id"], str(encoder["encoder"]))
            recorded = 0
            gaps = 0.0
            names = sorted(n for n in os.listdir(folder) if n.endswith(".mp4")) if os.path.isdir(folder) else []
            for name in names:
                times = packets(os.path.join(folder, name))
                recorded += len(times)
                if name == names[-1]:
                    # Cut at the stop after a reference frame whose B-frames
                    # never came: a hole that is no loss.
                    times = times[:-3]
                if times:
                    gaps += max(0.0, times[-1] - times[0] + 1 / FPS - len(times) / FPS)
            expected = (summary["seconds"] - encoder["firstFrameSeconds"]) * FPS
            result["%s/%d" % (camera["id"], encoder["encoder"])] = {
                "delivered": encoder["frames"],
                "recorded": recorded,
                "gaps": gaps,
                "qvhost lost": encoder["secondsLost"],
                "stream short": max(0.0, expected - encoder["frames"]) / FPS,
            }
    return result


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def one_run(args, limit):
    port = free_port()
    with tempfile.TemporaryDirectory(prefix="rtsp-flood-") as folder:
        out_dir = os.path.join(folder, "out")
        log_path = os.path.join(folder, "log")
        command = [args.qvhost, "run", "--plugin", args.plugin, "--out", out_dir, "--rtsp", str(port),
                   "--segment", str(args.segment)]
        if limit != "default":
            command = ["prlimit", "--nofile=%s:%s" % (limit, limit)] + command
        command = ["taskset", "-c", args.server_cpus] + args.wrap.split() + command
        env = dict(os.environ, IT930X_SIM_SCENARIO=args.scenario)
        with open(log_path, "wb") as log:
            host = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
        try:
            def log_text():
                with open(log_path, "rb") as f:
                    return f.read().decode("utf-8", "replace")

            def recording():
                return all(os.path.isdir(os.path.join(out_dir, s)) and os.listdir(os.path.join(out_dir, s))
                           for s in ("466/0", "466/1", "467/0", "467/1"))

            if not wait_for(lambda: "/467/1\n" in log_text() and recording(), 60):
                raise RuntimeError("qvhost did not stream and record:\n" + log_text()[-3000:])
            sampler = Sampler(host.pid)
            sampler.start()
            time.sleep(args.settle)
            before_end = time.monotonic()
            clients = flood(port, args)
            flood_end = time.monotonic()
            time.sleep(args.settle)
            after_end = time.monotonic()
            sampler.running = False
            sampler.join()
            limits = open("/proc/%d/limits" % host.pid).read()
            soft = re.search(r"Max open files\s+(\d+)", limits).group(1)
            host.send_signal(signal.SIGINT)
            host.wait(60)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        text = log_text()
        if not os.path.exists(os.path.join(out_dir, "summary.json")):
            # Ended during the flood: no figure but how.
            return {"limit": limit, "crashed": "exit %s: %s" % (host.returncode, " | ".join(
                line for line in text.splitlines() if "ERROR" in line or "Too many" in line)[:300])}
        per_encoder = losses(out_dir)

    def figures(samples):
        return (max(s[1] for s in samples) / 1024, max(s[2] for s in samples)) if samples else (0, 0)

    base = sampler.between(before_end - args.settle, before_end)
    during = sampler.between(before_end, flood_end)
    after = sampler.between(after_end - 1, after_end)
    lost = {k: max(0, v["delivered"] - v["recorded"]) / FPS + v["gaps"] for k, v in per_encoder.items()}
    return {
        "limit": limit,
        "soft limit": soft,
        "lost worst": max(lost.values()),
        "lost sum": sum(lost.values()),
        "qvhost lost": sum(v["qvhost lost"] for v in per_encoder.values()),
        "stream short": max(v["stream short"] for v in per_encoder.values()),
        "too many": "Too many open files" in text,
        "paused": "recording paused" in text,
        "rss before": statistics.median(s[1] for s in base) / 1024 if base else 0,
        "rss peak": figures(during)[0],
        "rss after": statistics.median(s[1] for s in after) / 1024 if after else 0,
        "fds before": max(s[2] for s in base) if base else 0,
        "fds peak": figures(during)[1],
        "fds after": max(s[2] for s in after) if after else 0,
        "clients": clients,
        "encoders": per_encoder,
        "lines": [line for line in text.splitlines()
                  if "Too many" in line or "recording paused" in line or "recording resumed" in line][:20],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvhost", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--scenario", default=os.path.join(ROOT, "tests", "host", "data", "rtsp-cameras.scenario"))
    parser.add_argument("--limits", default="default,1024")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--connections", type=int, default=2000)
    parser.add_argument("--waves", type=int, default=8)
    parser.add_argument("--interval", type=float, default=2)
    parser.add_argument("--hold", type=float, default=4)
    parser.add_argument("--addresses", type=int, default=10)
    parser.add_argument("--segment", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--server-cpus", default="10,11")
    parser.add_argument("--client-cpu", default="12")
    parser.add_argument("--json", help="also write every run's figures here")
    parser.add_argument("--wrap", default="", help="a command qvhost is run under (after prlimit), such as a debugger")
    args = parser.parse_args()
    os.sched_setaffinity(0, {int(c) for c in args.client_cpu.split(",")})

    runs = []
    for round_ in range(args.rounds):
        for limit in args.limits.split(","):
            run = one_run(args, limit)
            runs.append(run)
            if "crashed" in run:
                print("round %d limit %s: qvhost ended during the flood (%s)" % (round_, limit, run["crashed"]),
                      flush=True)
                continue
            c = run["clients"]
            print("round %d limit %s (soft %s): lost worst %.2f s sum %.2f s (qvhost's %.2f s), stream short %.2f s, "
                  "too many open files %s, paused %s; RSS MiB %.1f/%.1f/%.1f, fds %d/%d/%d; clients: %d opened "
                  "in %.1f s (connect median %.2f s, max %.2f s), %d no connection, %d refused at once, %d dropped later, "
                  "%d/%d setups answered"
                  % (round_, limit, run["soft limit"], run["lost worst"], run["lost sum"], run["qvhost lost"],
                     run["stream short"], run["too many"], run["paused"], run["rss before"], run["rss peak"],
                     run["rss after"], run["fds before"], run["fds peak"], run["fds after"], c["opened"],
                     c["seconds"], c["connect s median"], c["connect s max"], c["no connection"], c["refused at once"], c["dropped later"],
                     c["setups answered"], c["setups"]), flush=True)
            for line in run["lines"]:
                print("    " + line)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(runs, f, indent=1)

    print("\n%-8s %6s %10s %9s %11s %11s %9s %8s %16s %13s" % (
        "limit", "runs", "lost worst", "lost sum", "qvhost lost", "stream shrt", "too many", "paused",
        "RSS MiB b/pk/a", "fds b/pk/a"))
    for limit in args.limits.split(","):
        mine = [r for r in runs if r["limit"] == limit and "crashed" not in r]
        crashed = sum(1 for r in runs if r["limit"] == limit and "crashed" in r)
        if crashed:
            print("%-8s %d of %d runs: qvhost ended during the flood" % (limit, crashed, crashed + len(mine)))
        if not mine:
            continue

        def med(key):
            return statistics.median(r[key] for r in mine)

        print("%-8s %6d %10.2f %9.2f %11.2f %11.2f %9s %8s %16s %13s" % (
            limit, len(mine), max(r["lost worst"] for r in mine), med("lost sum"), med("qvhost lost"),
            med("stream short"), sum(r["too many"] for r in mine), sum(r["paused"] for r in mine),
            "%.1f/%.1f/%.1f" % (med("rss before"), max(r["rss peak"] for r in mine), med("rss after")),
            "%d/%d/%d" % (med("fds before"), max(r["fds peak"] for r in mine), med("fds after"))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
