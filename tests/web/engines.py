"""The three browser engines the page's tests drive, behind one small interface: open an address,
run a script in the page, read the canvas as the engine shows it, and list what it fetched.

run(body, *args) runs body as the body of an async function of args in the page and returns its
result. frame(value) reads the canvas once the program has drawn; value is what the engine's
FRAME_SCRIPT returned, run in the animation frame the program drew in, right after its drawing.
"""
import base64
import contextlib
import io
import json
import os
import subprocess
import tempfile
import warnings

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options as ChromeOptions
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions

NETWORK = ("http:", "https:", "ws:", "wss:")
CANVAS_RECT = ("const r = document.getElementById('canvas').getBoundingClientRect();"
               "return {x: r.left, y: r.top, width: r.width, height: r.height};")


class Selenium:
    """What the two engines driven through selenium share."""
    FRAME_SCRIPT = "return null;"

    def run(self, body, *args):
        # An exception inside is answered as a value: selenium would report only a time-out.
        result = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"(async (...args) => {{ {body} }})(...Array.from(arguments).slice(0, -1))"
            ".then(done, e => done({reviza1Error: String(e && e.stack || e)}));", *args)
        if isinstance(result, dict) and "reviza1Error" in result:
            raise AssertionError(f"{self.name}: {result['reviza1Error']}")
        return result

    def get(self, url):
        self.driver.get(url)

    def quit(self):
        self.driver.quit()


class Chromium(Selenium):
    """Headless chromium through chromedriver; the canvas read from a screenshot of its place."""
    name = "chromium"

    def __init__(self, flags=()):
        self.profile = tempfile.TemporaryDirectory()
        options = ChromeOptions()
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={self.profile.name}",
                     "--window-size=500,500", "--force-device-scale-factor=1", *flags]:
            options.add_argument(flag)
        # Its sandbox cannot start as root; the project's users are not root.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        self.driver = webdriver.Chrome(options=options,
                                       service=ChromeService("/usr/bin/chromedriver"))
        self.tab_handle = self.driver.current_window_handle
        self.logged = set()

    def quit(self):
        self.driver.quit()
        self.profile.cleanup()

    def frame(self, _value):
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {**self.run(CANVAS_RECT), "scale": 1}})
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")

    def requests(self):
        """What the first tab asked the network for, as chromium's own log has it."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])
            if (message["webview"] == self.tab_handle
                    and message["message"]["method"] == "Network.requestWillBeSent"):
                self.logged.add(message["message"]["params"]["request"]["url"])
        return {url for url in self.logged if url.startswith(NETWORK)}

    @contextlib.contextmanager
    def tab(self):
        """A new tab, in front of the first one while the block runs."""
        self.driver.switch_to.new_window("tab")
        try:
            yield
        finally:
            self.driver.close()
            self.driver.switch_to.window(self.tab_handle)


class WebKit(Selenium):
    """WebKitGTK's MiniBrowser through WebKitWebDriver, on the X display it is given. A screenshot
    of the canvas reads black there, the drawing buffer being cleared once shown, so the canvas is
    read with readPixels in the animation frame the program drew in."""
    name = "webkit"
    FRAME_SCRIPT = """
      const gl = Module.ctx;
      const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) {
        text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
      }
      return [width, height, btoa(text)];"""

    def __init__(self):
        # MiniBrowser makes a fresh profile of its own for each automation session. Selenium 4.8's
        # WebKitGTK driver hands its options on in ways it has itself deprecated.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            self.driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver",
                                              options=WebKitOptions())

    def frame(self, value):
        width, height, data = value
        # GL's rows run from the bottom up.
        return (Image.frombytes("RGBA", (width, height), base64.b64decode(data))
                .transpose(Image.Transpose.FLIP_TOP_BOTTOM).convert("RGB"))

    def requests(self):
        """None: WebKitWebDriver keeps no log of the network (the page's resource timing and the
        test server's log stand in)."""
        return set()


class Firefox:
    """Firefox ESR, headed on the X display it is given, through firefox.js (puppeteer-core over
    WebDriver BiDi); the canvas read from a screenshot of its place."""
    name = "firefox"
    FRAME_SCRIPT = "return null;"

    def __init__(self):
        # puppeteer makes a fresh profile of its own and removes it at the end.
        self.process = subprocess.Popen(
            ["node", os.path.join(os.path.dirname(__file__), "firefox.js"),
             "/usr/bin/firefox-esr"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.answer()

    def answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"firefox: firefox.js ended (status {self.process.wait()})")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"firefox: {answer['error']}")
        return answer["value"]

    def call(self, command, **fields):
        self.process.stdin.write(json.dumps({"command": command, **fields}) + "\n")
        self.process.stdin.flush()
        return self.answer()

    def get(self, url):
        self.call("get", url=url)

    def run(self, body, *args):
        return self.call("run", body=body, args=list(args))

    def frame(self, _value):
        shot = self.call("shot", clip=self.run(CANVAS_RECT))
        return Image.open(io.BytesIO(base64.b64decode(shot))).convert("RGB")

    def requests(self):
        return {url for url in self.call("requests") if url.startswith(NETWORK)}

    def quit(self):
        self.call("quit")
        self.process.stdin.close()
        self.process.stdout.close()
        self.process.wait()
