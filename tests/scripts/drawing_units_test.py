#!/usr/bin/python3
"""Runs umbrant-cli hourly on the same building drawn in several units (tests/data/dxf_units/) and checks
that every run computes the same shadows in millimetres, says how it read the units, and writes the
drawing back in its own unit.

Usage: drawing_units_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import json
import math
import pathlib
import subprocess
import sys
import tempfile

try:
    import ezdxf
    import ezdxf.recover
except ImportError:
    print("ezdxf is not installed")
    sys.exit(1)

REL = 1e-9  # relative tolerance of coordinates after a unit conversion and back
problems = []


def close(a, b, scale):
    return abs(a - b) <= REL * max(scale, 1.0)


def run(cli, path, out, refused=False):
    done = subprocess.run([cli, "hourly", str(path), "--select", "BUILDING", "--json", "-o", str(out)],
                          capture_output=True, text=True)
    if refused:
        return None, done.stderr if done.returncode == 2 and not out.exists() else f"exit {done.returncode}"
    if done.returncode != 0:
        raise RuntimeError(f"{path.name}: exit {done.returncode}: {done.stderr}")
    return json.loads(done.stdout), done.stderr


def outlines(result):
    return [e["vertices"] for e in result["entities"] if e["type"] == "AcDbPolyline"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    sys.dont_write_bytecode = True
    sys.path.insert(0, args.data)
    import make_unit_fixtures  # noqa: E402  (lives beside the fixtures)

    data = pathlib.Path(args.data) / "dxf_units"
    with tempfile.TemporaryDirectory() as tmp:
        reference, _ = run(args.cli, data / "millimetres.dxf", pathlib.Path(tmp) / "ref.dxf")
        want = outlines(reference)
        if len(want) < 9:  # 8:00 to 16:00, at least one outline an hour
            problems.append(f"millimetres: {len(want)} outlines")
        for file, insunits, mm_per_unit in make_unit_fixtures.FIXTURES:
            out = pathlib.Path(tmp) / file
            if insunits == 0:
                # When the file gives no unit, a building drawn in metres stays 1000 times too small:
                # 9 mm high, under the 4 m plane, it casts no shadow, and the run is refused after
                # the warning about the unit.
                _, stderr = run(args.cli, data / file, out, refused=True)
                if "gives no units ($INSUNITS 0)" not in stderr or "16 units across" not in stderr:
                    problems.append(f"{file}: no warning about the missing unit: {stderr!r}")
                if "測定面（4.000 m）より高い建物がありません" not in stderr:
                    problems.append(f"{file}: not refused as standing below the plane: {stderr!r}")
                continue
            result, stderr = run(args.cli, data / file, out)
            # The shadows are computed in millimetres whatever the file's unit.
            got = outlines(result)
            same = len(got) == len(want) and all(
                len(g) == len(w) and all(close(a, b, 1e4) for gv, wv in zip(g, w) for a, b in zip(gv, wv))
                for g, w in zip(got, want))
            if not same:
                problems.append(f"{file}: shadow outlines differ from the millimetre drawing's")
            note = f"($INSUNITS {insunits}): lengths are read ×{mm_per_unit:g} as millimetres"
            if insunits == 4:
                if stderr or result["messages"]:
                    problems.append(f"{file}: unexpected notes {stderr!r}")
            elif note not in stderr or not any(note in m for m in result["messages"]):
                problems.append(f"{file}: no note {note!r}: {stderr!r} {result['messages']}")
            # ... and written back in the file's own unit.
            doc, auditor = ezdxf.recover.readfile(str(out))
            if auditor.has_errors:
                problems.append(f"{file}: ezdxf audit errors")
            if doc.header.get("$INSUNITS") != insunits:
                problems.append(f"{file}: written with $INSUNITS {doc.header.get('$INSUNITS')}")
            u = 1 / mm_per_unit
            polylines = doc.modelspace().query("LWPOLYLINE")
            building = [p for p in polylines if p.dxf.layer == "BUILDING"]
            if len(building) != 1 or not all(
                    close(a, b * u, 1e4 * u) for v, w in zip(building[0].get_points("xy"),
                                                            [(0, 0), (10000, 0), (10000, 8000), (0, 8000)])
                    for a, b in zip(v, w)) or not close(building[0].dxf.thickness, 9000 * u, 1e4 * u):
                problems.append(f"{file}: the building is not written back as it was")
            circles = doc.modelspace().query("CIRCLE")
            if len(circles) != 1 or not close(circles[0].dxf.radius, 2000 * u, 1e4 * u):
                problems.append(f"{file}: the tower is not written back as it was")
            shadows = [p for p in polylines if p.dxf.layer != "BUILDING"]
            written = [[list(v) for v in p.get_points("xy")] for p in shadows]
            if len(written) != len(want) or not all(
                    close(a, b * u, 1e5 * u) for g, w in zip(written, want) for gv, wv in zip(g, w)
                    for a, b in zip(gv, wv[:2])):
                problems.append(f"{file}: the shadows are not written in the drawing's unit")
            labels = [t for t in doc.modelspace().query("TEXT") if t.dxf.layer != "BUILDING"]
            if not labels or not all(close(t.dxf.height, 300 * u, 300 * u) for t in labels):
                problems.append(f"{file}: time labels are not 300 mm high in the drawing's unit")
    for p in problems:
        print("FAIL", p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
