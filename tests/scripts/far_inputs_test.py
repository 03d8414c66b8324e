#!/usr/bin/python3
"""Runs every study of umbrant-cli on drawings with far and huge values: a 10 m building plus one
entity far away (lines at 1e9, 1e12, 1e20 and 1e308 mm, a circle of radius 1e9 mm, a wall 1e9 mm
long) and files holding NaN and inf. Each run either answers (exit 0, with finite values only in
what it writes and prints) or is refused in one line with exit 2 and writes nothing; no run crashes,
hangs or runs away with memory.

Usage: far_inputs_test.py --cli UMBRANT_CLI
"""
import argparse
import json
import math
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

try:
    import ezdxf
except ImportError:
    print("ezdxf is not installed")
    sys.exit(1)

# A run that is still going after this long has hung; one past this resident size ran away with
# memory (the bounded runs stay far below both, sanitizers included).
HANG_SECONDS = 120
RUNAWAY_KB = 3_000_000

NON_FINITE = re.compile(r"(?im)^\s*[-+]?(nan|inf|infinity)\s*$")


def drawing(path, far):
    """A 10 m cube on layer B (a closed polyline 10 m thick), a wall line on layer W and `far` (a
    function adding one entity to model space on layer B, or None)."""
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (10000, 0), (10000, 10000), (0, 10000)], close=True,
                       dxfattribs={"layer": "B", "thickness": 10000})
    # The wall the wall study picks, 4 m north of the cube, in its shadow.
    msp.add_line((0, 14000, 0), (10000, 14000, 0), dxfattribs={"layer": "W"})
    if far:
        far(msp)
    doc.saveas(path)


def line_at(x, length=10000):
    return lambda msp: msp.add_line((x, 20000, 0), (x + length, 20000, 0),
                                    dxfattribs={"layer": "B", "thickness": 10000})


def circle(radius):
    return lambda msp: msp.add_circle((0, 50000 + radius, 0), radius,
                                      dxfattribs={"layer": "B", "thickness": 10000})


def with_text(value):
    """The line at 1e9 with its start x replaced in the file's text by `value` (nan, inf)."""
    def patch(path):
        text = path.read_text(encoding="utf-8")
        text, n = re.subn(r"(?m)^ 10\r?\n1000000000(\.0)?\r?$", " 10\n" + value, text, count=1)
        assert n == 1, "the line's start x was not found"
        path.write_text(text, encoding="utf-8")
    return patch


CASES = [
    # name, far entity, patch of the file text, what is expected: "answer", "refuse" or "either"
    ("line at 1e9 mm", line_at(1e9), None, "answer"),
    ("line 1e9 mm long", line_at(-5e8, 1e9), None, "answer"),
    ("circle of radius 1e9 mm", circle(1e9), None, "answer"),
    ("line at 1e12 mm", line_at(1e12), None, "refuse"),
    ("line at 1e20 mm", line_at(1e20), None, "refuse"),
    ("line at 1e308 mm", line_at(1e308, 0), None, "refuse"),
    ("line 1e12 mm long", line_at(-5e11, 1e12), None, "refuse"),
    ("circle of radius 1e12 mm", circle(1e12), None, "refuse"),
    ("NaN in the file", line_at(1e9), with_text("nan"), "refuse"),
    ("inf in the file", line_at(1e9), with_text("inf"), "refuse"),
]

# The studies, each with the options that make it run on the drawing; -o where the command saves.
COMMANDS = [
    ("hourly", ["--select", "B"], True),
    ("equal-time", ["--select", "B", "--levels", "2,4"], False),
    ("boundary", ["--select", "B"], True),
    ("preview", ["--select", "B"], True),
    ("points", ["--select", "B", "--point", "5000,-20000"], True),
    ("sky", ["--select", "B", "--point", "5000,-20000"], False),
    ("wall", ["--select", "B", "--wall", "5000,14000"], True),
]


# Far values typed on the command line, on the plain cube: each refused by its option.
OPTION_CASES = [
    ("points", ["--select", "B", "--point", "1e12,0"]),
    ("sky", ["--select", "B", "--point", "5000,-1e20"]),
    ("sky", ["--select", "B", "--point", "5000,-20000", "--plane", "1e300"]),
    ("hourly", ["--select", "B", "--at", "1e20,0", "-o", "out.dxf"]),
    ("preview", ["--select", "B", "--at", "0,-1e308", "-o", "out.dxf"]),
    ("hourly", ["--select", "B", "--text-height", "1e300", "-o", "out.dxf"]),
    ("wall", ["--select", "B", "--wall", "1e11,0"]),
]


def run(cli, args, tmp):
    """Runs the tool; returns (exit code or None when it hung, stdout, stderr, seconds, peak
    resident kB of the run)."""
    out_path, err_path = tmp / "stdout.txt", tmp / "stderr.txt"
    start = time.monotonic()
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen([cli] + args, stdout=out, stderr=err)
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > HANG_SECONDS:
                proc.kill()
                os.wait4(proc.pid, 0)
                return None, "", "", HANG_SECONDS, 0
            time.sleep(0.005)
    proc.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    return (proc.returncode, out_path.read_text(encoding="utf-8", errors="replace"),
            err_path.read_text(encoding="utf-8", errors="replace"), seconds, usage.ru_maxrss)


def finite_json(value):
    if isinstance(value, float):
        return math.isfinite(value)
    if isinstance(value, dict):
        return all(finite_json(v) for v in value.values())
    if isinstance(value, list):
        return all(finite_json(v) for v in value)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data")
    args = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for name, far, patch, expect in CASES:
            path = tmp / (re.sub(r"\W+", "_", name) + ".dxf")
            drawing(path, far)
            if patch:
                patch(path)
            for command, options, saves in COMMANDS:
                what = f"{name}, {command}"
                out = tmp / "out.dxf"
                svg = tmp / "out.svg"
                for f in (out, svg):
                    if f.exists():
                        f.unlink()
                call = [command, str(path)] + options + ["--json", "--svg", str(svg)]
                if saves:
                    call += ["-o", str(out)]
                code, stdout, stderr, seconds, kb = run(args.cli, call, tmp)
                if code is None:
                    problems.append(f"{what}: still running after {HANG_SECONDS} s")
                    continue
                print(f"{what}: exit {code}, {seconds:.2f} s, {kb} kB: {stderr.strip()[:150]}")
                if kb > RUNAWAY_KB:
                    problems.append(f"{what}: {kb} kB resident")
                if code == 2:
                    lines = [line for line in stderr.strip().splitlines()
                             if not line.startswith("umbrant-cli: note:")]
                    if expect == "answer":
                        problems.append(f"{what}: refused: {stderr.strip()}")
                    if len(lines) != 1:
                        problems.append(f"{what}: the refusal is {len(lines)} lines: {stderr!r}")
                    if out.exists() or svg.exists():
                        problems.append(f"{what}: refused, yet a file was written")
                    if stdout.strip():
                        problems.append(f"{what}: refused, yet printed {stdout[:100]!r}")
                elif code == 0:
                    if expect == "refuse":
                        problems.append(f"{what}: answered where it must refuse")
                    try:
                        result = json.loads(stdout)
                    except json.JSONDecodeError:
                        problems.append(f"{what}: the output is not JSON: {stdout[:200]!r}")
                        continue
                    if not finite_json(result) or re.search(r"\b(NaN|Infinity)\b", stdout):
                        problems.append(f"{what}: a value in the JSON is not a finite number")
                    if saves:
                        if not out.exists():
                            problems.append(f"{what}: exit 0 without the drawing")
                        else:
                            text = out.read_text(encoding="utf-8", errors="replace")
                            if NON_FINITE.search(text):
                                problems.append(f"{what}: the saved drawing holds a non-finite value")
                            try:
                                ezdxf.readfile(out)
                            except Exception as e:  # noqa: BLE001  (any failure to read is the finding)
                                problems.append(f"{what}: ezdxf cannot read the saved drawing: {e}")
                    if svg.exists() and re.search(r"(?i)\b(nan|inf)\b", svg.read_text(encoding="utf-8")):
                        problems.append(f"{what}: the picture holds a non-finite value")
                else:
                    problems.append(f"{what}: exit {code}: {stderr.strip()[:300]}")
        plain = tmp / "cube.dxf"
        drawing(plain, None)
        for command, options in OPTION_CASES:
            what = f"{command} {' '.join(options)}"
            call = [command, str(plain)] + [str(tmp / o) if o == "out.dxf" else o for o in options]
            code, stdout, stderr, _, _ = run(args.cli, call, tmp)
            print(f"{what}: exit {code}: {stderr.strip()[:150]}")
            if code != 2 or len(stderr.strip().splitlines()) != 1 or "1e10" not in stderr:
                problems.append(f"{what}: exit {code}, {stderr.strip()[:300]!r}")
            if (tmp / "out.dxf").exists():
                problems.append(f"{what}: refused, yet the drawing was written")
    for p in problems:
        print("FAIL " + p)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
