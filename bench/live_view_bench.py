#!/usr/bin/env python3
"""The console's live view in headless Chromium: the time from opening the
page to each encoder's first picture, and the delay from the plug-in's
delivery of a frame to its display.

qvhost run --http over the sim library on the demo's air; once both cameras
stream, the page is opened ROUNDS times (a blank page between, so that each
open starts the streams' muxers afresh) and each time left to play for
SECONDS. The first picture is the first requestVideoFrameCallback of the
encoder's video element, in milliseconds from the page's navigation start.
The delay of a displayed frame is its expected display time less its
delivery time, which the page takes from the stream's origin (the wall-clock
delivery time of media time 0, by the promptest frame) plus the frame's media
time: frames delivered later than the promptest count that lateness as delay.

    bench/live_view_bench.py --qvhost build/bin/qvhost --plugin build/lib/libit930x_sim.so \\
        [--scenario host/demo/demo.scenario] [--rounds 5] [--seconds 10]"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "host", "console"))
from webdriver import QvhostRun, WebDriver, browser_paths, wait_for  # noqa: E402

PLAYERS = """
return [...document.querySelectorAll('#snapshots video')].map((video) => ({
  stream: video.dataset.camera + '/' + video.dataset.encoder,
  first: video.player ? video.player.firstPictureMs : null,
  delays: video.player ? video.player.delays.slice() : []}));
"""


def streaming(base):
    cameras = json.load(urllib.request.urlopen(base + "api/cameras", timeout=5))["cameras"]
    return len(cameras) == 2 and all(e["frames"] > 50 for c in cameras for e in c["encoders"])


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvhost", required=True)
    parser.add_argument("--plugin", required=True)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser.add_argument("--scenario", default=os.path.join(root, "host", "demo", "demo.scenario"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    paths = browser_paths()
    if not paths:
        print("live_view_bench: chromium or chromedriver is not installed (scripts/setup installs both)")
        return 1
    chromium, chromedriver = paths

    firsts, delays = {}, {}
    with tempfile.TemporaryDirectory(prefix="qvhost-live-bench-") as work:
        host = QvhostRun(args.qvhost, args.plugin, args.scenario, work, work)
        driver = None
        try:
            host.wait_for_console()
            wait_for("both cameras streaming", lambda: streaming(host.url), 90)
            driver = WebDriver(chromedriver, chromium, os.path.join(work, "profile"),
                               open(os.path.join(work, "chromedriver.log"), "wb"))
            for _ in range(args.rounds):
                driver.go("about:blank")
                time.sleep(1)
                driver.go(host.url)
                wait_for("a picture of every encoder", lambda: (lambda p: len(p) == 4 and all(
                    x["first"] is not None for x in p))(driver.script(PLAYERS)), 30, pause=0.2)
                time.sleep(args.seconds)
                for player in driver.script(PLAYERS):
                    firsts.setdefault(player["stream"], []).append(player["first"])
                    delays.setdefault(player["stream"], []).extend(player["delays"])
        finally:
            if driver:
                driver.close()
            host.stop()

    print(f"Live view in headless Chromium, {args.rounds} page opens, {args.seconds:.0f} s each; "
          f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
    print(f"{'stream':10} {'first picture ms':>18} {'(max)':>8} {'delay ms p50':>14} {'p90':>8} {'max':>8}"
          f" {'frames':>8}")
    for stream in sorted(firsts):
        d = delays[stream]
        print(f"{stream:10} {statistics.median(firsts[stream]):18.0f} {max(firsts[stream]):8.0f}"
              f" {statistics.median(d):14.0f} {percentile(d, 0.9):8.0f} {max(d):8.0f} {len(d):8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
