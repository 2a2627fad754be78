"""What the console's browser tests share: a free port, a wait with a
deadline, and chromedriver's WebDriver protocol (plain HTTP and JSON) for
one headless Chromium session."""

import argparse
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

SKIPPED = 77


def browser_paths():
    """Chromium and chromedriver, or None where either is missing."""
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    return (chromium, chromedriver) if chromium and chromedriver else None


def test_arguments():
    """A browser test's command line (qvhost, plug-in, scenario, the output
    folder, made here), chromium and chromedriver; ends the test as skipped
    where either is missing."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvhost", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--out", required=True, help="folder of the screenshots and logs")
    args = parser.parse_args()
    paths = browser_paths()
    if not paths:
        print("skipped: chromium or chromedriver is not installed (scripts/setup installs both)")
        sys.exit(SKIPPED)
    os.makedirs(args.out, exist_ok=True)
    return args, *paths


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, limit, pause=0.5):
    """The first true answer of check within limit seconds; fails otherwise."""
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end:
        last = check()
        if last:
            return last
        time.sleep(pause)
    raise AssertionError(f"timed out after {limit} s waiting for {what} (last: {last!r})")


class WebDriver:
    """A chromedriver process and one browser session."""

    def __init__(self, chromedriver, chromium, profile, log):
        self.port = free_port()
        self.process = subprocess.Popen([chromedriver, f"--port={self.port}"], stdout=log, stderr=log)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for("chromedriver", lambda: self._ready(), 30)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={profile}", "--window-size=1400,2600"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        options = {"binary": chromium, "args": args}
        answer = self.call("POST", "/session",
                           {"capabilities": {"alwaysMatch": {"goog:chromeOptions": options}}})
        self.session = f"/session/{answer['sessionId']}"

    def _ready(self):
        try:
            return self.call("GET", "/status").get("ready", False)
        except (urllib.error.URLError, ConnectionError):
            return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"WebDriver {method} {path}: {error.read().decode(errors='replace')}")

    def go(self, url):
        self.call("POST", self.session + "/url", {"url": url})

    def script(self, source):
        return self.call("POST", self.session + "/execute/sync", {"script": source, "args": []})

    def element(self, css):
        found = self.call("POST", self.session + "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click(self, css):
        self.call("POST", f"{self.session}/element/{self.element(css)}/click", {})

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.call("GET", self.session + "/screenshot")))

    def close(self):
        try:
            if hasattr(self, "session"):
                self.call("DELETE", self.session)
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class QvhostRun:
    """qvhost run --http over the sim library on a scenario, its output in
    OUT/qvhost.log; stopped with Ctrl-C as a person would."""

    def __init__(self, qvhost, plugin, scenario, work, out, extra=()):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}/"
        self.report = os.path.join(work, "report.txt")
        environment = dict(os.environ, IT930X_SIM_SCENARIO=scenario, IT930X_SIM_REPORT=self.report)
        self.log = open(os.path.join(out, "qvhost.log"), "wb")
        self.process = subprocess.Popen(
            [qvhost, "run", "--plugin", plugin, "--out", os.path.join(work, "out"), "--http", str(self.port),
             *extra], stdout=self.log, stderr=subprocess.STDOUT, env=environment)

    def wait_for_console(self):
        wait_for("the console's address", lambda: f"qvhost: console at {self.url}".encode()
                 in open(self.log.name, "rb").read(), 30)

    def stop(self):
        """The exit code."""
        self.process.send_signal(signal.SIGINT)
        try:
            code = self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self.log.close()
        return code
