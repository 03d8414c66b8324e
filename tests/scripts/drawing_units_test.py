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


UNIT_NAMES = {4: "millimetres", 6: "metres", 5: "centimetres", 1: "inches", 2: "feet"}


def study(cli, path, args):
    done = subprocess.run([cli] + args[:1] + [str(path), "--select", "BUILDING", "--json"] + args[1:],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{path.name} {args}: exit {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def typed_coordinates(cli, data):
    """Points and text heights typed in the drawing's own unit: every unit gives the figures of the
    millimetre drawing, and the JSON gives them back in that unit."""
    import make_unit_fixtures  # noqa: E402
    mm = data / "millimetres.dxf"
    # South-west of the building in front of its long side, and north of it in its shadow.
    sky_mm = study(cli, mm, ["sky", "--point", "5000,-6000"])["results"]["points"][0]
    points_mm = study(cli, mm, ["points", "--point", "5000,12000"])["results"]["rows"][0]
    if not (0 < sky_mm["planned_pct"] < 100) or points_mm["total_s"] <= 0:
        problems.append(f"millimetres: the reference figures are empty: {sky_mm} {points_mm}")
    for file, insunits, k in make_unit_fixtures.FIXTURES:
        if insunits in (0, 4):
            continue
        path = data / file

        def at(x, y):
            return f"{x / k:.12g},{y / k:.12g}"
        sky = study(cli, path, ["sky", "--point", at(5000, -6000)])["results"]["points"][0]
        for key in ("planned_pct", "conforming_pct", "area_pct"):
            if abs(sky[key] - sky_mm[key]) > 1e-6:
                problems.append(f"{file}: sky {key} {sky[key]} where the millimetre drawing gives {sky_mm[key]}")
        if not (math.isclose(sky["x"] * k, sky_mm["x"]) and math.isclose(sky["y"] * k, sky_mm["y"])):
            problems.append(f"{file}: the sky point is given back at {sky['x']}, {sky['y']}")
        row = study(cli, path, ["points", "--point", at(5000, 12000)])["results"]["rows"][0]
        if row["total_s"] != points_mm["total_s"] or not math.isclose(row["x"] * k, 5000):
            problems.append(f"{file}: points gives {row['total_s']} s at x {row['x']}")
        echoed = study(cli, path, ["hourly"])["parameters"]["text_height"]
        if not math.isclose(echoed * k, 300):
            problems.append(f"{file}: the default text height is echoed as {echoed}, not 300 mm")
        labels = [e for e in study(cli, path, ["hourly", "--text-height", f"{450 / k:.12g}"])["entities"]
                  if e["type"] == "AcDbText"]
        if not labels or not all(math.isclose(t["height"] * k, 450, rel_tol=1e-9) for t in labels):
            problems.append(f"{file}: labels of --text-height {450 / k:.12g} are not 450 mm high")


def wrong_header(cli, data, tmp, want):
    """A drawing in millimetres whose header says metres (as scripts write by default): the loader
    says it is implausibly large, and --units mm reads it as the millimetre drawing."""
    doc = ezdxf.readfile(data / "millimetres.dxf")
    doc.header["$INSUNITS"] = 6
    path = tmp / "says_metres.dxf"
    doc.saveas(path)
    done = subprocess.run([cli, "hourly", str(path), "--select", "BUILDING", "--json"],
                          capture_output=True, text=True)
    if "km across in metres" not in done.stderr or "--units" not in done.stderr:
        problems.append(f"says_metres.dxf: no note that metres are implausible: {done.stderr!r}")
    done = subprocess.run([cli, "hourly", str(path), "--select", "BUILDING", "--json", "--units", "mm"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        problems.append(f"says_metres.dxf --units mm: exit {done.returncode}: {done.stderr}")
        return
    result = json.loads(done.stdout)
    if result["drawing_units"] != "millimetres" or outlines(result) != want:
        problems.append("says_metres.dxf --units mm: not read as the millimetre drawing")
    if "taken as millimetres as asked" not in done.stderr:
        problems.append(f"says_metres.dxf --units mm: no note of the override: {done.stderr!r}")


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
            if result.get("drawing_units") != UNIT_NAMES[insunits]:
                problems.append(f"{file}: drawing_units is {result.get('drawing_units')!r}")
            # The shadows are computed in millimetres whatever the file's unit, and the JSON gives
            # them in the drawing's unit.
            got = [[[v[0] * mm_per_unit, v[1] * mm_per_unit] + v[2:] for v in o] for o in outlines(result)]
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
        typed_coordinates(args.cli, data)
        wrong_header(args.cli, data, pathlib.Path(tmp), want)
    for p in problems:
        print("FAIL", p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
