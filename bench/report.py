#!/usr/bin/env python3
# The performance report: the figures of one scripts/bench run, read from its results folder and
# filled into a template. A figure that cannot be read, a placeholder without a figure or a figure
# without a placeholder fails the report before anything is written.
# Usage: report.py RESULTS BUILD TEMPLATE; writes RESULTS/performance.md and RESULTS/contacts.dat
# (the table behind the contact-tracking plot). BUILD is the build that was measured.
import collections
import datetime
import json
import math
import os
import re
import string
import subprocess
import sys
from pathlib import Path

UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
TICK_VARIANTS = ("program", "worldStep", "contactCheck", "clock")
# The parts of the contact check in the order of the table and the plot.
CONTACT_PARTS = ("checkPersisting", "checkChurning", "readManifolds", "lookUpPairs", "buildSet",
                 "insertAndLookUp", "copySet")
# The sizes the text compares: growth from the middle to the top, the parts at one size.
N_MID, N_FOCUS, N_TOP = 100, 1000, 10000
# The measurements whose machine load the report states, as scripts/bench names them.
LOADED_RUNS = ("reviza1_tick_bench", "reviza1_contact_bench", "reviza1_frame_bench",
               "reviza1_pace")
# The page's run, last: browsers keep more cores busy than OWN_CORES of their own.
PAGE_RUN = "page_bench"
# Cores a measurement keeps busy itself at the most: the measuring process, the program's
# llvmpipe threads and the X server. More busy cores mean that other work shared the machine.
OWN_CORES = 2
# The debug drawer makes five GL calls per line: glBegin, glMaterialfv, two glVertex3f, glEnd.
CALLS_PER_LINE = 5


class Missing(Exception):
    """A figure the results do not hold."""


def read(path):
    try:
        return path.read_text()
    except OSError as error:
        raise Missing(f"{path.name}: {error.strerror}") from error


class Benchmarks:
    """One benchmark executable's aggregates, by run name and aggregate name."""

    def __init__(self, path):
        self.name = path.stem
        try:
            results = json.loads(read(path))
        except ValueError as error:
            raise Missing(f"{path.name}: {error}") from error
        self.entries = {(b["run_name"], b["aggregate_name"]): b
                        for b in results.get("benchmarks", []) if b.get("run_type") == "aggregate"}

    def entry(self, run, aggregate):
        try:
            return self.entries[(run, aggregate)]
        except KeyError:
            raise Missing(f"{self.name}: the {aggregate} of {run}") from None

    def ns(self, run, field="real_time"):
        """The median of field (real_time or cpu_time) in nanoseconds."""
        median = self.entry(run, "median")
        return median[field] * UNIT_NS[median["time_unit"]]

    def cv(self, run, field="real_time"):
        """The spread of field over the repetitions, in percent."""
        return 100 * self.entry(run, "cv")[field]


def inclusive(annotation, function):
    """Callgrind's inclusive instruction count of the function so named."""
    for line in annotation.splitlines():
        if f":{function} [" in line:
            return int(line.split()[0].replace(",", ""))
    raise Missing(f"callgrind: no inclusive count of {function}")


def glFrames(dump):
    """(calls, debug lines) of each traced frame but the first, which follows the set-up."""
    swaps = []
    lines = 0
    for line in dump.splitlines():
        call = re.match(r"(\d+) (\w+)\(", line)
        if call is None:
            continue
        if call[2] == "glBegin":
            # Only the debug drawer calls glBegin.
            lines += 1
        elif call[2] == "glXSwapBuffers":
            swaps.append((int(call[1]), lines))
            lines = 0
    frames = [(end - start, drawn) for (start, _), (end, drawn) in zip(swaps, swaps[1:])]
    if not frames:
        raise Missing("apitrace: fewer than two buffer swaps in the trace")
    return frames


def keyValues(text, source):
    """A lookup of the numbers in name=value lines."""
    values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return lambda key: number(values.get(key), f"{source}: {key}")


def number(text, what):
    try:
        value = float(text)
    except (TypeError, ValueError):
        raise Missing(what) from None
    if not math.isfinite(value):
        raise Missing(what)
    return value


def firstMatch(pattern, text, what):
    found = re.search(pattern, text, re.MULTILINE)
    if found is None:
        raise Missing(what)
    return found[1].strip()


def command(*argv):
    try:
        return subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise Missing(f"{argv[0]}: {error}") from error


def busyCores(results, run):
    """Cores busy on average, all processes, while run ran (from /proc/stat before and after)."""

    def counters(name):
        fields = read(results / f"{run}.{name}.stat").splitlines()[0].split()
        # user nice system idle iowait irq softirq steal; guest time is inside user already.
        ticks = [int(f) for f in fields[1:9]]
        return sum(ticks), ticks[3] + ticks[4]

    cores = sum(1 for line in read(results / f"{run}.start.stat").splitlines()
                if re.match(r"cpu\d", line))
    (total0, idle0), (total1, idle1) = counters("start"), counters("end")
    if total1 <= total0:
        raise Missing(f"load during {run}: no time passed")
    return cores * (1 - (idle1 - idle0) / (total1 - total0))


def machine(results, build, f):
    """The machine, the toolchain and the load during the run."""
    f["date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    f["cpu_model"] = firstMatch(r"^Model name:(.*)$", command("lscpu"), "lscpu: the model name")
    f["cores"] = len(os.sched_getaffinity(0))
    memory = firstMatch(r"^MemTotal:\s*(\d+) kB", read(Path("/proc/meminfo")), "MemTotal")
    f["memory_gib"] = f"{int(memory) / 1048576:.1f}"
    f["kernel"] = os.uname().release
    cache = read(build / "CMakeCache.txt")
    compiler = firstMatch(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache, "the build's C++ compiler")
    f["compiler"] = command(compiler, "--version").splitlines()[0]
    glxinfo = read(results / "glxinfo.txt")
    f["renderer"] = firstMatch(r"^\s*OpenGL renderer string:(.*)$", glxinfo, "the GL renderer")
    f["gl_version"] = firstMatch(r"^\s*OpenGL version string:(.*)$", glxinfo, "the GL version")
    for key, package in (("bullet", "libbullet-dev"), ("freeglut", "libglut-dev"),
                         ("google_benchmark", "libbenchmark-dev")):
        f[key] = command("dpkg-query", "-W", "-f=${Version}", package)
    busy = {run: busyCores(results, run) for run in LOADED_RUNS}
    for run, cores in busy.items():
        f[f"load_{run}"] = f"{cores:.1f}"
    shared = max(busy.values()) > OWN_CORES
    f["load_summary"] = ("Other work shared the machine during the run" if shared
                         else "Nothing else kept the machine busy during the run")
    started = (results / f"{LOADED_RUNS[0]}.start.stat").stat().st_mtime
    ended = (results / f"{PAGE_RUN}.end.stat").stat().st_mtime
    f["run_minutes"] = f"{(ended - started) / 60:.0f}"


def tickCost(results, f):
    """Section 1: the tick against the bare world step, timed and counted."""
    bench = Benchmarks(results / "reviza1_tick_bench.json")
    runs = {v: f"ticks/{v}/iterations:200/manual_time" for v in TICK_VARIANTS}
    ticks = number(bench.entry(runs["program"], "median").get("ticks"), "the tick count")
    f["ticks"] = f"{ticks:.0f}"
    timed = {v: bench.ns(runs[v]) for v in TICK_VARIANTS}
    # Per tick, less the clock reads that every variant carries, in nanoseconds.
    net = {v: (timed[v] - timed["clock"]) / ticks for v in TICK_VARIANTS}
    for v in TICK_VARIANTS:
        f[f"tick_{v}_us"] = f"{timed[v] / ticks / 1000:.2f}"
        f[f"tick_{v}_cv"] = f"{bench.cv(runs[v]):.1f}"
    for v in ("program", "worldStep", "contactCheck"):
        f[f"tick_{v}_net_us"] = f"{net[v] / 1000:.3f}"
    for v in ("program", "contactCheck"):
        f[f"tick_{v}_ratio"] = f"{net[v] / net['worldStep']:.3f}"
    f["check_share_of_tick"] = f"{100 * net['contactCheck'] / net['program']:.1f}"

    annotation = read(results / "callgrind.txt")
    irTick = inclusive(annotation, "stepScene()")
    irStep = inclusive(annotation, "btDiscreteDynamicsWorld::stepSimulation(float, int, float)")
    irCheck = inclusive(annotation, "checkForCollisionEvents()")
    f["ir_tick"] = f"{irTick / ticks:.0f}"
    f["ir_step"] = f"{irStep / ticks:.0f}"
    f["ir_check"] = f"{irCheck / ticks:.0f}"
    f["ir_check_share_of_tick"] = f"{100 * irCheck / irTick:.2f}"
    f["ir_check_share_of_step"] = f"{100 * irCheck / irStep:.2f}"
    return net["program"]


def contactTracking(results, f):
    """Section 2: the contact check and its parts against the number of manifolds."""
    bench = Benchmarks(results / "reviza1_contact_bench.json")
    sizes = sorted({int(run.split("/")[2]) for run, _ in bench.entries
                    if run.startswith(f"contacts/{CONTACT_PARTS[0]}/")})
    for n in (N_MID, N_FOCUS, N_TOP):
        if n not in sizes:
            raise Missing(f"{bench.name}: no run over {n} manifolds")
    # Median nanoseconds per manifold, by part and size.
    cost = {(part, n): bench.ns(f"contacts/{part}/{n}/manual_time") / n
            for part in CONTACT_PARTS for n in sizes}

    table = ["n " + " ".join(CONTACT_PARTS)]
    rows = []
    for n in sizes:
        cells = [cost[(part, n)] for part in CONTACT_PARTS]
        table.append(" ".join([str(n)] + [f"{c:.6g}" for c in cells]))
        persistingPerRead = cost[("checkPersisting", n)] / cost[("readManifolds", n)]
        rows.append(f"| {n} | " + " | ".join(f"{c:.1f}" for c in cells) +
                    f" | {persistingPerRead:.0f} |")
    (results / "contacts.dat").write_text("\n".join(table) + "\n")
    f["contact_rows"] = "\n".join(rows)
    f["contact_clock_ns"] = f"{bench.ns('contacts/clock/1/manual_time'):.0f}"

    def growth(part):
        return cost[(part, N_TOP)] / cost[(part, N_MID)]

    nlogn = math.log(N_TOP) / math.log(N_MID)
    f["n_mid"], f["n_focus"], f["n_top"] = N_MID, N_FOCUS, N_TOP
    f["growth_persisting"] = f"{growth('checkPersisting'):.2f}"
    f["growth_churning"] = f"{growth('checkChurning'):.2f}"
    f["growth_nlogn"] = f"{nlogn:.2f}"
    f["growth_against_nlogn"] = ("faster than" if growth("checkPersisting") > nlogn
                                 else "no faster than")
    f["growth_read"] = f"{growth('readManifolds'):.2f}"

    def at(part):
        return cost[(part, N_FOCUS)]

    whole = at("checkPersisting")
    allocation = at("buildSet") - at("lookUpPairs")
    separate = at("buildSet") + at("lookUpPairs")
    f["first_loop_share"] = f"{100 * at('insertAndLookUp') / whole:.0f}"
    f["allocation_ns"] = f"{allocation:.0f}"
    f["allocation_share"] = f"{100 * allocation / whole:.0f}"
    f["copy_share"] = f"{100 * at('copySet') / whole:.0f}"
    f["in_turn_ns"] = f"{at('insertAndLookUp'):.0f}"
    f["in_turn_against_separate"] = ("more than" if at("insertAndLookUp") > separate
                                     else "no more than")
    f["separate_ns"] = f"{separate:.0f}"


def frameCost(results, f, tickNs):
    """Section 3: the frame with and without the debug lines, and its GL calls."""
    bench = Benchmarks(results / "reviza1_frame_bench.json")
    program = "frame/withDebugLines/process_time"
    bare = "frame/withoutDebugLines/process_time"
    cpu = bench.ns(program, "cpu_time")
    bareCpu = bench.ns(bare, "cpu_time")
    wall = bench.ns(program)
    f["frame_cpu_ms"] = f"{cpu / 1e6:.3f}"
    f["frame_cv"] = f"{bench.cv(program, 'cpu_time'):.1f}"
    f["frame_wall_ms"] = f"{wall / 1e6:.3f}"
    f["frame_wall_about_ms"] = f"{wall / 1e6:.1f}"
    f["bare_cpu_ms"] = f"{bareCpu / 1e6:.3f}"
    f["bare_cv"] = f"{bench.cv(bare, 'cpu_time'):.1f}"
    f["debug_lines_share"] = f"{100 * (cpu - bareCpu) / cpu:.1f}"
    f["frame_per_tick"] = f"{cpu / tickNs:.0f}"

    frames = glFrames(read(results / "frames.txt"))
    counts = collections.Counter(calls for calls, _ in frames)
    # The overlay's text changes the count, so the most common one is reported with the range;
    # of equally common counts, the smallest.
    common = min(counts, key=lambda calls: (-counts[calls], calls))
    lines = next(drawn for calls, drawn in frames if calls == common)
    f["gl_frames"] = len(frames)
    f["gl_calls"] = common
    f["gl_calls_min"] = min(counts)
    f["gl_calls_max"] = max(counts)
    f["gl_lines"] = lines
    f["gl_line_calls"] = CALLS_PER_LINE * lines
    f["gl_line_share"] = f"{100 * CALLS_PER_LINE * lines / common:.0f}"


def programRun(results, f, tickNs):
    """Sections 4 and 5: the pace and the process cost of the real program."""
    pace = keyValues(read(results / "pace.txt"), "reviza1_pace")
    for key, digits in (("seconds", 3), ("frames", 0), ("period_mean_ms", 3),
                        ("period_median_ms", 3), ("period_p05_ms", 3), ("period_p95_ms", 3),
                        ("period_max_ms", 3), ("pace", 4), ("cpu_per_wall", 4),
                        ("first_frame_ms", 1)):
        f[f"pace_{key}"] = f"{pace(key):.{digits}f}"
    f["tick_ms"] = f"{pace('tick_ms'):.0f}"
    f["behind_real_time"] = f"{100 * (1 - pace('pace')):.1f}"
    f["period_excess_ms"] = f"{pace('period_mean_ms') - pace('tick_ms'):.3f}"
    f["pace_peak_rss_mib"] = f"{pace('peak_rss_kib') / 1024:.1f}"
    f["tick_us"] = f"{tickNs / 1000:.2f}"


def pageRun(results, f):
    """Section 6: the page in each browser engine, and its weight."""
    page = keyValues(read(results / "page.txt"), PAGE_RUN)
    f[f"load_{PAGE_RUN}"] = f"{busyCores(results, PAGE_RUN):.1f}"
    f["page_seconds"] = f"{page('seconds'):.0f}"
    for engine in ("chromium", "firefox", "webkit"):
        for key, digits in (("ticks_per_s", 1), ("plain_per_s", 1), ("tick_ratio", 3),
                            ("first_frame_ms", 0)):
            f[f"{engine}_{key}"] = f"{page(f'{engine}_{key}'):.{digits}f}"
    for key in ("size_html", "size_js", "size_wasm", "size_raw", "gzip_html", "gzip_js",
                "gzip_wasm", "gzip_all"):
        f[key] = f"{page(key):.0f}"


def main(results, build, templatePath):
    results, build = Path(results), Path(build)
    figures = {}
    try:
        machine(results, build, figures)
        tickNs = tickCost(results, figures)
        contactTracking(results, figures)
        frameCost(results, figures, tickNs)
        programRun(results, figures, tickNs)
        pageRun(results, figures)
    except Missing as missing:
        sys.exit(f"report: a figure is missing: {missing}")
    template = string.Template(read(Path(templatePath)))
    wanted = set(template.get_identifiers())
    unfilled = sorted(wanted - figures.keys())
    unused = sorted(figures.keys() - wanted)
    if unfilled or unused or not template.is_valid():
        sys.exit(f"report: {templatePath} and the figures disagree: no figure for {unfilled}, "
                 f"no place for {unused}, valid placeholders: {template.is_valid()}")
    (results / "performance.md").write_text(template.substitute(figures))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: report.py RESULTS BUILD TEMPLATE")
    main(*sys.argv[1:])
