#!/usr/bin/env python3
# The console's recordings in headless Chromium: qvhost run records short
# MP4 segments, the page lists them, Play loads one into the video element,
# which then plays (its time advances) at the transmitter's width.
# Exits 77 (skipped) where Chromium or chromedriver is missing.

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_browser_test import SKIPPED, WebDriver, free_port, wait_for  # noqa: E402

ROWS = "return document.querySelectorAll('#recordings tr[data-url]').length"
PLAYER = """const v = document.getElementById('player');
return { time: v.currentTime, width: v.videoWidth, error: v.error ? v.error.code : 0, src: v.currentSrc };"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvhost", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True, help="folder of the screenshots and logs")
    args = parser.parse_args()

    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("skipped: chromium or chromedriver is not installed (scripts/setup installs both)")
        return SKIPPED

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="qvhost-recordings-") as work:
        port = free_port()
        url = f"http://127.0.0.1:{port}/"
        environment = dict(os.environ, IT930X_SIM_SCENARIO=args.scenario,
                           IT930X_SIM_REPORT=os.path.join(work, "report.txt"))
        host_log = open(os.path.join(args.out, "qvhost-recordings.log"), "wb")
        host = subprocess.Popen([args.qvhost, "run", "--plugin", args.plugin, "--out", os.path.join(work, "out"),
                                 "--http", str(port), "--segment", "3"], stdout=host_log, stderr=subprocess.STDOUT,
                                env=environment)
        driver = None
        try:
            wait_for("the console's address", lambda: f"qvhost: console at {url}".encode()
                     in open(host_log.name, "rb").read(), 30)
            driver = WebDriver(chromedriver, chromium, os.path.join(work, "profile"),
                               open(os.path.join(args.out, "chromedriver-recordings.log"), "wb"))
            driver.go(url)
            # The list refreshes every 10 s: a finished segment shows within that.
            wait_for("a finished segment in the list", lambda: driver.script(ROWS) > 0, 90, pause=1)
            driver.click('#recordings tr[data-url*="/466/0/"] button.play')
            wait_for("the segment playing", lambda: (lambda p: p["error"] == 0 and p["time"] > 0.5 and p)(
                driver.script(PLAYER)), 30)
            played = driver.script(PLAYER)
            assert played["width"] == 1280, played
            driver.screenshot(os.path.join(args.out, "recordings.png"))
        finally:
            if driver:
                driver.close()
            host.send_signal(signal.SIGINT)
            try:
                code = host.wait(60)
            except subprocess.TimeoutExpired:
                host.kill()
                code = host.wait()
            host_log.close()
        assert code == 0, f"qvhost ended with {code}; see {host_log.name}"
    print(f"recordings in the browser: ok; screenshot in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
