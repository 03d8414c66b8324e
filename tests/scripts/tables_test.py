#!/usr/bin/python3
"""The tables of umbrant-cli: the points and sky tables printed on stdout, and the --csv files of
every command that makes a table, read back with Python's csv module and compared with the figures
of the same run's JSON. Bad --csv targets are refused in one line with nothing written.

Usage: tables_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import csv
import io
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unicodedata

SAMPLE = "examples/sample_site.dxf"
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(cli, root, args, status=0):
    done = subprocess.run([cli] + args, cwd=root, capture_output=True)
    check(done.returncode == status,
          f"{' '.join(args)} exited {done.returncode}, not {status}: {done.stderr.decode()}")
    return done


def width(text):
    """Columns a terminal gives the text: East Asian wide and full-width characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def read_csv(path):
    data = path.read_bytes()
    check(data.endswith(b"\r\n"), f"{path.name}: lines end in CRLF")
    check(not data.startswith(b"\xef\xbb\xbf"), f"{path.name}: UTF-8 without a byte order mark")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    return rows[0], [dict(zip(rows[0], r)) for r in rows[1:]]


def number(text):
    return None if text == "" else float(text)


def shown_rows(stdout):
    """The aligned table: the header, then the lines under its rule."""
    lines = stdout.decode("utf-8").splitlines()
    check(len(lines) >= 2 and set(lines[1]) == {"-"}, f"a rule under the header: {lines[:2]}")
    return lines[0], lines[2:]


def check_points(cli, root, tmp):
    # Names with a comma, a quote and wide characters; a point inside the building shaded all day.
    points = ["--point", '10000,42000,北の角, "A"', "--point", "25000,42000", "--point", "9000,20000,内"]
    base = ["points", SAMPLE, "--select", "BUILDING", "--eval", "60", "--plane", "4"] + points
    rows = json.loads(run(cli, root, base + ["--json"]).stdout)["results"]["rows"]
    out = tmp / "points.csv"
    shown = run(cli, root, base + ["--csv", str(out)]).stdout
    header, lines = shown_rows(shown)
    check(len(lines) == len(rows), f"points: {len(lines)} lines for {len(rows)} points")
    total_end = width(header[:header.index("total") + len("total")])
    for line, row in zip(lines, rows):
        check(line.startswith(row["name"]), f"points: the line starts with the name {row['name']!r}: {line!r}")
        at = line.index(row["total_text"])
        check(width(line[:at + len(row["total_text"])]) == total_end,
              f"points: {row['total_text']} right-aligned under 'total': {line!r}")
        for interval in row["intervals"]:
            check(f"{interval['in_text']}-{interval['out_text']}" in line, f"points: interval in {line!r}")
    columns, csv_rows = read_csv(out)
    check(columns[:6] == ["name", "x", "y", "plane_m", "total_s", "total_text"], f"points CSV header {columns}")
    check(len(csv_rows) == len(rows), "points CSV: a row a point")
    for got, want in zip(csv_rows, rows):
        check(got["name"] == want["name"], f"points CSV name {got['name']!r} != {want['name']!r}")
        check(number(got["x"]) == want["x"] and number(got["y"]) == want["y"], f"points CSV x, y {got}")
        check(number(got["plane_m"]) == 4.0, f"points CSV plane {got}")
        check(number(got["total_s"]) == want["total_s"], f"points CSV total {got['total_s']} != {want['total_s']}")
        check(got["total_text"] == want["total_text"], f"points CSV total text {got}")
        for i in range(3):
            listed = want["intervals"][i] if i < len(want["intervals"]) else {"in_h": None, "out_h": None}
            check(number(got[f"in_{i + 1}_h"]) == listed["in_h"], f"points CSV in_{i + 1}_h {got}")
            check(number(got[f"out_{i + 1}_h"]) == listed["out_h"], f"points CSV out_{i + 1}_h {got}")
    # Inside the building: shaded from 8:00 to 16:00, eight hours. (The table lists the points in
    # its own order, the JSON's.)
    inside = [r for r in csv_rows if r["name"] == "内"]
    check(len(inside) == 1 and number(inside[0]["total_s"]) == 8 * 3600, f"the point inside is shaded all day: {inside}")


def check_sky(cli, root, tmp):
    # Two points that see the building, and one far above it: no figures.
    base = ["sky", SAMPLE, "--select", "BUILDING", "--point", "10000,42000,南", "--point", "25000,42000",
            "--point", "10000,42000,high,200"]
    points = json.loads(run(cli, root, base + ["--json"]).stdout)["results"]["points"]
    out = tmp / "sky.csv"
    shown = run(cli, root, base + ["--csv", str(out)]).stdout
    header, lines = shown_rows(shown)
    check(len(lines) == 3, f"sky: three lines: {lines}")
    for line, p in zip(lines, points):
        cells = line.split()
        figures = cells[-3:]
        for cell, key in zip(figures, ["planned_pct", "conforming_pct", "area_pct"]):
            want = "-" if p[key] is None else f"{p[key]:.3f}"
            check(cell == want, f"sky: {key} shown as {cell}, the JSON gives {p[key]}")
    columns, csv_rows = read_csv(out)
    check(columns == ["name", "x", "y", "plane_m", "planned_pct", "conforming_pct", "area_pct"],
          f"sky CSV header {columns}")
    for got, want in zip(csv_rows, points):
        check(got["name"] == want["name"], f"sky CSV name {got}")
        check(number(got["plane_m"]) == want["plane_m"], f"sky CSV plane {got}")
        for key in ["planned_pct", "conforming_pct", "area_pct"]:
            check(number(got[key]) == want[key], f"sky CSV {key} {got[key]!r} != {want[key]}")
    high = [(p, r) for p, r in zip(points, csv_rows) if r["name"] == "high"]
    check(len(high) == 1 and high[0][0]["planned_pct"] is None and high[0][1]["planned_pct"] == "",
          f"the high point has no figures: {high}")
    check(sum(1 for p in points if p["planned_pct"] is not None) == 2, "the other two have figures")


def check_levels(cli, root, tmp):
    base = ["equal-time", SAMPLE, "--select", "BUILDING", "--eval", "60"]
    levels = json.loads(run(cli, root, base + ["--json"]).stdout)["results"]["levels"]
    out = tmp / "levels.csv"
    run(cli, root, base + ["--csv", str(out)])
    columns, rows = read_csv(out)
    check(columns == ["level_h", "label", "threshold_instants", "lines", "hole_lines", "edge_reached"],
          f"equal-time CSV header {columns}")
    check(len(rows) == len(levels), "equal-time CSV: a row a level")
    for got, want in zip(rows, levels):
        check(number(got["level_h"]) == want["level_h"] and got["label"] == want["label"], f"level {got}")
        check(int(got["threshold_instants"]) == want["threshold"], f"level threshold {got}")
        check(int(got["lines"]) == len(want["contours"]), f"level lines {got}")
        check(int(got["hole_lines"]) == len(want.get("holes", [])), f"level holes {got}")
        check(got["edge_reached"] == str(want["edge_reached"]).lower(), f"level edge {got}")

    base = ["wall", SAMPLE, "--select", "BUILDING", "--wall", "20000,50000", "--eval", "60"]
    levels = json.loads(run(cli, root, base + ["--json"]).stdout)["results"]["levels"]
    out = tmp / "wall.csv"
    run(cli, root, base + ["--csv", str(out)])
    columns, rows = read_csv(out)
    check(columns == ["level_h", "label", "runs", "hole_runs"], f"wall CSV header {columns}")
    check(len(rows) == len(levels) == 8, f"wall CSV: the eight levels, {len(rows)}")
    for got, want in zip(rows, levels):
        check(number(got["level_h"]) == want["level_h"] and int(got["runs"]) == len(want["runs"]), f"wall {got}")

    base = ["sun", "--city", "東京", "--interval", "0.5"]
    rows_json = json.loads(run(cli, root, base + ["--json"]).stdout)["results"]["rows"]
    out = tmp / "sun.csv"
    run(cli, root, base + ["--csv", str(out)])
    _, rows = read_csv(out)
    check(len(rows) == 17, f"sun CSV: 8:00 to 16:00 every half hour, {len(rows)} rows")
    for got, want in zip(rows, rows_json):
        for key in ["time_h", "azimuth_deg", "altitude_deg", "shadow_ratio"]:
            check(number(got[key]) == want[key], f"sun CSV {key} {got}")


def check_refusals(cli, root, tmp):
    drawing = tmp / "site.dxf"
    shutil.copy(root / SAMPLE, drawing)
    (tmp / "folder").mkdir()
    before = drawing.read_bytes()
    base = ["points", str(drawing), "--select", "BUILDING", "--point", "10000,42000"]
    cases = [
        (["--csv", str(drawing)], "is the drawing itself"),
        (["-o", str(tmp / "a.dxf"), "--csv", str(tmp / "a.dxf")], "--csv and -o name the same file"),
        (["--svg", str(tmp / "a.svg"), "--csv", str(tmp / "a.svg")], "--csv and --svg name the same file"),
        (["--csv", str(tmp / "folder")], "is not a regular file"),
        (["--csv", ""], "empty file name"),
    ]
    for extra, said in cases:
        done = run(cli, root, base + extra + ["-o", str(tmp / "out.dxf")] if "-o" not in extra else base + extra,
                   status=2)
        err = done.stderr.decode()
        check(said in err and err.count("\n") == 1, f"{extra}: one line saying {said!r}: {err!r}")
        check(done.stdout == b"", f"{extra}: nothing on stdout")
        left = sorted(p.name for p in tmp.iterdir())
        check(left == ["folder", "site.dxf"], f"{extra}: nothing written, found {left}")
    check(drawing.read_bytes() == before, "the drawing is never touched")
    # Written through a temporary file that does not stay.
    run(cli, root, base + ["--csv", str(tmp / "t.csv")])
    check(sorted(p.name for p in tmp.iterdir()) == ["folder", "site.dxf", "t.csv"], "only the CSV is left")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    root = pathlib.Path(args.data).resolve().parent.parent
    for step in [check_points, check_sky, check_levels, check_refusals]:
        with tempfile.TemporaryDirectory() as tmp:
            step(args.cli, root, pathlib.Path(tmp))
    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(FAILURES)} failures" if FAILURES else "tables and CSV agree with the JSON")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
