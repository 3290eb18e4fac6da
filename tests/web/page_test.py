#!/usr/bin/env python3
"""The page in three browser engines, chromium, Firefox and WebKitGTK, against the native
program's frames of the same ticks; and what the page says when something keeps it from drawing.

The page's timer is held: every 16 ms timer the program arms is kept back and released by the
test, so the frame read is that of a known tick, as the native frame (reference-frame, the
program's own code on Xvfb) is. The hold goes into the page while the test's server keeps the
.wasm back, so in every engine it is there before the program starts. The ticks are taken from
the native height-trace's events: the first Separation, the middle of the first trigger
collision, and the first tick the sphere rolls on the floor after it. Each engine's frames go
through the same checks; engines.py drives them.

Usage: page_test.py PAGE-DIR REFERENCE-FRAME HEIGHT-TRACE-CSV
(Firefox and WebKitGTK open their windows on $DISPLAY.)
"""
import concurrent.futures
import csv
import functools
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image

import engines

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
import serve  # noqa: E402  (scripts/lib/, the server of scripts/web)

PAGE_DIR, REFERENCE_FRAME, HEIGHT_TRACE = sys.argv[1:4]
FILES = ("reviza1.html", "reviza1.js", "reviza1.wasm")
SIZE = 350
# The clear colour, 0.2 of full scale in each channel.
CLEAR = (51, 51, 51)
# Two renderers apart: Mesa's llvmpipe natively, and the engine's WebGL (SwiftShader in chromium,
# Mesa's llvmpipe under Firefox's and WebKit's own GL layers). Each lights each vertex in single
# precision and interpolates colours across a triangle, but they round to 8 bits and order their
# sums their own way, which moves a pixel inside a polygon by a level or two; coverage at a
# polygon's or line's edge differs by a pixel here and there.
LEVELS = 3
# Inside a box's face a pixel is off only by rounding, as inside the sphere: measured, every face
# pixel within a level in all three engines (none off by more); the bound leaves a stray pixel
# in each hundred.
FACE_SHARE = 0.99
# The whole frame within a level. Measured at the four ticks: SwiftShader 99.947 to 99.956 %
# (55 to 65 pixels further off, all at polygons' and lines' edges, where its coverage differs),
# llvmpipe under Firefox and WebKit 99.998 to 99.999 % (one or two pixels of 122 500), llvmpipe
# being the native renderer too. Each bound allows about twice the measured edge pixels; a shift
# of even 2 levels over the floor's or a platform's top or front (300 to 40 000 pixels) exceeds
# it.
WHOLE_FRAME = {"chromium": 0.999, "firefox": 0.9999, "webkit": 0.9999}
# What the page says until the program runs (web/shell.html).
LOADING = "Loading the program…"

# Kept back until released, or run as the browser times them until freeUntil ticks have run;
# counted, so that the page's tick is known and its rate can be read.
HOLD_TIMER = """
window.reviza1 = {held: [], ran: 0, freeUntil: 0};
const realSetTimeout = window.setTimeout.bind(window);
window.setTimeout = function (callback, ms, ...args) {
  if (ms !== 16) return realSetTimeout(callback, ms, ...args);
  const tick = () => { reviza1.ran += 1; callback(...args); };
  if (reviza1.ran < reviza1.freeUntil) return realSetTimeout(tick, ms);
  reviza1.held.push(tick);
  return 0;
};
"""
# Lets the held tick go, and the timer run free until freeUntil ticks have run.
RUN_FREE = "reviza1.freeUntil = args[0]; reviza1.held.splice(0).forEach(tick => tick());"

# The page's message: whether it shows, its text, and whether it lies over the canvas.
MESSAGE = """
const message = document.getElementById('message');
const m = message.getBoundingClientRect();
const c = document.getElementById('canvas').getBoundingClientRect();
return {shown: !message.hidden && m.width > 0 && m.height > 0, text: message.textContent,
        over: m.left < c.right && c.left < m.right && m.top < c.bottom && c.top < m.bottom};
"""


class Site(serve.Handler):
    """The page's files as scripts/web serves them, each request's path logged, and the .wasm kept
    back until the server's release is set."""

    def do_GET(self):
        self.server.paths.append(self.path)
        if self.path.endswith(".wasm"):
            self.server.release.wait(60)
        super().do_GET()


def site(directory, held=False):
    """A Site server of directory, stopped when the tests end."""
    server = serve.serve(directory, handler=Site)
    server.paths = []
    server.release = threading.Event()
    if not held:
        server.release.set()
    unittest.addModuleCleanup(server.server_close)
    unittest.addModuleCleanup(server.shutdown)
    return server


SCRATCH = tempfile.TemporaryDirectory()
# What the tests wait for in the background: the browsers starting and the native frames.
BACKGROUND = concurrent.futures.ThreadPoolExecutor(max_workers=8)
NATIVE = {}


def reference_frame(tick):
    path = os.path.join(SCRATCH.name, f"native-{tick}.ppm")
    subprocess.run([REFERENCE_FRAME, str(tick), path], check=True)
    return Image.open(path).convert("RGB")


def native_frame(tick):
    """The native program's frame after tick ticks, made once for all engines."""
    if tick not in NATIVE:
        NATIVE[tick] = BACKGROUND.submit(reference_frame, tick)
    return NATIVE[tick].result()


def wait_for(engine, body, timeout=30):
    end = time.monotonic() + timeout
    while not engine.run(body):
        if time.monotonic() > end:
            raise AssertionError(f"{engine.name}: not within {timeout} s: {body}")
        time.sleep(0.05)


def given_up(engine, url):
    """The page's message once it has given up at url."""
    engine.get(url)
    wait_for(engine, f"return !['', 'Running...', {LOADING!r}].includes("
                     "document.getElementById('message').textContent);")
    return engine.run(MESSAGE)


# The browsers the tests use; each starts at the outset, beside the others, and is ready by the
# time its tests come (Firefox takes the longest).
BROWSERS = {
    "chromium": engines.Chromium,
    "firefox": engines.Firefox,
    "webkit": engines.WebKit,
    "chromium without WebGL": functools.partial(engines.Chromium, flags=["--disable-webgl"]),
    # Without its JIT, V8 has no WebAssembly, as under policies that turn the JIT off.
    "chromium without WebAssembly": functools.partial(engines.Chromium,
                                                      flags=["--js-flags=--jitless"]),
}
STARTED = {}


def setUpModule():
    for name, start in BROWSERS.items():
        STARTED[name] = BACKGROUND.submit(start)
    for tick in frame_ticks().values():
        NATIVE[tick] = BACKGROUND.submit(reference_frame, tick)


def browser(name):
    """The browser of that name, once it has started."""
    return STARTED[name].result()


def tearDownModule():
    # Side by side too: each takes a while to end.
    quitting = [BACKGROUND.submit(started.result().quit) for started in STARTED.values()
                if started.exception() is None]
    for ending in quitting:
        ending.result()
    BACKGROUND.shutdown()
    SCRATCH.cleanup()


def events():
    """The ticks of the native run's overlay changes, as (tick, text)."""
    with open(HEIGHT_TRACE, newline="") as f:
        return [(int(row["tick"]), row["event"]) for row in csv.DictReader(f) if row["event"]]


# The sphere's radius and the floor's top (src/physics.cpp): the height of its centre as it rolls
# on the floor.
ON_FLOOR = 0.5 + 0.1


def frame_ticks():
    changes = events()
    separation = next(t for t, text in changes if text == "Separation")
    collision = next(i for i, (t, text) in enumerate(changes) if text == "Collision with trigger")
    middle = (changes[collision][0] + changes[collision + 1][0]) // 2
    # Once it has left the trigger for the last time, the first tick it rests on the floor: it
    # rolls there, in sight, until it runs off the floor's edge. The trace has five decimals.
    with open(HEIGHT_TRACE, newline="") as f:
        rolling = next(int(row["tick"]) for row in csv.DictReader(f)
                       if int(row["tick"]) > changes[-1][0]
                       and abs(float(row["y"]) - ON_FLOOR) < 1e-4)
    return {"separation": separation, "collision": middle, "rolling": rolling}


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


# The boxes as src/physics.cpp places them: centre, full extents, and the half-turn's quaternion in
# Bullet's (x, y, z, w) order, which Bullet divides by its squared length.
BOXES = {
    "floor": ((0, 0, 0), (10, 0.2, 10), (1, 0, 0, 0)),
    "first platform": ((3, 3, 0), (3, 0.2, 0.5), (0.985, 0.174, 0, 0)),
    "second platform": ((-1, 4, 0), (3, 0.2, 0.5), (0.985, -0.174, 0, 0)),
}
EYE = (-3.0, 6.0, 7.0)


def rotation(q):
    """The rotation matrix's columns of quaternion q, as btMatrix3x3::setRotation makes them."""
    x, y, z, w = q
    s = 2 / (x * x + y * y + z * z + w * w)
    rows = [[1 - s * (y * y + z * z), s * (x * y - z * w), s * (x * z + y * w)],
            [s * (x * y + z * w), 1 - s * (x * x + z * z), s * (y * z - x * w)],
            [s * (x * z - y * w), s * (y * z + x * w), 1 - s * (x * x + y * y)]]
    return [[rows[r][c] for r in range(3)] for c in range(3)]


def box_faces(box):
    """The box's faces the eye sees: (name, centre, normal, two in-plane half-edge vectors)."""
    centre, size, q = BOXES[box]
    axes = rotation(q)
    faces = []
    for i, sign in [(i, sign) for i in range(3) for sign in (1, -1)]:
        normal = [sign * a for a in axes[i]]
        c = [p + n * size[i] / 2 for p, n in zip(centre, normal)]
        if sum(n * (e - p) for n, e, p in zip(normal, EYE, c)) <= 0:
            continue
        j, k = [a for a in range(3) if a != i]
        facing = ", ".join(f"{n:.2f}" for n in normal)
        faces.append((f"{box} facing ({facing})", c, normal,
                      [a * size[j] / 2 for a in axes[j]], [a * size[k] / 2 for a in axes[k]]))
    return faces


def hides(box, point, grow):
    """Whether box, grown by grow on each side, lies between the eye and point."""
    centre, size, q = BOXES[box]
    axes = rotation(q)
    o = [sum(a * (e - c) for a, e, c in zip(axis, EYE, centre)) for axis in axes]
    d = [sum(a * (p - e) for a, p, e in zip(axis, point, EYE)) for axis in axes]
    near, far = 0.0, 0.999
    for oi, di, half in zip(o, d, (s / 2 + grow for s in size)):
        if abs(di) < 1e-12:
            if abs(oi) > half:
                return False
            continue
        t0, t1 = sorted(((-half - oi) / di, (half - oi) / di))
        near, far = max(near, t0), min(far, t1)
        if near > far:
            return False
    return True


def edge_distance(point, corners):
    """The distance in pixels from point to the nearest side of the polygon of corners."""
    best = math.inf
    for a, b in zip(corners, corners[1:] + corners[:1]):
        ab = (b[0] - a[0], b[1] - a[1])
        t = ((point[0] - a[0]) * ab[0] + (point[1] - a[1]) * ab[1]) / (ab[0] ** 2 + ab[1] ** 2)
        t = min(1, max(0, t))
        best = min(best, math.dist(point, (a[0] + t * ab[0], a[1] + t * ab[1])))
    return best


# A face's interior: pixels this far from its projected sides, and from where a box, grown by
# GROW (some 2 to 4 pixels at the boxes' depths, 8 to 13 units from the eye with 375 px per unit
# at unit depth), or the sphere's box grown by SPHERE_MARGIN, or a line covers it: there the
# renderers' coverage, not their lighting, parts them.
FACE_MARGIN, GROW, SPHERE_MARGIN, LINE_MARGIN = 2, 0.08, 4, 3


@functools.lru_cache(maxsize=None)
def face_interiors():
    """Each visible face's interior pixels (not yet cleared of the sphere and lines), sampled on a
    grid of its plane fine enough to reach every pixel."""
    interiors = {}
    for box in BOXES:
        for name, c, _normal, u, v in box_faces(box):
            corners = [project([p + a * du + b * dv for p, du, dv in zip(c, u, v)])
                       for a, b in [(-1, -1), (1, -1), (1, 1), (-1, 1)]]
            steps = 4 * max(max(abs(p[0] - q[0]), abs(p[1] - q[1]))
                            for p, q in zip(corners, corners[1:] + corners[:1]))
            pixels = set()
            for i in range(steps + 1):
                for j in range(steps + 1):
                    a, b = 2 * i / steps - 1, 2 * j / steps - 1
                    point = [p + a * du + b * dv for p, du, dv in zip(c, u, v)]
                    pixel = project(point)
                    if (0 <= pixel[0] < SIZE and 80 <= pixel[1] < SIZE
                            and edge_distance(pixel, corners) >= FACE_MARGIN
                            and not any(hides(other, point, GROW) for other in BOXES
                                        if other != box)):
                        pixels.add(pixel)
            interiors[name] = sorted(pixels)
    return interiors


# The images are read through their pixel access objects (load()), several times faster than
# getpixel over a whole frame.
def white(image, top_rows=80):
    pixels = image.load()
    return {(x, y) for y in range(top_rows) for x in range(SIZE) if pixels[x, y] == (255, 255, 255)}


def sphere_pixels(image):
    """The sphere's lit pixels: blue well above red and green."""
    pixels = image.load()
    points = [(x, y) for y in range(SIZE) for x in range(SIZE)
              for r, g, b in [pixels[x, y]] if b > r + 40 and b > g + 20]
    if not points:
        raise AssertionError("no lit sphere pixels")
    return points


def sphere_centre(image):
    points = sphere_pixels(image)
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


def green(pixel):
    r, g, b = pixel
    return g > r + 40 and g > b + 40


class Frames:
    """The page in one engine (BROWSER, one of BROWSERS): its frames of the known ticks against
    the native ones, the files it fetched, its canvas, title and loading message."""
    BROWSER = None

    @classmethod
    def setUpClass(cls):
        cls.server = site(PAGE_DIR, held=True)
        cls.origin = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        cls.engine = browser(cls.BROWSER)
        cls.engine.get(cls.origin + "reviza1.html")
        cls.loading = cls.engine.run(MESSAGE)
        cls.engine.run(HOLD_TIMER)
        cls.server.release.set()
        wait_for(cls.engine, "return reviza1.held.length > 0;")
        cls.shown = {}
        for name, tick in sorted(frame_ticks().items(), key=lambda item: item[1]):
            cls.before(tick)
            cls.shown[name] = (cls.advance(tick - cls.tick()), native_frame(tick))
        # Read once frames have been drawn: emscripten clears its status a moment after main.
        cls.running = cls.engine.run(MESSAGE)

    @classmethod
    def before(cls, tick):
        """What the engine's own tests do before the page's frame of tick: in most, nothing."""

    @classmethod
    def tick(cls):
        """The page's tick: main's own and every one run since."""
        return 1 + cls.engine.run("return reviza1.ran;")

    @classmethod
    def advance(cls, ticks):
        """The page's frame once ticks more held ticks have run."""
        assert ticks > 0, "a frame is read only as the program draws it"
        value = cls.engine.run(f"""
            for (let i = 0; i < args[0]; ++i) reviza1.held.shift()();
            // The program asked for this animation frame first, so it has drawn when this runs.
            const read = () => {{ {cls.engine.FRAME_SCRIPT} }};
            const value = await new Promise(
                resolve => requestAnimationFrame(() => resolve(read())));
            // And the frame after shows it.
            await new Promise(resolve => requestAnimationFrame(resolve));
            return value;""", ticks)
        return cls.engine.frame(value)

    def frames(self):
        """Each frame's name with the page's and the native image."""
        return [(name, page, native) for name, (page, native) in sorted(self.shown.items())]

    def each_frame(self, check):
        for name, page, native in self.frames():
            with self.subTest(frame=name):
                check(f"{self.engine.name} {name}", page, native)

    def test_canvas_and_title(self):
        self.assertEqual(self.engine.run(
            "const c = document.getElementById('canvas'); return [c.width, c.height];"),
            [SIZE, SIZE])
        self.assertEqual(self.engine.run("return document.title;"), "ReviZA1, FreeGLUT, C++")

    def test_loading_message(self):
        # Over the canvas while the .wasm comes, gone once the program runs.
        self.assertEqual(self.loading, {"shown": True, "text": LOADING, "over": True})
        self.assertFalse(self.running["shown"], self.running["text"])

    def test_only_its_own_files_are_requested(self):
        # What reached the test's server, what the page's resource timing lists (addresses
        # elsewhere too), and what the engine's own log has where it keeps one.
        served = {self.origin + path.lstrip("/") for path in self.server.paths}
        timed = set(self.engine.run(
            "return performance.getEntries().filter(e => e.entryType === 'navigation' || "
            "e.entryType === 'resource').map(e => e.name);"))
        urls = {url for url in served | timed if url.startswith(engines.NETWORK)}
        own = {self.origin + name for name in FILES}
        self.assertEqual((urls | self.engine.requests()) - own, set())

    def test_clear_colour_is_exact(self):
        self.each_frame(self.check_clear_colour)

    def test_overlay_text_pixels_match(self):
        self.each_frame(self.check_overlay_text)

    def test_sphere_centre(self):
        self.each_frame(self.check_sphere_centre)

    def test_sphere_shading(self):
        self.each_frame(self.check_sphere_shading)

    def test_green_line_pixels(self):
        self.each_frame(self.check_green_lines)

    def test_floor_light_gradient(self):
        self.each_frame(self.check_floor_gradient)

    def test_whole_frame(self):
        self.each_frame(self.check_whole_frame)

    def test_box_faces_shading(self):
        self.each_frame(self.check_box_faces)

    def check_clear_colour(self, _name, page, native):
        for corner in [(0, 0), (SIZE - 1, 0), (SIZE // 2, 0)]:
            self.assertEqual(native.getpixel(corner), CLEAR)
            self.assertEqual(page.getpixel(corner), CLEAR, f"page pixel {corner}")

    def check_overlay_text(self, _name, page, native):
        expected = white(native)
        self.assertTrue(expected)
        # The baseline's left end is 35 pixels in from the left.
        self.assertGreaterEqual(min(x for x, _ in expected), 35)
        got = white(page)
        self.assertTrue(got == expected,
                        f"{len(got ^ expected)} of {len(expected)} text pixels differ")

    def check_sphere_centre(self, name, page, native):
        got, expected = sphere_centre(page), sphere_centre(native)
        offset = math.dist(got, expected)
        print(f"sphere centre offset at {name}: {offset:.3f} px", file=sys.stderr)
        self.assertLessEqual(offset, 0.5, f"page {got}, native {expected}")

    def check_sphere_shading(self, name, page, native):
        # Inside the sphere both renderers interpolate the same vertex colours, so only their
        # rounding parts them: a level. Its facets' vertices, moved, shade it otherwise.
        points = sphere_pixels(native)
        left, top = min(x for x, _ in points) - 3, min(y for _, y in points) - 3
        right, bottom = max(x for x, _ in points) + 3, max(y for _, y in points) + 3
        box = [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)]
        got, expected = page.load(), native.load()
        near = sum(distance(got[p], expected[p]) <= 1 for p in box)
        share = near / len(box)
        print(f"sphere pixels within 1 level at {name}: {share:.4f} of {len(box)}",
              file=sys.stderr)
        self.assertGreaterEqual(share, 0.985)

    def check_green_lines(self, name, page, native):
        got, expected = page.load(), native.load()
        lines = [(x, y) for y in range(SIZE) for x in range(SIZE) if green(expected[x, y])]
        near = sum(distance(got[p], expected[p]) <= LEVELS for p in lines)
        share = near / len(lines)
        print(f"green line pixels within {LEVELS} levels at {name}: {share:.4f} of "
              f"{len(lines)}", file=sys.stderr)
        self.assertGreaterEqual(share, 0.9)

    def check_floor_gradient(self, _name, page, native):
        # Points of the floor's top face (y = 0.1) clear of the solids and lines, around its
        # visible part: a point light lights it unevenly, a directional one would light it flat.
        points = [project((x, 0.1, z)) for x, z in [(-3, -3), (-2.5, -0.5), (2, 2.5), (3.5, 1),
                                                     (4, -2)]]
        expected = [native.getpixel(p) for p in points]
        got = [page.getpixel(p) for p in points]
        spread = [max(map(sum, c)) - min(map(sum, c)) for c in (expected, got)]
        self.assertGreaterEqual(spread[0], 30, "the native floor is lit flat")
        self.assertGreaterEqual(spread[1], 30, f"the page's floor is lit flat: {got}")
        for p, e, g in zip(points, expected, got):
            self.assertLessEqual(distance(g, e), LEVELS, f"floor at {p}: page {g}, native {e}")

    def check_box_faces(self, name, page, native):
        # Inside a face both renderers interpolate the same four vertex colours, as inside the
        # sphere: only their rounding parts them, a level. A face's normal turned, or its light
        # moved, shades it otherwise.
        got, expected = page.load(), native.load()
        points = sphere_pixels(native)
        left, top = min(x for x, _ in points), min(y for _, y in points)
        right, bottom = max(x for x, _ in points), max(y for _, y in points)
        lines = [(x, y) for y in range(SIZE) for x in range(SIZE) if green(expected[x, y])]
        covered = {(x + dx, y + dy) for x, y in lines
                   for dx in range(-LINE_MARGIN, LINE_MARGIN + 1)
                   for dy in range(-LINE_MARGIN, LINE_MARGIN + 1)}
        for face, pixels in face_interiors().items():
            box = [p for p in pixels if p not in covered and not (
                left - SPHERE_MARGIN <= p[0] <= right + SPHERE_MARGIN
                and top - SPHERE_MARGIN <= p[1] <= bottom + SPHERE_MARGIN)]
            if not box:
                print(f"{face} at {name}: no interior pixels", file=sys.stderr)
                continue
            near = sum(distance(got[p], expected[p]) <= 1 for p in box)
            worst = max(distance(got[p], expected[p]) for p in box)
            share = near / len(box)
            print(f"{face} pixels within 1 level at {name}: {share:.4f} of {len(box)}, "
                  f"worst {worst}", file=sys.stderr)
            with self.subTest(face=face):
                self.assertGreaterEqual(share, FACE_SHARE)

    def check_whole_frame(self, name, page, native):
        got, expected = page.load(), native.load()
        counts = [0] * 5
        for y in range(SIZE):
            for x in range(SIZE):
                counts[min(4, distance(got[x, y], expected[x, y]))] += 1
        shares = [sum(counts[:i + 1]) / SIZE ** 2 for i in range(4)]
        print(f"pixels within 0, 1, 2, 3 levels at {name}: "
              + ", ".join(f"{s:.5f}" for s in shares), file=sys.stderr)
        self.assertGreaterEqual(shares[1], WHOLE_FRAME[self.BROWSER])

    def check_all(self, name, page, native):
        for check in (self.check_clear_colour, self.check_overlay_text, self.check_sphere_centre,
                      self.check_sphere_shading, self.check_green_lines,
                      self.check_floor_gradient, self.check_box_faces, self.check_whole_frame):
            check(name, page, native)


class Firefox(Frames, unittest.TestCase):
    BROWSER = "firefox"


class WebKit(Frames, unittest.TestCase):
    BROWSER = "webkit"


class Chromium(Frames, unittest.TestCase):
    """Chromium also: a spell in a hidden tab (its frame after it checked with the others), a lost
    and restored WebGL context, and the page's messages for each failure."""
    BROWSER = "chromium"
    # How long the page runs free before its tab is hidden and after it is shown again, and how
    # long it stays hidden: some 90 ticks in all, of the 169 between the known frames.
    VISIBLE, HIDDEN = 0.2, 1.0

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.context = None
        cls.failures = cls.failing_site()

    @classmethod
    def before(cls, tick):
        # Between the two known frames, where the sphere rolls in sight all the while.
        if len(cls.shown) == 1:
            cls.hidden_spell(tick)

    @classmethod
    def hidden_spell(cls, next_tick):
        """The page runs free, hidden in a tab behind another for a while, then in front again;
        it stops in time for its frame after the spell and that of next_tick."""
        cls.engine.run("""
            reviza1.seen = [];
            document.addEventListener('visibilitychange', () => {
              reviza1.seen.push([document.visibilityState, reviza1.ran]);
            });
            """ + RUN_FREE, next_tick - 3)
        time.sleep(cls.VISIBLE)
        with cls.engine.tab():
            time.sleep(cls.HIDDEN)
        time.sleep(cls.VISIBLE)
        cls.engine.run("reviza1.freeUntil = 0;")
        wait_for(cls.engine, "return reviza1.held.length > 0;")
        cls.seen = cls.engine.run("return [reviza1.seen, reviza1.ran];")
        # Ticks are not made up for the hidden time: the frame is that of the ticks run.
        tick = cls.tick() + 1
        cls.shown["after a hidden spell"] = (cls.advance(1), native_frame(tick))

    @classmethod
    def failing_site(cls):
        """The page's files as a visitor may find them served: whole, without the .wasm, with a
        .wasm cut short (as by an interrupted upload), without the .js."""
        root = os.path.join(SCRATCH.name, "site")
        for directory, files in [("page", FILES), ("no-wasm", FILES[:2]), ("bad-wasm", FILES[:2]),
                                 ("no-js", FILES[:1])]:
            os.makedirs(os.path.join(root, directory))
            for name in files:
                shutil.copy(os.path.join(PAGE_DIR, name), os.path.join(root, directory))
        with open(os.path.join(PAGE_DIR, "reviza1.wasm"), "rb") as f:
            cut = f.read(1000)
        with open(os.path.join(root, "bad-wasm", "reviza1.wasm"), "wb") as f:
            f.write(cut)
        return site(root)

    def test_hidden_spell(self):
        # The page was hidden, and went on once shown again (its frame after is checked with the
        # others).
        changes, ran = self.seen
        self.assertEqual([state for state, _ in changes], ["hidden", "visible"])
        (_, hidden), (_, shown) = changes
        self.assertGreater(ran, shown, "no tick after the page was shown again")
        print(f"ticks while hidden for {self.HIDDEN} s: {shown - hidden}", file=sys.stderr)

    def context_cycle(self):
        """The page's WebGL context lost and restored, once for the two tests below: what the page
        did and said, and its frame at the next tick with the native one."""
        cls = type(self)
        if cls.context is None:
            prevented = self.engine.run("""
                window.reviza1Loss = Module.ctx.getExtension('WEBGL_lose_context');
                const lost = new Promise(resolve => Module.canvas.addEventListener(
                    'webglcontextlost', event => resolve(event.defaultPrevented), {once: true}));
                reviza1Loss.loseContext();
                return await lost;""")
            while_lost = self.engine.run(MESSAGE)
            restored = self.engine.run("""
                const restored = new Promise(resolve => Module.canvas.addEventListener(
                    'webglcontextrestored', () => resolve(true), {once: true}));
                reviza1Loss.restoreContext();
                // A context whose loss was let happen is never restored.
                return await Promise.race(
                    [restored, new Promise(resolve => setTimeout(() => resolve(false), 5000))]);""")
            tick = cls.tick() + 1
            frame = cls.advance(1)
            cls.context = {"prevented": prevented, "while lost": while_lost, "restored": restored,
                           "after": self.engine.run(MESSAGE), "frame": (frame, native_frame(tick))}
        return cls.context

    def test_context_loss_keeps_it_restorable(self):
        context = self.context_cycle()
        self.assertTrue(context["prevented"], "the page let its context go for good")
        lost = context["while lost"]
        self.assertTrue(lost["shown"] and lost["over"], lost)
        self.assertIn("WebGL", lost["text"])
        self.assertTrue(context["restored"], "no webglcontextrestored within 5 s")

    # The restored context has none of the GL layer's shaders and buffers; the page asks the GL
    # layer to make them again (reviza1RebuildGl).
    def test_drawn_again_once_restored(self):
        context = self.context_cycle()
        self.assertFalse(context["after"]["shown"], context["after"]["text"])
        self.check_all("chromium restored", *context["frame"])

    def failure(self, url):
        """The page's message once it has given up at url, in a tab of its own."""
        with self.engine.tab():
            return given_up(self.engine, url)

    def assert_message(self, message, *phrases):
        self.assertTrue(message["shown"] and message["over"], message)
        for phrase in phrases:
            self.assertIn(phrase, message["text"])

    def failing(self, directory):
        return f"http://127.0.0.1:{self.failures.server_address[1]}/{directory}/reviza1.html"

    def test_message_opened_as_a_file(self):
        self.assert_message(
            self.failure("file://" + os.path.abspath(os.path.join(PAGE_DIR, "reviza1.html"))),
            "has to be served over HTTP", "python3 -m http.server", "scripts/web")

    def test_message_without_its_wasm(self):
        self.assert_message(self.failure(self.failing("no-wasm")),
                            "reviza1.wasm could not be loaded", "served from one directory")

    def test_message_with_a_wasm_cut_short(self):
        self.assert_message(self.failure(self.failing("bad-wasm")),
                            "reviza1.wasm could not be loaded", "CompileError")

    def test_message_without_its_script(self):
        self.assert_message(self.failure(self.failing("no-js")), "reviza1.js could not be fetched",
                            "served from one directory")

    def test_message_without_webgl(self):
        self.assert_message(given_up(browser("chromium without WebGL"), self.failing("page")),
                            "no WebGL")

    def test_message_without_webassembly(self):
        self.assert_message(
            given_up(browser("chromium without WebAssembly"), self.failing("page")),
            "no WebAssembly")

    def test_message_when_the_program_aborts(self):
        # main run again builds another world each time and never frees the last, so the
        # program's heap, of a fixed size, runs out: it aborts, as on any failed allocation.
        with self.engine.tab():
            self.engine.get(self.failing("page"))
            # The message goes once main has run.
            wait_for(self.engine, "return document.getElementById('message').hidden;")
            self.engine.run("""
                for (let i = 0; i < 50 && document.getElementById('message').hidden; ++i) {
                  try { Module._main(0, 0); } catch (thrown) { /* its unwind, or the abort */ }
                }""")
            message = self.engine.run(MESSAGE)
        self.assert_message(message, "The program stopped (abort: OOM)")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
