#!/usr/bin/env python3
# The console's recordings in headless Chromium: qvhost run records short
# MP4 segments, the page lists them, Play loads one into the video element,
# which then plays (its time advances) at the transmitter's width.
# Exits 77 (skipped) where Chromium or chromedriver is missing.

import os
import sys
import tempfile

from console_session import console_session
from webdriver import test_arguments, wait_for

ROWS = "return document.querySelectorAll('#recordings tr[data-url]').length"
PLAYER = """const v = document.getElementById('player');
return { time: v.currentTime, width: v.videoWidth, error: v.error ? v.error.code : 0, src: v.currentSrc };"""


def main():
    args, chromium, chromedriver = test_arguments()
    with tempfile.TemporaryDirectory(prefix="qvhost-recordings-") as work:
        with console_session(args, chromium, chromedriver, work, ["--segment", "3"],
                             "chromedriver-recordings.log") as (host, driver):
            # The list refreshes every 10 s: a finished segment shows within that.
            wait_for("a finished segment in the list", lambda: driver.script(ROWS) > 0, 90, pause=1)
            driver.click('#recordings tr[data-url*="/466/0/"] button.play')
            wait_for("the segment playing", lambda: (lambda p: p["error"] == 0 and p["time"] > 0.5 and p)(
                driver.script(PLAYER)), 30)
            played = driver.script(PLAYER)
            assert played["width"] == 1280, played
            driver.screenshot(os.path.join(args.out, "recordings.png"))
    print(f"recordings in the browser: ok; screenshot in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
