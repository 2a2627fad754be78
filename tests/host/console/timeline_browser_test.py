#!/usr/bin/env python3
# The console's timeline in headless Chromium: qvhost run records short MP4
# segments; the timeline of the last ten minutes shows their span; a click
# on it plays from that moment in the page's video element (its time
# advances from the clicked one), and a drag over it offers the stretch as
# one MP4. The link episodes of the scenario (466 fades to a weak signal,
# 467's receiver is unplugged for good) lie on their own camera's rows, with
# their kind and cause as a tooltip, and a click on one plays from its
# start. Exits 77 (skipped) where Chromium or chromedriver is missing.

import os
import re
import sys
import tempfile
import urllib.request
from datetime import datetime

from console_session import console_session
from webdriver import test_arguments, wait_for

BAR = """const bar = document.querySelector('.timeline[data-camera="466"][data-encoder="0"] .timeline-span');
if (!bar) return null;
const box = bar.getBoundingClientRect();
return { left: box.left, right: box.right, y: box.top + box.height / 2, start: bar.dataset.start,
  end: bar.dataset.end };"""
# Mouse events on the track as a person's pointer makes them.
POINTER = """const track = document.querySelector('.timeline[data-camera="466"][data-encoder="0"] .timeline-track');
const [down, up, y] = arguments.length ? arguments : [%f, %f, %f];
const at = (type, x, target) => target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
at('mousedown', down, track);
if (up !== down) at('mousemove', up, window);
at('mouseup', up, window);"""
PLAYER = """const v = document.getElementById('player');
return { time: v.currentTime, width: v.videoWidth, error: v.error ? v.error.code : 0, src: v.currentSrc,
  from: v.dataset.from || null, offset: Number(v.dataset.offset || 0), paused: v.paused };"""
# Each camera's marks on the row of its encoder 0.
MARKS = """return Object.fromEntries([...document.querySelectorAll('.timeline[data-encoder="0"]')].map((line) => {
  const track = line.querySelector('.timeline-track').getBoundingClientRect();
  return [line.dataset.camera, [...line.querySelectorAll('svg.timeline-events rect.timeline-event')].map((r) => ({
    kind: r.dataset.kind, start: r.dataset.start, title: (r.querySelector('title') || {}).textContent,
    right: r.getBoundingClientRect().right, trackRight: track.right }))];
}));"""
WEAK_MARK = '.timeline[data-camera="466"][data-encoder="0"] rect.timeline-event[data-kind="signal_weak"]'
DOWNLOAD = """const a = document.getElementById('timeline-download');
return a.hidden ? null : a.getAttribute('href');"""


def seconds(text):
    return datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


def main():
    args, chromium, chromedriver = test_arguments()
    with tempfile.TemporaryDirectory(prefix="qvhost-timeline-") as work:
        extra = ["--segment", "3", "--offline-after", "3", "--weak-seconds", "2", "--settle-seconds", "2"]
        with console_session(args, chromium, chromedriver, work, extra,
                             "chromedriver-timeline.log") as (host, driver):
            driver.script("""const s = document.getElementById('timeline-window');
s.value = '600'; s.dispatchEvent(new Event('change'));""")
            # The timeline refreshes every 10 s: wait for a span long enough
            # to click inside (two segments and more).
            bar = wait_for("a span of at least 8 s on the timeline", lambda: (lambda b: b and (
                seconds(b["end"]) - seconds(b["start"]) >= 8) and b)(driver.script(BAR)), 120, pause=1)

            # A click 40 % into the span plays from that moment.
            x = bar["left"] + 0.4 * (bar["right"] - bar["left"])
            driver.script(POINTER % (x, x, bar["y"]))
            played = wait_for("the clicked moment playing", lambda: (lambda p: p["error"] == 0 and p["from"]
                              and p["time"] > p["offset"] + 0.5 and p)(driver.script(PLAYER)), 30)
            assert played["width"] == 1280, played
            assert "/api/recordings/466/0/get?start=" in played["src"], played
            clicked = seconds(played["from"])
            assert seconds(bar["start"]) <= clicked <= seconds(bar["end"]), (played, bar)
            later = wait_for("the player's time advancing", lambda: (lambda p: p["time"] > played["time"] + 0.5
                             and p)(driver.script(PLAYER)), 30)
            driver.screenshot(os.path.join(args.out, "timeline-playing.png"))

            # A drag across the span offers it as one MP4.
            driver.script(POINTER % (bar["left"] + 1, bar["right"] - 1, bar["y"]))
            href = wait_for("the download link", lambda: driver.script(DOWNLOAD), 10)
            assert "download=1" in href and "duration=" in href, href
            with urllib.request.urlopen(host.url.rstrip("/") + href, timeout=60) as answer:
                assert answer.status == 200, answer.status
                assert "attachment" in answer.headers.get("Content-Disposition", ""), answer.headers
                body = answer.read()
            assert body[4:8] == b"ftyp" and b"moof" in body, body[:64]
            driver.screenshot(os.path.join(args.out, "timeline-selected.png"))

            # The episodes on the rows of their own cameras: 467's offline
            # one, not ended, runs to now at the track's right end.
            marks = wait_for("466's weak signal and 467 offline on their timelines", lambda: (lambda m: any(
                e["kind"] == "signal_weak" for e in m.get("466", [])) and any(
                e["kind"] == "offline" for e in m.get("467", [])) and m)(driver.script(MARKS)), 60, pause=1)
            assert not any(e["kind"] == "offline" for e in marks["466"]), marks
            assert not any(e["kind"] == "signal_weak" for e in marks["467"]), marks
            weak = next(e for e in marks["466"] if e["kind"] == "signal_weak")
            assert re.fullmatch(r"signal_weak: strength \d+ below 80", weak["title"]), weak
            offline = next(e for e in marks["467"] if e["kind"] == "offline")
            assert offline["title"].startswith("offline: "), offline
            assert abs(offline["right"] - offline["trackRight"]) <= 2, offline

            # A click on the weak episode plays 466 from its start.
            driver.click(WEAK_MARK)
            episode = wait_for("the episode's start playing", lambda: (lambda p: p["error"] == 0 and p["from"]
                               and abs(seconds(p["from"]) - seconds(weak["start"])) < 0.001
                               and p["time"] > p["offset"] + 0.5 and p)(driver.script(PLAYER)), 30)
            assert "/api/recordings/466/0/get?start=" in episode["src"], episode
            driver.screenshot(os.path.join(args.out, "timeline-events.png"))
    print(f"timeline in the browser: ok (played from {played['from']}, at {later['time']:.1f} s; "
          f"downloaded {len(body)} bytes; played the weak signal from {episode['from']}); screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
