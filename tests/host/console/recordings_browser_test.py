#!/usr/bin/env python3
# The console's recordings in headless Chromium: qvhost run records short
# MP4 segments, the page lists them, Play loads one into the video element,
# which then plays (its time advances) at the transmitter's width.
# Exits 77 (skipped) where Chromium or chromedriver is missing.

import os
import sys
import tempfile

from webdriver import QvhostRun, WebDriver, test_arguments, wait_for

ROWS = "return document.querySelectorAll('#recordings tr[data-url]').length"
PLAYER = """const v = document.getElementById('player');
return { time: v.currentTime, width: v.videoWidth, error: v.error ? v.error.code : 0, src: v.currentSrc };"""


def main():
    args, chromium, chromedriver = test_arguments()
    with tempfile.TemporaryDirectory(prefix="qvhost-recordings-") as work:
        host = QvhostRun(args.qvhost, args.plugin, args.scenario, work, args.out, ["--segment", "3"])
        driver = None
        try:
            host.wait_for_console()
            driver = WebDriver(chromedriver, chromium, os.path.join(work, "profile"),
                               open(os.path.join(args.out, "chromedriver-recordings.log"), "wb"))
            driver.go(host.url)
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
            code = host.stop()
        assert code == 0, f"qvhost ended with {code}; see {host.log.name}"
    print(f"recordings in the browser: ok; screenshot in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
