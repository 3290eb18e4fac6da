#!/usr/bin/env python3
"""The page in headless chromium against the native program's frames of the same ticks.

The page's timer is held: every 16 ms timer the program arms is kept back and released by the
test, so the frame read is that of a known tick, as the native frame (reference-frame, the
program's own code on Xvfb) is. The ticks are taken from the native height-trace's events: the
first Separation and the middle of the first trigger collision.

Usage: page_test.py PAGE-DIR REFERENCE-FRAME HEIGHT-TRACE-CSV
"""
import base64
import csv
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

from serve import serve

PAGE_DIR, REFERENCE_FRAME, HEIGHT_TRACE = sys.argv[1:4]
SIZE = 350
# The clear colour, 0.2 of full scale in each channel.
CLEAR = (51, 51, 51)
# Two renderers apart: Mesa's llvmpipe natively, SwiftShader in chromium. Both light each vertex
# in single precision and interpolate colours across a triangle, but round to 8 bits and order
# their sums their own way, which moves a pixel inside a polygon by a level or two; coverage at a
# polygon's or line's edge differs by a pixel here and there.
LEVELS = 3

# Kept back until released; counted, so that the tick rate can be read.
HOLD_TIMER = """
window.reviza1Held = [];
window.reviza1Armed = 0;
window.reviza1Hold = true;
const realSetTimeout = window.setTimeout.bind(window);
window.setTimeout = function (callback, ms, ...args) {
  if (ms !== 16) return realSetTimeout(callback, ms, ...args);
  window.reviza1Armed += 1;
  if (!window.reviza1Hold) return realSetTimeout(callback, ms, ...args);
  window.reviza1Held.push(() => callback(...args));
  return 0;
};
"""


def events():
    """The ticks of the native run's overlay changes, as (tick, text)."""
    with open(HEIGHT_TRACE, newline="") as f:
        return [(int(row["tick"]), row["event"]) for row in csv.DictReader(f) if row["event"]]


def frame_ticks():
    changes = events()
    separation = next(t for t, text in changes if text == "Separation")
    collision = next(i for i, (t, text) in enumerate(changes) if text == "Collision with trigger")
    middle = (changes[collision][0] + changes[collision + 1][0]) // 2
    return {"separation": separation, "collision": middle}


def browser(profile):
    options = Options()
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=500,500",
                 "--force-device-scale-factor=1"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver"))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def project(point):
    """gluProject of a world point under the program's camera, as image (column, row)."""
    eye, centre, up = (-3.0, 6.0, 7.0), (0.0, 3.0, 0.0), (0.0, 1.0, 0.0)
    f = [c - e for c, e in zip(centre, eye)]
    n = math.sqrt(sum(x * x for x in f))
    f = [x / n for x in f]
    s = [f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]]
    n = math.sqrt(sum(x * x for x in s))
    s = [x / n for x in s]
    u = [s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]]
    p = [x - e for x, e in zip(point, eye)]
    xe, ye, ze = (sum(a * b for a, b in zip(s, p)), sum(a * b for a, b in zip(u, p)),
                  -sum(a * b for a, b in zip(f, p)))
    cot = 1 / math.tan(math.radians(50) / 2)
    xn, yn = cot * xe / -ze, cot * ye / -ze
    return int((xn + 1) / 2 * SIZE), SIZE - 1 - int((yn + 1) / 2 * SIZE)


def white(image, top_rows=80):
    return {(x, y) for y in range(top_rows) for x in range(SIZE)
            if image.getpixel((x, y)) == (255, 255, 255)}


def sphere_pixels(image):
    """The sphere's lit pixels: blue well above red and green."""
    points = [(x, y) for y in range(SIZE) for x in range(SIZE)
              for r, g, b in [image.getpixel((x, y))] if b > r + 40 and b > g + 20]
    if not points:
        raise AssertionError("no lit sphere pixels")
    return points


def sphere_centre(image):
    points = sphere_pixels(image)
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


def green(pixel):
    r, g, b = pixel
    return g > r + 40 and g > b + 40


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ticks = frame_ticks()
        cls.scratch = tempfile.TemporaryDirectory()
        cls.server = serve(PAGE_DIR)
        cls.driver = browser(os.path.join(cls.scratch.name, "profile"))
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": HOLD_TIMER})
        port = cls.server.server_address[1]
        cls.origin = f"http://127.0.0.1:{port}/"
        cls.driver.get(cls.origin + "reviza1.html")
        cls.wait_for("return window.reviza1Held.length > 0")
        cls.page, cls.native = {}, {}
        ticked = 1  # main's own tick
        for name, tick in sorted(cls.ticks.items(), key=lambda item: item[1]):
            cls.driver.execute_script(
                "for (let i = 0; i < arguments[0]; ++i) window.reviza1Held.shift()();",
                tick - ticked)
            ticked = tick
            cls.driver.execute_async_script(
                "const done = arguments[0];"
                "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
            cls.page[name] = cls.canvas()
            path = os.path.join(cls.scratch.name, f"{name}.ppm")
            subprocess.run([REFERENCE_FRAME, str(tick), path], check=True)
            cls.native[name] = Image.open(path).convert("RGB")
            cls.page[name].save(os.path.join(cls.scratch.name, f"page-{name}.png"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.scratch.cleanup()

    @classmethod
    def wait_for(cls, script, timeout=30):
        end = time.monotonic() + timeout
        while not cls.driver.execute_script(script):
            if time.monotonic() > end:
                raise AssertionError(f"page: not within {timeout} s: {script}")
            time.sleep(0.05)

    @classmethod
    def canvas(cls):
        rect = cls.driver.execute_script(
            "const r = document.getElementById('canvas').getBoundingClientRect();"
            "return [r.left, r.top];")
        shot = cls.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png",
            "clip": {"x": rect[0], "y": rect[1], "width": SIZE, "height": SIZE, "scale": 1}})
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")

    def frames(self):
        """Each frame's name with the page's and the native image."""
        return [(name, self.page[name], self.native[name]) for name in sorted(self.ticks)]

    def test_canvas_and_title(self):
        size = self.driver.execute_script(
            "const c = document.getElementById('canvas'); return [c.width, c.height];")
        self.assertEqual(size, [SIZE, SIZE])
        self.assertEqual(self.driver.title, "ReviZA1, FreeGLUT, C++")

    def test_only_its_own_files_are_requested(self):
        urls = set()
        for entry in self.driver.get_log("performance"):
            message = entry["message"]
            if '"Network.requestWillBeSent"' in message:
                url = json.loads(message)["message"]["params"]["request"]["url"]
                # Only what goes over the network: not the browser's own pages (its new tab), nor
                # data: addresses.
                if url.split(":")[0] in ("http", "https", "ws", "wss"):
                    urls.add(url)
        own = {self.origin + name for name in ("reviza1.html", "reviza1.js", "reviza1.wasm")}
        self.assertEqual(urls - own, set())

    def test_clear_colour_is_exact(self):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                for corner in [(0, 0), (SIZE - 1, 0), (SIZE // 2, 0)]:
                    self.assertEqual(native.getpixel(corner), CLEAR)
                    self.assertEqual(page.getpixel(corner), CLEAR, f"page pixel {corner}")

    def test_overlay_text_pixels_match(self):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                expected = white(native)
                self.assertTrue(expected)
                # The baseline's left end is 35 pixels in from the left.
                self.assertGreaterEqual(min(x for x, _ in expected), 35)
                got = white(page)
                self.assertTrue(got == expected,
                                f"{len(got ^ expected)} of {len(expected)} text pixels differ")

    def test_sphere_centre(self):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                got, expected = sphere_centre(page), sphere_centre(native)
                offset = math.dist(got, expected)
                print(f"sphere centre offset at {name}: {offset:.3f} px", file=sys.stderr)
                self.assertLessEqual(offset, 0.5, f"page {got}, native {expected}")

    def test_sphere_shading(self):
        # Inside the sphere both renderers interpolate the same vertex colours, so only their
        # rounding parts them: a level. Its facets' vertices, moved, shade it otherwise.
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                points = sphere_pixels(native)
                left, top = min(x for x, _ in points) - 3, min(y for _, y in points) - 3
                right, bottom = max(x for x, _ in points) + 3, max(y for _, y in points) + 3
                box = [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)]
                near = sum(distance(page.getpixel(p), native.getpixel(p)) <= 1 for p in box)
                share = near / len(box)
                print(f"sphere pixels within 1 level at {name}: {share:.4f} of {len(box)}",
                      file=sys.stderr)
                self.assertGreaterEqual(share, 0.985)

    def test_green_line_pixels(self):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                lines = [(x, y) for y in range(SIZE) for x in range(SIZE)
                         if green(native.getpixel((x, y)))]
                near = sum(distance(page.getpixel(p), native.getpixel(p)) <= LEVELS for p in lines)
                share = near / len(lines)
                print(f"green line pixels within {LEVELS} levels at {name}: {share:.4f} of "
                      f"{len(lines)}", file=sys.stderr)
                self.assertGreaterEqual(share, 0.9)

    def test_floor_light_gradient(self):
        # Points of the floor's top face (y = 0.1) clear of the solids and lines, around its
        # visible part: a point light lights it unevenly, a directional one would light it flat.
        points = [project((x, 0.1, z)) for x, z in [(-3, -3), (-2.5, -0.5), (2, 2.5), (3.5, 1),
                                                     (4, -2)]]
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                expected = [native.getpixel(p) for p in points]
                got = [page.getpixel(p) for p in points]
                spread = [max(map(sum, c)) - min(map(sum, c)) for c in (expected, got)]
                self.assertGreaterEqual(spread[0], 30, "the native floor is lit flat")
                self.assertGreaterEqual(spread[1], 30, f"the page's floor is lit flat: {got}")
                for p, e, g in zip(points, expected, got):
                    self.assertLessEqual(distance(g, e), LEVELS, f"floor at {p}: page {g}, native {e}")

    def test_whole_frame(self):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                near = sum(distance(page.getpixel((x, y)), native.getpixel((x, y))) <= LEVELS
                           for y in range(SIZE) for x in range(SIZE))
                share = near / SIZE ** 2
                print(f"pixels within {LEVELS} levels at {name}: {share:.4f}", file=sys.stderr)
                self.assertGreaterEqual(share, 0.99)

    def test_zz_tick_rate(self):
        """Last (the tests run in the order of their names): the timer runs free from here."""
        self.driver.execute_script(
            "window.reviza1Hold = false; window.reviza1Held.splice(0).forEach(f => f());")
        start = self.driver.execute_script("return window.reviza1Armed;")
        time.sleep(10)
        ticks = self.driver.execute_script("return window.reviza1Armed;") - start
        print(f"tick rate in the browser: {ticks / 10:.1f} ticks/s", file=sys.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
