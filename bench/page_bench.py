#!/usr/bin/env python3
"""The page's tick rate, first frame and weight in three browser engines, as name=value lines.

Usage: page_bench.py PAGE-DIR SECONDS   (Firefox and WebKitGTK open their windows on $DISPLAY.)
"""
import gzip
import os
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [os.path.join(ROOT, "tests", "web"), os.path.join(ROOT, "web")]
import engines  # noqa: E402
import serve  # noqa: E402

KINDS = ("html", "js", "wasm")
# First in the page's head, so that it is in place before the program arms its first timer or
# makes its WebGL context.
PROBE = b"""<script>
window.reviza1Bench = {ticks: 0, firstDraw: null};
const benchSetTimeout = window.setTimeout.bind(window);
window.setTimeout = function (callback, ms, ...args) {
  if (ms !== 16) return benchSetTimeout(callback, ms, ...args);
  return benchSetTimeout(() => { reviza1Bench.ticks += 1; callback(...args); }, ms);
};
const benchGetContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (...args) {
  const context = benchGetContext.apply(this, args);
  if (context && !context.reviza1Bench) {
    context.reviza1Bench = true;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = context[name].bind(context);
      context[name] = (...drawArgs) => {
        if (reviza1Bench.firstDraw === null) reviza1Bench.firstDraw = performance.now();
        return draw(...drawArgs);
      };
    }
  }
  return context;
};
</script>"""
class Site(serve.Handler):
    """The page with the probe in its head."""

    def do_GET(self):
        if not self.path.startswith("/reviza1.html"):
            return super().do_GET()
        with open(os.path.join(self.directory, "reviza1.html"), "rb") as f:
            page = f.read().replace(b"<head>", b"<head>" + PROBE, 1)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)


def weight(directory, out):
    for kind in KINDS:
        with open(os.path.join(directory, f"reviza1.{kind}"), "rb") as f:
            data = f.read()
        out[f"size_{kind}"], out[f"gzip_{kind}"] = len(data), len(gzip.compress(data))
    out["size_raw"] = sum(out[f"size_{kind}"] for kind in KINDS)
    out["gzip_all"] = sum(out[f"gzip_{kind}"] for kind in KINDS)


def measure(engine, url, seconds, out):
    engine.get(url)
    end = time.monotonic() + 60
    while engine.run("return reviza1Bench.firstDraw;") is None:
        if time.monotonic() > end:
            raise SystemExit(f"page_bench: {engine.name} drew nothing within 60 s")
        time.sleep(0.05)
    out[f"{engine.name}_first_frame_ms"] = engine.run("return reviza1Bench.firstDraw;")
    # The plain loop uses the browser's own setTimeout, as the program's timers do under the probe.
    program, plain = engine.run("""
        const [seconds] = args;
        let plain = 0;
        const loop = () => { plain += 1; benchSetTimeout(loop, 16); };
        benchSetTimeout(loop, 16);
        const start = reviza1Bench.ticks;
        await new Promise(resolve => benchSetTimeout(resolve, seconds * 1000));
        return [reviza1Bench.ticks - start, plain];""", seconds)
    out[f"{engine.name}_ticks_per_s"] = program / seconds
    out[f"{engine.name}_plain_per_s"] = plain / seconds
    out[f"{engine.name}_tick_ratio"] = program / plain


def main(directory, seconds):
    out = {"seconds": seconds}
    weight(directory, out)
    server = serve.serve(directory, handler=Site)
    url = f"http://127.0.0.1:{server.server_address[1]}/reviza1.html"
    # One engine at a time, so that none shares the machine with another while measured.
    for start in (engines.Chromium, engines.Firefox, engines.WebKit):
        engine = start()
        try:
            measure(engine, url, float(seconds), out)
        finally:
            engine.quit()
    server.shutdown()
    for key, value in out.items():
        print(f"{key}={value}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: page_bench.py PAGE-DIR SECONDS")
    main(*sys.argv[1:])
