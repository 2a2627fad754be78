"""The fault campaign: runs the reference host over emulated receivers and
transmitters while one fault at a time starts, holds and clears, and prints one
table: frames sent and delivered, delivered frames whose bytes differ from what
was sent, seconds until video resumed after the fault cleared, crashes, leaks.

    scripts/faults [--seconds N] [--short] [--asan] [--jobs N] [--out DIR] [ROW ...]

Each row runs `qvhost run --frame-log` with a scenario of its own
(IT930X_SIM_SCENARIO) and the emulator's report (IT930X_SIM_REPORT). Without
--asan every row runs on the default build and, for its leaks, once more on the
ASan build (build-asan, when it is built); with --asan only on the ASan build.
--short: short rows, all in parallel, on the ASan build (for CI).
Exit 1 on a crash, a leak, a differing frame or a missing frame left unmarked
where the input is clean or the reader can tell the damage (a damaged packet,
a continuity counter out of step), or video not back within 15 s of a fault
clearing.
"""

import argparse
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "tests/data/ts/two-streams.ts"
TRANSMITTER = 466
RECOVERY_LIMIT = 15.0
# A pause between two frames of one encoder longer than this is an outage.
GAP = 1.0


class Row:
    """One fault: its scenario lines, when it clears (None: it holds), the
    host's extra options, and whether every delivered frame must match."""

    def __init__(self, name, lines, clears=None, host=(), exact=False, starts=None, short=True):
        self.name = name
        self.starts = starts
        # Rows left out of --short, which runs every row at once on CI.
        self.short = short
        self.lines = lines
        self.clears = clears
        self.host = list(host)
        # Every delivered frame is one that was sent, and every frame after
        # a missing one is marked.
        self.exact = exact


def rows(start, hold):
    """The matrix: faults start at `start` seconds and clear `hold` later."""
    end = start + hold
    base = ["receiver 0", f"transmitter {TRANSMITTER} channel 0"]

    def tx(extra):
        return ["receiver 0", f"transmitter {TRANSMITTER} channel 0 {extra}"]

    matrix = [
        Row("none (clean)", base, exact=True),
        Row("TS errors 1e-4", tx("errors 0.0001"), exact=True),
        Row("TS errors 1e-3", tx("errors 0.001"), exact=True),
        Row("TS errors 1e-2", tx("errors 0.01"), exact=True),
        Row("TS loss 0.1 %", tx("loss 0.001"), exact=True),
        Row("TS loss 1 %", tx("loss 0.01"), exact=True),
        Row("RC loss 10 %", base + ["fault rc-loss 0.1"], exact=True),
        Row("RC loss 50 %", base + ["fault rc-loss 0.5"], exact=True),
        Row("read errors (EIO)", base + [f"at {start} read-error 0 EIO for {min(hold, 4)}"],
            clears=start + min(hold, 4)),
        Row("unplug, plug", base + [f"at {start} unplug 0 for {hold}"], clears=end),
        Row("fade below minimum", base + [f"at {start} fade {TRANSMITTER} to 50 over 1",
                                           f"at {end} fade {TRANSMITTER} to 90 over 1"], clears=end + 1),
        Row("channel change", base + [f"at {start} move {TRANSMITTER} channel 5"], clears=start),
        Row("foreign transmitter", base + ["transmitter 467 channel 0 strength 80", "fault gone",
                                           f"at {start} clear 467 gone", f"at {end} fault 467 gone"], clears=end),
        Row("transmitter reboot", base + [f"at {start} reboot {TRANSMITTER}"], clears=start, exact=True),
        Row("slow host (50 ms/frame)", base, host=["--read-delay", "50"], exact=True),
        Row("unanswered queries", base + ["fault unanswered all"], exact=True),
    ]
    for row in matrix:
        row.starts = start

    def timed(name, lines, starts, clears):
        return Row(name, base + lines, clears=clears, starts=starts, short=False)

    # Faults that hit a receiver while it searches or starts up, at times of
    # their own: the first search lists channel 0 from about 0.5 s to 2.5 s,
    # the start-up exchange follows it.
    matrix += [
        timed("EINTR read 50 ms", [f"at {start} read-error 0 EINTR for 0.05"], start, start + 0.05),
        timed("EAGAIN read 50 ms", [f"at {start} read-error 0 EAGAIN for 0.05"], start, start + 0.05),
        timed("USB glitch 0.3 s", [f"at {start} unplug 0 for 0.3"], start, start + 0.3),
        timed("unplug in first search", ["at 1 unplug 0 for 5"], 1, 6),
        timed("unplug in start-up exchange", ["at 2.6 unplug 0 for 3"], 2.6, 5.6),
        timed("unplug in search after move", [f"at {start} move {TRANSMITTER} channel 2",
                                               f"at {start + 4} unplug 0 for 3"], start, start + 7),
        timed("repeated moves, unplug", [f"at {start} move {TRANSMITTER} channel 2",
                                          f"at {start + 9} move {TRANSMITTER} channel 1",
                                          f"at {start + 12} unplug 0 for 2"], start, start + 14),
        timed("fade below minimum 30 s", [f"at 5 fade {TRANSMITTER} to 50 over 1",
                                           f"at 35 fade {TRANSMITTER} to 90 over 1"], 5, 36),
    ]
    # A transmitter that moves while the receiver asks its start-up queries,
    # and one that moves just after they are answered.
    matrix += [Row(name, base + [f"at {at} move {TRANSMITTER} channel 5"], clears=at, starts=at)
               for name, at in (("move in start-up exchange", 3), ("move after start-up exchange", 5))]
    return matrix


def sent_digests(build):
    """Hash of each frame sent: (its PID's frame count, its place there)."""
    out = subprocess.run([str(build / "bin/ts-frame-digests"), str(FIXTURE)], check=True, capture_output=True,
                         text=True).stdout
    frames = [line.split() for line in out.splitlines() if line.strip()]
    counts = {}
    for pid, _, _, _ in frames:
        counts[pid] = counts.get(pid, 0) + 1
    return {digest: (counts[pid], int(index)) for pid, index, _, digest in frames}


def unmarked_gaps(frames, digests):
    """Delivered frames without a drop mark whose predecessor in the
    delivery was not the frame sent just before them."""
    count = 0
    for (_, before, _), (_, after, mark) in zip(frames, frames[1:]):
        if before in digests and after in digests and not mark:
            length, place = digests[before]
            count += digests[after][1] != (place + 1) % length
    return count


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def run_host(row, build, seconds, out):
    """One qvhost run; returns what the table needs of it."""
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*"):
        if old.is_file():
            old.unlink()
    scenario = out / "scenario.txt"
    scenario.write_text("\n".join(row.lines) + "\n")
    report = out / "report.txt"
    env = dict(os.environ, IT930X_SIM_SCENARIO=str(scenario), IT930X_SIM_REPORT=str(report))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    command = [str(build / "bin/qvhost"), "run", "--seconds", str(seconds), "--out", str(out / "host"),
               "--frame-log"] + row.host
    with open(out / "stdout.txt", "w") as stdout, open(out / "stderr.txt", "w") as stderr:
        process = subprocess.Popen(command, env=env, stdout=stdout, stderr=stderr,
                                   cwd=str(out), start_new_session=True)
        try:
            code = process.wait(timeout=seconds + 90)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = None
    errors = (out / "stderr.txt").read_text(errors="replace").splitlines()
    return {"code": code, "errors": errors, "report": report, "host": out / "host"}


def crash_text(result):
    code = result["code"]
    sanitizer = next((l.strip() for l in result["errors"]
                      if "ERROR: AddressSanitizer" in l or "runtime error:" in l), None)
    if code is None:
        return "hang"
    if sanitizer:
        return sanitizer[:70]
    if code < 0:
        return f"signal {-code}"
    if code != 0:
        return f"exit {code}"
    return "0"


def leak_text(result):
    leaks = [l.strip() for l in result["errors"] if re.search(r"(Direct|Indirect) leak of", l)]
    return "0" if not leaks else f"{len(leaks)}: {leaks[0]}"


def frames_sent(report):
    total = 0
    if report.exists():
        for line in report.read_text().splitlines():
            m = re.match(rf"transmitter {TRANSMITTER} pid \S+ frames (\d+)", line)
            if m:
                total += int(m.group(1))
    return total


def frame_logs(host):
    """Per encoder: (seconds, hash, drop mark) of each delivered frame."""
    logs = []
    for path in sorted(host.glob(f"{TRANSMITTER}-*.frames")):
        frames = []
        for line in path.read_text().splitlines():
            parts = line.split()
            if len(parts) == 4:
                frames.append((float(parts[0]), parts[2], parts[3] == "1"))
        logs.append(frames)
    return logs


def resumed_after(logs, starts, clears):
    """Seconds from the clearing until frames flow again, the slower
    encoder's: the end of the last gap of over a second in an encoder's frames
    that ends after the fault started (0 when none ends after the clearing);
    None when an encoder has no frame after the clearing."""
    if clears is None:
        return "-"
    waits = []
    for frames in logs or [[]]:
        # From the fault's start: a receiver hit before its first frame
        # has no frame before the gap.
        times = sorted([t for t, _, _ in frames] + [starts])
        if not any(t >= clears for t in times):
            return None
        back = clears
        for before, after in zip(times, times[1:]):
            if after - before > GAP and after > starts:
                back = max(back, after)
        waits.append(back - clears)
    return max(waits)


def measure(row, build, seconds, out, digests):
    result = run_host(row, build, seconds, out)
    logs = frame_logs(result["host"])
    delivered = sum(len(f) for f in logs)
    differ = sum(1 for f in logs for _, h, _ in f if h not in digests)
    marked = sum(1 for f in logs for _, h, d in f if d)
    return {
        "fault": row.name,
        "sent": frames_sent(result["report"]),
        "delivered": delivered,
        "differ": differ,
        "marked": marked,
        "unmarked": sum(unmarked_gaps(f, digests) for f in logs),
        "resumed": resumed_after(logs, row.starts, row.clears),
        "crash": crash_text(result),
        "leaks": leak_text(result),
    }


def failures(row, figures, leaks):
    found = []
    if figures["crash"] != "0":
        found.append("crash")
    if leaks not in ("0", "-"):
        found.append("leak")
    if row.exact and figures["differ"]:
        found.append("differing frames")
    if row.exact and figures["unmarked"]:
        found.append("missing frames unmarked")
    if figures["delivered"] == 0:
        found.append("no video")
    resumed = figures["resumed"]
    if resumed is None or (resumed != "-" and resumed > RECOVERY_LIMIT):
        found.append("no recovery within 15 s")
    return found


def table(lines):
    header = ["fault", "frames sent", "delivered", "differ", "drop marks", "unmarked gaps", "resumed s", "crashes",
              "leaks"]
    widths = [max(len(str(r[i])) for r in [header] + lines) for i in range(len(header))]
    text = []
    for n, r in enumerate([header] + lines):
        text.append("  ".join(str(c).ljust(w) if i in (0, 7, 8) else str(c).rjust(w)
                              for i, (c, w) in enumerate(zip(r, widths))).rstrip())
        if n == 0:
            text.append("  ".join("-" * w for w in widths))
    return "\n".join(text) + "\n"


def main():
    parser = argparse.ArgumentParser(prog="scripts/faults", description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=int, help="duration of each row (default 45; 30 with --short)")
    parser.add_argument("--short", action="store_true", help="short rows on the ASan build, all in parallel")
    parser.add_argument("--asan", action="store_true", help="run the rows on the ASan build only")
    parser.add_argument("--jobs", type=int, help="rows run at once (default: the core count; --short: all)")
    parser.add_argument("--out", help="folder of the runs and the table (default: BUILD/faults-out)")
    parser.add_argument("rows", nargs="*", help="only the rows whose name contains one of these words")
    args = parser.parse_args()

    asan = args.asan or args.short
    seconds = args.seconds or (30 if args.short else 45)
    start, hold = (8, 3) if args.short else (15, 10)
    default_build, asan_build = ROOT / "build", ROOT / "build-asan"
    if seconds < start + hold + 8:
        sys.exit(f"faults: --seconds {seconds} leaves no time for a fault to start, hold and clear")
    builds = [asan_build] if asan else [default_build] + ([asan_build] if (asan_build / "bin/qvhost").exists() else [])
    for build in builds:
        if not (build / "bin/qvhost").exists() or not (build / "bin/ts-frame-digests").exists():
            sys.exit(f"faults: build {build} first (scripts/build{' asan' if build == asan_build else ''})")
    matrix = [r for r in rows(start, hold) if (r.short or not args.short)
              and (not args.rows or any(w.lower() in r.name.lower() for w in args.rows))]
    digests = sent_digests(builds[0])
    out = Path(args.out) if args.out else builds[0] / "faults-out"
    jobs = args.jobs or (len(matrix) * len(builds) if args.short else os.cpu_count() or 2)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = {(r.name, b): pool.submit(measure, r, b, seconds, out / b.name / slug(r.name), digests)
                for r in matrix for b in builds}
        results = {key: future.result() for key, future in runs.items()}

    lines, failed = [], []
    for row in matrix:
        figures = results[(row.name, builds[0])]
        leaks = results[(row.name, asan_build)]["leaks"] if asan_build in builds else "-"
        crashes = [results[(row.name, b)]["crash"] for b in builds]
        figures["crash"] = next((c for c in crashes if c != "0"), "0")
        resumed = figures["resumed"]
        lines.append([row.name, figures["sent"], figures["delivered"], figures["differ"], figures["marked"],
                      figures["unmarked"], "never" if resumed is None else resumed if resumed == "-" else f"{resumed:.1f}",
                      figures["crash"], leaks])
        if found := failures(row, figures, leaks):
            failed.append(f"{row.name}: {', '.join(found)}")

    title = (f"fault campaign: {seconds} s a row on {', '.join(b.name for b in builds)}; faults start at "
             f"{start} s and clear {hold} s later\n")
    text = title + table(lines)
    if failed:
        text += "failed:\n" + "".join(f"  {f}\n" for f in failed)
    sys.stdout.write(text)
    out.mkdir(parents=True, exist_ok=True)
    (out / "table.txt").write_text(text)
    (out / "table.json").write_text(json.dumps([dict(zip(
        ["fault", "sent", "delivered", "differ", "dropMarks", "unmarkedGaps", "resumed", "crashes", "leaks"], l))
        for l in lines],
        indent=2) + "\n")
    print(f"faults: table in {out / 'table.txt'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
