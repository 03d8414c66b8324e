#!/usr/bin/python3
"""A site plan drawn without heights (closed outlines with no thickness): every study refuses it,
saying how --height stands it up; with --height the studies give what the same plan drawn with that
thickness gives, and its picture says so; a drawing that has heights of its own is not stood up
again.

Usage: plan_heights_test.py --cli UMBRANT_CLI
"""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

try:
    import ezdxf
except ImportError:
    print("ezdxf is not installed")
    sys.exit(1)

problems = []


def plan(path, thickness):
    """An L of two blocks and a round tower, on layer B, 10 m thick or flat."""
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    attribs = {"layer": "B", "thickness": thickness}
    msp.add_lwpolyline([(0, 0), (30000, 0), (30000, 8000), (0, 8000)], close=True, dxfattribs=attribs)
    msp.add_lwpolyline([(0, 8000), (8000, 8000), (8000, 25000), (0, 25000)], close=True, dxfattribs=attribs)
    msp.add_circle((24000, 18000), 4000, dxfattribs=attribs)
    doc.saveas(path)


def run(cli, args):
    done = subprocess.run([cli] + args, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


# Each study with what it reports, compared between the flat plan stood up and the thick one.
STUDIES = [
    ("hourly", [], lambda r: [e["vertices"] for e in r["entities"] if e["type"] == "AcDbPolyline"]),
    ("equal-time", ["--eval", "60", "--levels", "2,4"], lambda r: r["results"]),
    ("points", ["--point", "15000,20000", "--point", "40000,12000"], lambda r: r["results"]),
    ("sky", ["--point", "15000,-6000"], lambda r: r["results"]),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        flat, thick = pathlib.Path(tmp) / "flat.dxf", pathlib.Path(tmp) / "thick.dxf"
        plan(flat, 0)
        plan(thick, 10000)
        for study, options, figures in STUDIES:
            base = [study]
            code, out, err = run(args.cli, base + [str(flat), "--select", "B"] + options)
            if code != 2 or "--height" not in err or len(err.strip().splitlines()) != 1:
                problems.append(f"{study}: the flat plan gives exit {code}: {err.strip()}")
            svg = pathlib.Path(tmp) / "stood.svg"
            code, out, err = run(args.cli, base + [str(flat), "--select", "B", "--height", "10", "--json",
                                                   "--svg", str(svg)] + options)
            code2, out2, err2 = run(args.cli, base + [str(thick), "--select", "B", "--json",
                                                      "--svg", str(pathlib.Path(tmp) / "drawn.svg")] + options)
            if code != 0 or code2 != 0:
                problems.append(f"{study}: exit {code} / {code2}: {err.strip()} {err2.strip()}")
                continue
            stood, drawn = json.loads(out), json.loads(out2)
            if stood["parameters"].get("height_m") != 10.0:
                problems.append(f"{study}: height_m is {stood['parameters'].get('height_m')}")
            # The picture tells its reader that the heights were not drawn but given.
            if ">a plan stood up as walls 10 m high<" not in svg.read_text(encoding="utf-8"):
                problems.append(f"{study}: the picture does not say the plan was stood up")
            if figures(stood) != figures(drawn):
                problems.append(f"{study}: the plan stood up 10 m differs from the plan drawn 10 m thick")
            code, out, err = run(args.cli, base + [str(thick), "--select", "B", "--height", "10"] + options)
            if code != 2 or "heights of its own" not in err:
                problems.append(f"{study}: --height on a drawing with heights: exit {code}: {err.strip()}")
    for p in problems:
        print("FAIL", p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
