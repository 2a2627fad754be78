#!/usr/bin/env python3
# The console's link health in headless Chromium: camera 466 fades to a weak
# signal and back, camera 467's receiver is unplugged for good. The live tile
# of 467 must say on its picture since when it has no signal (and no longer
# "(live)"), the events table must list the weak signal's begin and end and
# 467 going offline, filter them by camera and kind, and 466's chart must mark
# the weak episode over its strength. Screenshots go to the output folder.
# Exits 77 (skipped) where Chromium or chromedriver is missing.

import os
import re
import sys
import tempfile

from console_session import console_session
from webdriver import test_arguments, wait_for

TILES = """
return [...document.querySelectorAll('#snapshots figure')].map((figure) => ({
  camera: figure.querySelector('video').dataset.camera, encoder: figure.querySelector('video').dataset.encoder,
  stale: figure.classList.contains('stale'),
  banner: (figure.querySelector('.no-signal') || {}).textContent || '',
  bannerShown: !!figure.querySelector('.no-signal') && getComputedStyle(figure.querySelector('.no-signal')).display
    !== 'none',
  state: figure.querySelector('.live-state').textContent}));
"""
EVENTS = """
return [...document.querySelectorAll('#events tr[data-kind]')].map((row) => ({
  camera: row.dataset.camera, kind: row.dataset.kind, phase: row.dataset.phase}));
"""
CHART = """
const svg = document.querySelector('svg.link-chart[data-camera="466"]');
return svg ? { episodes: [...svg.querySelectorAll('rect.episode')].map((r) => r.dataset.kind),
  series: svg.querySelectorAll('path.series').length, span: svg.dataset.span } : null;
"""


def choose(driver, select, value):
    driver.script(f"const s = document.getElementById('{select}'); s.value = '{value}';"
                  "s.dispatchEvent(new Event('change'));")


def main():
    args, chromium, chromedriver = test_arguments()
    with tempfile.TemporaryDirectory(prefix="qvhost-health-") as work:
        extra = ["--record", "off", "--offline-after", "3", "--weak-seconds", "2", "--settle-seconds", "2"]
        with console_session(args, chromium, chromedriver, work, extra, "chromedriver-health.log") as (host, driver):
            stopped = wait_for("camera 467's tiles marked as without signal", lambda: (lambda tiles: len(tiles) == 2
                               and all(t["stale"] and t["bannerShown"] for t in tiles) and tiles)(
                [t for t in driver.script(TILES) if t["camera"] == "467"]), 60)
            # Its first frames came: it stopped after them, at a time of day.
            for tile in stopped:
                assert re.fullmatch(r"no signal since \d\d:\d\d:\d\d", tile["banner"]), tile
                assert tile["state"] == "(no signal)", tile
            live = [t for t in driver.script(TILES) if t["camera"] == "466"]
            assert live and not any(t["stale"] for t in live), live

            wanted = {("466", "signal_weak", "begin"), ("466", "signal_weak", "end"), ("467", "offline", "begin")}
            try:
                wait_for("the events in the table", lambda: wanted <= {(e["camera"], e["kind"], e["phase"])
                                                                        for e in driver.script(EVENTS)}, 60)
            except AssertionError as error:
                raise AssertionError(f"{error}; the table: {driver.script(EVENTS)}") from None
            rows = driver.script(EVENTS)
            for key in wanted:
                assert sum((e["camera"], e["kind"], e["phase"]) == key for e in rows) == 1, (key, rows)
            choose(driver, "events-camera", "466")
            choose(driver, "events-kind", "signal_weak")
            wait_for("the table filtered", lambda: (lambda r: r and all(
                e["camera"] == "466" and e["kind"] == "signal_weak" for e in r))(driver.script(EVENTS)), 10)

            # The chart refreshes every 10 s; its span buttons redraw at once.
            driver.click('.link[data-camera="466"] button[data-span="day"]')
            driver.click('.link[data-camera="466"] button[data-span="hour"]')
            chart = wait_for("the weak episode on 466's chart of the hour", lambda: (lambda c: c and c["span"] == "hour"
                             and "signal_weak" in c["episodes"] and c)(driver.script(CHART)), 20)
            assert chart["series"] >= 3, chart
            driver.screenshot(os.path.join(args.out, "health.png"))
    print(f"link health in the browser: ok; screenshot in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
