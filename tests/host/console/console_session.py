"""qvhost run with its console over the sim library and one headless
Chromium session on the console's page, as every browser test starts."""

import contextlib
import os

from webdriver import QvhostRun, WebDriver


@contextlib.contextmanager
def console_session(args, chromium, chromedriver, work, extra=(), driver_log="chromedriver.log"):
    """(host, driver) with the page loaded. On the way out the browser
    closes and qvhost is stopped with Ctrl-C; when the body went well, qvhost
    must have ended with 0."""
    host = QvhostRun(args.qvhost, args.plugin, args.scenario, work, args.out, extra)
    driver = None
    try:
        host.wait_for_console()
        driver = WebDriver(chromedriver, chromium, os.path.join(work, "profile"),
                           open(os.path.join(args.out, driver_log), "wb"))
        driver.go(host.url)
        yield host, driver
    finally:
        if driver:
            driver.close()
        code = host.stop()
    assert code == 0, f"qvhost ended with {code}; see {host.log.name}"
