#!/usr/bin/env python3
"""The web console in headless Chromium, driven through chromedriver's
WebDriver protocol (plain HTTP and JSON): qvhost run --http over the sim
library and two emulated transmitters (466 on channel 1, 467 on channel 5).

The page must show both cameras with live figures, a snapshot of every
encoder and each camera's settings form (26 parameters in 4 groups); a
channel chosen in the form must move transmitter 466, which the camera
table then shows on its new channel, and which the emulator's report names
at qvhost's exit. Screenshots go to the output folder for a person to see.

Exit status 77 (skipped) when chromium or chromedriver is missing."""

import os
import sys
import tempfile

from console_session import console_session
from webdriver import test_arguments, wait_for

NEW_CHANNEL = "9 (363/6 MHz)"


# What the page shows, read from its DOM.
TABLE = """
return [...document.querySelectorAll('#cameras tr[data-camera]')].map((row) => ({
  camera: row.dataset.camera, encoder: row.dataset.encoder, channel: row.dataset.channel,
  fps: parseFloat(row.querySelector('.fps').textContent),
  frames: parseInt(row.querySelector('.frames').textContent, 10)}));
"""
FORMS = """
return [...document.querySelectorAll('form.camera')].map((form) => ({
  camera: form.dataset.camera,
  groups: [...form.querySelectorAll('fieldset legend')].map((legend) => legend.textContent),
  params: form.querySelectorAll('[data-param]').length,
  channel: (form.querySelector('select[name=channel]') || {}).value,
  osdText: (form.querySelector('input[name=osdText]') || {}).value,
  txID: (form.querySelector('[data-param=txID] .value') || {}).textContent}));
"""
PICTURES = """
return [...document.querySelectorAll('#snapshots img')].map((img) => ({
  camera: img.dataset.camera, encoder: img.dataset.encoder, width: img.naturalWidth}));
"""
RESULT = "return (document.querySelector('form[data-camera=\"466\"] .result') || {}).textContent || '';"


def rows_of(table, camera):
    return [row for row in table if row["camera"] == camera]


def streaming(table, camera, channel=None, frames=1):
    rows = rows_of(table, camera)
    return len(rows) == 2 and all(r["fps"] > 0 and r["frames"] >= frames for r in rows) and (
        channel is None or all(r["channel"] == channel for r in rows))


def main():
    args, chromium, chromedriver = test_arguments()

    with tempfile.TemporaryDirectory(prefix="qvhost-browser-") as work:
        with console_session(args, chromium, chromedriver, work) as (host, driver):
            # Both cameras with live figures, their forms and their pictures.
            wait_for("both cameras streaming in the table",
                     lambda: (lambda t: streaming(t, "466") and streaming(t, "467"))(driver.script(TABLE)), 60)
            # The on-screen text shows NONE until the start-up exchange has
            # read the transmitter's configuration.
            forms = wait_for("both settings forms", lambda: (lambda f: len(f) == 2 and all(
                form["params"] and form["osdText"] != "NONE" for form in f) and f)(driver.script(FORMS)), 30)
            for form in forms:
                assert form["groups"] == ["Signal", "Receiver", "Camera", "OSD"], form
                assert form["params"] == 26, form
                assert form["txID"] == form["camera"], form
                assert form["osdText"] == "Camera " + form["camera"], form
            channels = {form["camera"]: form["channel"] for form in forms}
            assert channels == {"466": "1 (189/6 MHz)", "467": "5 (237/6 MHz)"}, channels
            wait_for("a snapshot of every encoder", lambda: (lambda p: len(p) == 4 and all(
                picture["width"] > 0 for picture in p))(driver.script(PICTURES)), 30)
            driver.screenshot(os.path.join(args.out, "console.png"))

            # Until the plug-in has read the camera's configuration a commit
            # sends nothing: give it the first seconds of the stream.
            wait_for("camera 466 settled", lambda: streaming(driver.script(TABLE), "466", frames=150), 30)
            driver.click(f'form[data-camera="466"] select[name=channel] option[value="{NEW_CHANNEL}"]')
            driver.click('form[data-camera="466"] button[type=submit]')
            result = wait_for("the commit's answer", lambda: (lambda r: r not in ("", "sending…") and r)(
                driver.script(RESULT)), 30)
            assert result == "committed", result

            # The transmitter moves, its receiver searches again and the
            # camera streams on the new channel.
            wait_for(f"camera 466 streaming on {NEW_CHANNEL}",
                     lambda: streaming(driver.script(TABLE), "466", channel=NEW_CHANNEL), 120, pause=1)
            assert streaming(driver.script(TABLE), "467", channel="5 (237/6 MHz)")
            # The picture for a person: the camera's figures back to speed.
            wait_for("camera 466 back to speed", lambda: all(
                row["fps"] > 10 for row in rows_of(driver.script(TABLE), "466")), 30)
            driver.screenshot(os.path.join(args.out, "console-after-move.png"))
        where = open(host.report).read()
        assert "transmitter 466 channel 9 " in where, where
        assert "transmitter 467 channel 5 " in where, where
    print(f"console in the browser: ok; screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
