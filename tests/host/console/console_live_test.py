#!/usr/bin/env python3
"""Live video and metrics of the web console, in headless Chromium through
chromedriver: qvhost run --http --max-viewers 2 over the sim library, two
cameras (466 and 467), camera 466's receiver unplugged at 30 s and plugged
back 4 s later.

Every encoder must play in its video element (the playhead advancing, the
transmitter's picture size, no media error); a viewer that stops reading must
not hold the page's players back, and a third viewer of a stream is refused
with a message; after the replug the same elements play again. /metrics must
pass promtool, agree with /api/cameras, and no counter may go down across
the reload. Screenshots go to the output folder for a person to see.

Exit status 77 (skipped) when chromium or chromedriver is missing."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from console_session import console_session
from webdriver import test_arguments, wait_for

# Picture sizes of the fixture's two encoders.
SIZES = {"0": [1280, 720], "1": [640, 360]}

VIDEOS = """
return [...document.querySelectorAll('#snapshots video')].map((video, i) => ({
  camera: video.dataset.camera, encoder: video.dataset.encoder, live: video.dataset.live || '',
  time: video.currentTime, width: video.videoWidth, height: video.videoHeight,
  error: video.error ? video.error.code : null,
  same: !window.markedVideos || window.markedVideos[i] === video}));
"""
MARK = "window.markedVideos = [...document.querySelectorAll('#snapshots video')]; return true;"


def fetch(url, timeout=10):
    with urllib.request.urlopen(url, timeout=timeout) as response:
        return response.read().decode()


def metrics_of(text):
    """{(name, labels): value} of every sample."""
    samples = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            key, value = line.rsplit(" ", 1)
            name, _, labels = key.partition("{")
            samples[(name, labels.rstrip("}"))] = float(value)
    return samples


def counters_of(text):
    kinds = {line.split()[2]: line.split()[3] for line in text.splitlines() if line.startswith("# TYPE ")}
    return {key: value for key, value in metrics_of(text).items() if kinds.get(key[0]) == "counter"}


def check_metrics(promtool, base):
    """The exposition, once promtool accepts it."""
    text = fetch(base + "metrics")
    checked = subprocess.run([promtool, "check", "metrics"], input=text.encode(), capture_output=True)
    assert checked.returncode == 0, f"promtool: {checked.stdout.decode()}{checked.stderr.decode()}\n{text}"
    return text


def agree(base, promtool):
    """True when one read of /metrics holds the figures /api/cameras gives
    (both come from the console's tick, which may fall between the reads)."""
    before = json.loads(fetch(base + "api/cameras"))
    samples = metrics_of(check_metrics(promtool, base))
    after = json.loads(fetch(base + "api/cameras"))
    if before != after:
        return False
    for camera in after["cameras"]:
        labels = f'camera="{camera["id"]}",receiver="{camera["receiver"]}"'
        assert samples[("qvhost_camera_signal_strength_ratio", labels)] == float(camera["strength"]) / 100
        assert samples[("qvhost_camera_signal_quality_ratio", labels)] == float(camera["quality"]) / 100
        assert samples[("qvhost_camera_channel", labels)] == float(camera["channel"].split()[0])
        assert samples[("qvhost_camera_signal_present", labels)] == (1 if camera["present"] == "true" else 0)
        for encoder in camera["encoders"]:
            labels = f'camera="{camera["id"]}",encoder="{encoder["encoder"]}"'
            assert samples[("qvhost_encoder_frames_total", labels)] == encoder["frames"], (labels, samples)
            assert samples[("qvhost_encoder_drop_marks_total", labels)] == encoder["drops"]
            assert abs(samples[("qvhost_encoder_frames_per_second", labels)] - encoder["framesPerSecond"]) < 1e-9
            assert samples[("qvhost_live_viewers", labels)] >= 1, "the page's player is a viewer"
    assert samples[("process_resident_memory_bytes", "")] > 0
    return True


def playing(driver, cameras, seconds=3.0, recovering=False):
    """True when every video of the cameras advances by most of the seconds,
    shows the transmitter's picture size and has no error. While recovering
    (after a replug), a media error the page is still retrying from is a
    reason to look again, not a failure."""
    first = {(v["camera"], v["encoder"]): v for v in driver.script(VIDEOS) if v["camera"] in cameras}
    if len(first) != 2 * len(cameras) or not all(v["live"] == "playing" for v in first.values()):
        return False
    time.sleep(seconds)
    for video in driver.script(VIDEOS):
        key = (video["camera"], video["encoder"])
        if key not in first:
            continue
        assert video["same"], f"the page made a new element for {key}"
        if recovering and video["error"] is not None:
            return False
        assert video["error"] is None, video
        if video["time"] - first[key]["time"] < seconds * 0.6:
            return False
        assert [video["width"], video["height"]] == SIZES[video["encoder"]], video
    return True


def main():
    args, chromium, chromedriver = test_arguments()
    promtool = shutil.which("promtool")
    assert promtool, "promtool is missing (scripts/setup installs Debian's prometheus package)"

    with tempfile.TemporaryDirectory(prefix="qvhost-live-") as work:
        with console_session(args, chromium, chromedriver, work, ["--max-viewers", "2"]) as (host, driver):
            base = host.url
            stalled = None
            try:
                wait_for("every encoder playing live", lambda: playing(driver, ["466", "467"]), 60, pause=0.2)
                driver.script(MARK)
                driver.screenshot(os.path.join(args.out, "live.png"))

                # A second viewer that never reads: the page's players go on; a
                # third is refused with the reason.
                stream = base + "api/cameras/466/encoders/0/live.mp4"
                stalled = urllib.request.urlopen(stream, timeout=10)
                try:
                    urllib.request.urlopen(stream, timeout=10)
                    raise AssertionError("a third viewer of a stream limited to 2 was served")
                except urllib.error.HTTPError as refused:
                    assert refused.code == 503, refused.code
                    message = json.loads(refused.read())["error"]
                    assert "2 live viewers already" in message, message
                assert playing(driver, ["466", "467"], seconds=4), "a viewer that does not read held the page back"

                wait_for("/metrics agreeing with /api/cameras", lambda: agree(base, promtool), 10, pause=0.1)
                counters = counters_of(check_metrics(promtool, base))
                stalled.close()
                stalled = None

                # The unplug at 30 s stops camera 466's pictures; after the replug
                # the same elements play again.
                def stopped():
                    times = {v["encoder"]: v["time"] for v in driver.script(VIDEOS) if v["camera"] == "466"}
                    time.sleep(1.5)
                    return all(v["time"] == times[v["encoder"]]
                               for v in driver.script(VIDEOS) if v["camera"] == "466")
                wait_for("camera 466's pictures stopping at the unplug", stopped, 60, pause=0)
                wait_for("camera 466 playing again in the same elements",
                         lambda: playing(driver, ["466"], recovering=True), 60, pause=0.2)
                driver.screenshot(os.path.join(args.out, "live-after-replug.png"))
                after = counters_of(check_metrics(promtool, base))
                gone_down = {key: (value, after.get(key)) for key, value in counters.items()
                             if after.get(key) is None or after[key] < value}
                assert not gone_down, f"counters gone down or missing across the reload: {gone_down}"
            finally:
                if stalled:
                    stalled.close()
    print(f"live video and metrics in the browser: ok; screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
