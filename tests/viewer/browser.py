"""Headless Chromium, driven through Selenium, for the tests and the
benchmark of the page form. Found on PATH (chromium, chromedriver) or in
FOLDTALLY_CHROMIUM / FOLDTALLY_CHROMEDRIVER."""

import os
import pathlib
import shutil
import sys
import tempfile

# A test that cannot run here says why and exits with this status, which
# CTest counts as skipped.
SKIP = 77


def find_tools():
    browser = os.environ.get("FOLDTALLY_CHROMIUM") or shutil.which("chromium") \
        or shutil.which("chromium-browser")
    driver = os.environ.get("FOLDTALLY_CHROMEDRIVER") or shutil.which("chromedriver")
    return browser, driver


def skip_without_browser():
    browser, driver = find_tools()
    missing = [name for name, path in (("chromium", browser), ("chromedriver", driver))
               if not path]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("skipped: the page's browser tests need " + ", ".join(missing)
              + " (scripts/deps.sh installs them)")
        sys.exit(SKIP)


class Browser:
    """One headless Chromium with a fresh profile, ended on close()."""

    def __init__(self, dark=False, width=1200, height=800):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        browser, driver = find_tools()
        self.profile = tempfile.mkdtemp(prefix="foldtally-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = browser
        for flag in ("--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic",
                     "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height)):
            options.add_argument(flag)
        # Chromium will not start as root with its sandbox on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        if dark:
            options.add_argument("--force-prefers-color-scheme=dark")
            options.add_argument("--blink-settings=preferredColorScheme=0")
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        if dark:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})

    def open(self, path, before_scripts=None):
        """Opens a page from file://, with `before_scripts` run before its own."""
        if before_scripts:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": before_scripts})
        self.driver.get(pathlib.Path(os.path.abspath(path)).as_uri())
        self.wait_until_loaded()

    def reload(self):
        """Loads the page again, as it was first shown, scripts and all."""
        self.driver.refresh()
        self.wait_until_loaded()

    def wait_until_loaded(self):
        self.wait_for("document.documentElement.dataset.state")
        state = self.driver.execute_script("return document.documentElement.dataset.state")
        if state != "ready":
            raise AssertionError("the page did not load: " + self.driver.execute_script(
                "return document.body.innerText"))

    def wait_for(self, condition, timeout=120):
        """Waits until the JavaScript expression `condition` is true."""
        from selenium.webdriver.support.ui import WebDriverWait
        WebDriverWait(self.driver, timeout, poll_frequency=0.02).until(
            lambda d: d.execute_script("return !!(" + condition + ")"))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
