#!/usr/bin/env python3
# The guide's example edits of src/ against the quick loop: each must fail exactly the tests the
# guide lists for it.
# Usage: guide_edits.py GUIDE
#
# Any line of GUIDE (a table row is one line) that holds
#     `src/FILE`: `OLD` → `NEW`
# declares one edit: OLD, which must occur exactly once in src/FILE, replaced by NEW. The code
# spans after NEW on that line that are CTest names of GoogleTest tests (letters, digits, _ and
# /, one dot with a capital after it: `Scene.BoxesHaveTheirSizesPosesAndNoMass`,
# `On/Platform.CloseRequestEndsWithStatusZeroAndNoOutput/native`) are every test the edit makes
# fail; the other spans there (`scene/shown_scene.h`, `initPhysics()`) are not names. A
# parameterised test is named without the "  # GetParam() = ..." CTest adds. An edit that makes
# no test fail says so with the word none, outside code spans. In a table row \| stands for |,
# as GitHub's tables need it escaped even inside code. A line with `...` → `...` that is not one
# such edit is an error, and so is a guide that declares none.
#
# An edit below a generated story (<!--begin NAMEStory--> ... <!--end NAMEStory-->) in the same
# section is the way to try that experiment for real: the story was made by changing the value
# on the live world, and the edited program's own run must tell it line for line. guide-data,
# built in the copy with the edit, rewrites a copy of the guide, whose runStory must then be
# that story.
#
# The tree this file is in, less build/, out/ and .git, is copied to a scratch directory,
# configured and built once with the quick loop's presets, and its quick loop must pass there
# unedited. Then for each edit in turn (once, if several lines show it): the edit, an
# incremental build of the programs the quick loop runs, ctest --preset dev, the file
# restored. A test that does not come out as listed runs once more alone and that outcome
# counts, as a loaded machine can starve the program past the bounds some tests put on its wall
# time. Each edit's time is printed; the exit status is 1 if any edit does not build or does
# not fail exactly its listed tests.
import json
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from dataclasses import dataclass
from pathlib import Path

TREE = Path(__file__).resolve().parents[1]
SPAN = re.compile(r"`([^`]*)`")
EDIT = re.compile(r"`(src/[^`]+)`: `([^`]+)` → `([^`]+)`")
STORY_BEGIN = re.compile(r"<!--begin (\w+Story)-->$")
ARROW = re.compile(r"` → `")
TEST_NAME = re.compile(r"[A-Za-z0-9_/]+\.[A-Z][A-Za-z0-9_/]*")
NONE = re.compile(r"\bnone\b")
# The lines of a failed build or quick loop shown in a report.
SHOWN_LINES = 40


@dataclass(frozen=True)
class Edit:
    guide: str
    line: int
    path: str
    old: str
    new: str
    listed: frozenset
    # The generated story above the edit in its section that the edited run must tell, if any.
    story: str | None = None

    @property
    def where(self):
        return f"{self.guide}:{self.line}"

    def __str__(self):
        return f"`{self.path}`: `{self.old}` → `{self.new}`"


def declared_edits(text, shown, copy):
    """The edits of the guide's text and what is wrong with their lines, checked against the
    copy's src/."""
    edits, errors = [], []
    story = None
    for number, line in enumerate(text.splitlines(), 1):
        where = f"{shown}:{number}"
        if line.startswith("#"):
            story = None
        elif begin := STORY_BEGIN.match(line):
            story = begin[1]
        if line.lstrip().startswith("|"):
            line = line.replace("\\|", "|")
        arrows = len(ARROW.findall(line))
        if arrows == 0:
            continue
        found = list(EDIT.finditer(line))
        if arrows != 1 or len(found) != 1:
            errors.append(f"{where}: an edit is written `src/FILE`: `OLD` → `NEW`, one a line")
            continue
        match = found[0]
        rest = line[match.end():]
        edit = Edit(shown, number, match[1], match[2], match[3],
                    frozenset(span for span in SPAN.findall(rest) if TEST_NAME.fullmatch(span)),
                    story)
        target = copy / edit.path
        if not target.is_file():
            errors.append(f"{where}: {edit}: there is no {edit.path}")
            continue
        count = target.read_bytes().count(edit.old.encode())
        if count != 1:
            errors.append(f"{where}: {edit}: the old text occurs {count} times in {edit.path}, "
                          "not once")
        elif not edit.listed and not NONE.search(SPAN.sub("", rest)):
            errors.append(f"{where}: {edit} names no failing test; write none if it fails none")
        else:
            edits.append(edit)
    return edits, errors


def run(command, copy, log):
    """Runs the command in the copy, its output into log; whether it succeeded."""
    with log.open("w") as out:
        finished = subprocess.run(command, cwd=copy, stdout=out, stderr=subprocess.STDOUT)
    return finished.returncode == 0


def tail(log):
    return "\n".join(log.read_text(errors="replace").splitlines()[-SHOWN_LINES:])


def ctest(copy, scratch, *options):
    """The tests a run of the quick loop's ctest ran and those of them that failed, or None if
    CTest reported nothing."""
    junit = scratch / "quick-loop.xml"
    junit.unlink(missing_ok=True)
    run(["ctest", "--preset", "dev", "--output-junit", str(junit), *options], copy,
        scratch / "ctest.log")
    if not junit.is_file():
        return None
    ran, failing = set(), set()
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name").split("  # ")[0]
        ran.add(name)
        # CTest reports a test that skipped itself (GoogleTest's SKIPPED line) as not run with the
        # skip's reason, and one it could not start as not run with another.
        skipped = case.find("skipped")
        skipped_itself = skipped is not None and skipped.get("message", "").startswith("SKIP_")
        status = case.get("status")
        if status == "fail" or (status == "notrun" and not skipped_itself):
            failing.add(name)
    return ran, failing


def quick_loop(copy, scratch, listed):
    """The quick loop's tests, those that failed, and those that came out otherwise when run
    again alone; or None if CTest reported nothing. Some tests bound the program's wall time,
    and a program starved by a loaded machine (the quick loop runs 8 tests at a time) can pass
    one that it fails at full speed, or the other way round: so a test that does not come out
    as listed runs once more on its own, and that outcome counts."""
    first = ctest(copy, scratch)
    if first is None:
        return None
    ran, failing = first
    doubtful = (failing ^ listed) & ran
    if not doubtful:
        return ran, failing, set()
    alone = ctest(copy, scratch, "-j", "1", "-R",
                  "^(" + "|".join(re.escape(name) for name in sorted(doubtful)) + ")(  #|$)")
    if alone is None or not doubtful <= alone[0]:
        return None
    now_failing = (failing - doubtful) | (alone[1] & doubtful)
    return ran, now_failing, failing ^ now_failing


def names(tests):
    return ", ".join(sorted(tests))


def judge(edit, ran, failing, guide_name):
    """What is wrong with the edit's list, or None if it is exactly the failing tests."""
    unknown = edit.listed - ran
    passing = edit.listed - failing - unknown
    unlisted = failing - edit.listed
    if not (unknown or passing or unlisted):
        return None
    report = [f"{edit.where}: {edit}"]
    if unknown:
        report.append(f"  listed but not in the quick loop: {names(unknown)}")
    if passing:
        report.append(f"  listed but passing: {names(passing)}")
    if unlisted:
        report.append(f"  failing but not listed: {names(unlisted)}")
    report.append(f"  correct the failing tests on that row of {guide_name}")
    return "\n".join(report)


def quick_loop_programs(copy):
    """The targets of the programs the quick loop's tests run. Building them builds what those
    tests use (the program, the frame probe, one_frame are their dependencies) and leaves out
    what none of them runs: the tools, the desktop, soak and cross-platform suites."""
    listing = subprocess.run(["ctest", "--preset", "dev", "--show-only=json-v1"], cwd=copy,
                             capture_output=True, text=True, check=True)
    commands = (Path(test["command"][0]) for test in json.loads(listing.stdout)["tests"])
    return sorted({command.name for command in commands if command.is_relative_to(copy / "build")})


def block(text, name):
    """The lines of a generated block of the guide's text, or None if it has none of that name."""
    found = re.search(f"<!--begin {name}-->\n(.*?)<!--end {name}-->", text, re.S)
    return found[1] if found else None


def told_story(copy, scratch, guide):
    """The story of the copy's own run, as the copy's guide-data (the dev preset's) writes it
    into a copy of the guide, or None if it wrote none. Its status is not looked at: after an edit
    some facts the guide quotes are gone, which guide-data reports, and it rewrites the rest."""
    rewritten = scratch / "guide.md"
    shutil.copyfile(guide, rewritten)
    figures = scratch / "guide-data"
    figures.mkdir(exist_ok=True)
    run([str(copy / "build" / "dev" / "tools" / "guide-data"), str(figures), str(rewritten)], copy,
        scratch / "guide-data.log")
    return block(rewritten.read_text(encoding="utf-8"), "runStory")


def edited_run(edit, copy, scratch, programs, guide):
    """Makes the edit in the copy, builds, runs the quick loop, tells the run's story if guide
    is given, and restores the file: the tests that ran, those that failed and the story, or what
    went wrong instead; and the time it took."""
    target = copy / edit.path
    original = target.read_bytes()
    log = scratch / "build.log"
    targets = [*programs, "guide-data"] if guide else programs
    started = time.monotonic()
    try:
        target.write_bytes(original.replace(edit.old.encode(), edit.new.encode(), 1))
        if not run(["cmake", "--build", "--preset", "dev", "--target", *targets], copy, log):
            return f"does not build:\n{tail(log)}", f"{time.monotonic() - started:.1f} s"
        built = time.monotonic()
        outcome = quick_loop(copy, scratch, edit.listed)
        times = (f"{time.monotonic() - started:.1f} s (build {built - started:.1f} s, "
                 f"tests {time.monotonic() - built:.1f} s)")
        if outcome is None:
            return f"gave no test results:\n{tail(scratch / 'ctest.log')}", times
        return (*outcome, told_story(copy, scratch, guide) if guide else None), times
    finally:
        target.write_bytes(original)


def story_report(edit, told, text):
    """What is wrong with the edited run's story, or None if it is the one above the edit."""
    story = block(text, edit.story)
    if told == story:
        return None
    return (f"{edit.where}: {edit}: the edited program's run is not the {edit.story} above it; "
            f"the experiment must change on the live world what this edit changes\n"
            f"  the edited run's:\n{told}  {edit.story}:\n{story}")


def check(guide, shown, scratch):
    copy = scratch / "tree"
    shutil.copytree(TREE, copy, symlinks=True,
                    ignore=lambda folder, entries: {"build", "out", ".git"} & set(entries)
                    if Path(folder) == TREE else set())
    text = guide.read_text(encoding="utf-8")
    edits, errors = declared_edits(text, shown, copy)
    if errors:
        print("\n".join(errors))
        return 1
    if not edits:
        print(f"{shown} declares no edit; the format is in {Path(__file__).name}'s header")
        return 1

    log = scratch / "build.log"
    started = time.monotonic()
    if not (run(["cmake", "--preset", "dev"], copy, log) and
            run(["cmake", "--build", "--preset", "dev"], copy, log)):
        print(f"the unedited tree does not build with the dev presets:\n{tail(log)}")
        return 1
    built = time.monotonic()
    outcome = quick_loop(copy, scratch, set())
    if outcome is None or outcome[1]:
        failed = f": {names(outcome[1])}" if outcome else ""
        print(f"the unedited tree's quick loop fails{failed}; the edits are judged against a "
              f"passing one\n{tail(scratch / 'ctest.log')}")
        return 1
    unsteady = f"; {names(outcome[2])} passed when run again alone" if outcome[2] else ""
    print(f"unedited: build {built - started:.1f} s, quick loop {time.monotonic() - built:.1f} s"
          f"{unsteady}", flush=True)

    programs = quick_loop_programs(copy)
    shown_as = {}
    for edit in edits:
        shown_as.setdefault((edit.path, edit.old, edit.new), []).append(edit)
    # Each file's edits run one after the other, and the headers' last: restoring a header
    # rebuilds all that includes it, which the next header's edit mostly rebuilds anyway, and the
    # last restore needs no build.
    wrong = []
    for lines in sorted(shown_as.values(), key=lambda lines: (lines[0].path.endswith(".h"),
                                                               lines[0].path)):
        tells = any(edit.story for edit in lines)
        outcome, times = edited_run(lines[0], copy, scratch, programs, guide if tells else None)
        for edit in lines:
            if isinstance(outcome, str):
                verdict = outcome.splitlines()[0].rstrip(":")
                wrong.append((edit.line, f"{edit.where}: {edit} {outcome}"))
            else:
                ran, failing, unsteady, told = outcome
                verdict = f"fails {names(failing) or 'none'}"
                if unsteady:
                    verdict += f"; {names(unsteady)} came out otherwise when run again alone"
                report = judge(edit, ran, failing, shown)
                if report:
                    verdict += ", not as listed"
                    wrong.append((edit.line, report))
                if edit.story:
                    report = story_report(edit, told, text)
                    verdict += f"; tells {edit.story}" if report is None else \
                        f"; does not tell {edit.story}"
                    if report:
                        wrong.append((edit.line, report))
            print(f"{edit.where}: {edit}: {times}: {verdict}", flush=True)
            times = f"as {lines[0].where}"

    if wrong:
        print("\n" + "\n".join(report for _, report in sorted(wrong)))
    return 1 if wrong else 0


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} GUIDE")
    guide = Path(sys.argv[1]).resolve()
    shown = str(guide.relative_to(TREE)) if guide.is_relative_to(TREE) else sys.argv[1]
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="reviza1-guide-edits-") as scratch:
        status = check(guide, shown, Path(scratch))
    print(f"{time.monotonic() - started:.1f} s in all")
    return status


if __name__ == "__main__":
    sys.exit(main())
