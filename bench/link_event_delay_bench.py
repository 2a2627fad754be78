#!/usr/bin/env python3
"""The delay from a fault in the emulator to its link event: qvhost run over
the sim library, camera 467's receiver unplugged FAULT_AT seconds after the
emulator came up, and the time until the offline begin appears in the
events file, held against the goal of the offline time plus 2 s.

The emulator comes up at the plug-in's first scan, right after qvhost prints
its "plug-in" line; the bench takes that line's arrival as the scenario's
time 0 (a few milliseconds early at most, which only lengthens the delay
measured). The events file is watched every 20 ms.

    bench/link_event_delay_bench.py --qvhost build/bin/qvhost --plugin build/lib/libit930x_sim.so \\
        [--rounds 3] [--offline-seconds 10]"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FAULT_AT = 8.0
SCENARIO = f"""pacing realtime
receiver 0
receiver 1
transmitter 466 channel 0
  heard-by 0 strength 92 quality 100
transmitter 467 channel 0
  heard-by 1 strength 90 quality 100
at {FAULT_AT} unplug 1 for 120
"""


def one_round(args, work):
    scenario = os.path.join(work, "fault.scenario")
    with open(scenario, "w") as out:
        out.write(SCENARIO)
    out_dir = os.path.join(work, "out")
    events = os.path.join(out_dir, "link-events.jsonl")
    environment = dict(os.environ, IT930X_SIM_SCENARIO=scenario)
    host = subprocess.Popen([args.qvhost, "run", "--plugin", args.plugin, "--out", out_dir, "--record", "off",
                             "--offline-seconds", str(args.offline_seconds)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment)
    started = {}

    def read_lines():
        for line in host.stdout:
            if line.startswith(b"qvhost: plug-in ") and "t0" not in started:
                started["t0"] = time.time()

    reader = threading.Thread(target=read_lines, daemon=True)
    reader.start()
    deadline = time.time() + FAULT_AT + args.offline_seconds + 30
    seen = None
    try:
        while time.time() < deadline and seen is None:
            if os.path.exists(events):
                with open(events) as lines:
                    for line in lines:
                        event = json.loads(line)
                        if event["camera"] == "467" and event["kind"] == "offline" and event["phase"] == "begin":
                            seen = (time.time(), event)
            time.sleep(0.02)
    finally:
        host.send_signal(signal.SIGINT)
        host.wait(60)
    if seen is None or "t0" not in started:
        raise SystemExit("no offline event for camera 467")
    return seen[0] - (started["t0"] + FAULT_AT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvhost", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--offline-seconds", type=float, default=10.0)
    args = parser.parse_args()
    delays = []
    for n in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="qvhost-link-delay-") as work:
            delay = one_round(args, work)
        delays.append(delay)
        print(f"round {n + 1}: offline reported {delay:.2f} s after the unplug")
    goal = args.offline_seconds + 2
    worst = max(delays)
    print(f"fault to event, offline after {args.offline_seconds:g} s: median {statistics.median(delays):.2f} s, "
          f"worst {worst:.2f} s; goal {goal:g} s: {'met' if worst <= goal else 'missed'}")
    return 0 if worst <= goal else 1


if __name__ == "__main__":
    sys.exit(main())
