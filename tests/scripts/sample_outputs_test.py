#!/usr/bin/python3
"""Runs the drawing commands on the bundled sample drawing and compares their JSON and DXF output,
byte for byte, with the outputs kept in tests/data/sample_outputs/.

Those files record what the commands write today; any change to them must be a deliberate change
of behaviour. After such a change, regenerate them with --update and review the difference.

Usage: sample_outputs_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR [--update]
"""
import argparse
import difflib
import pathlib
import subprocess
import sys
import tempfile

# name -> arguments after the command word and the drawing. The drawing is passed relative to the
# repository root because the JSON echoes it.
RUNS = {
    "hourly": ["hourly", "--select", "BUILDING"],
    "hourly_options": ["hourly", "--select", "BUILDING", "--season", "equinox", "--north", "80",
                       "--with-azimuth", "--plane", "6.5", "--interval", "0.5", "--lat", "35:30:15"],
    "hourly_summer_city": ["hourly", "--select", "BUILDING", "--season", "summer", "--city", "北海道",
                           "--start", "9", "--end", "15", "--text-height", "450", "--layer", "影"],
    "boundary": ["boundary", "--select", "SITE"],
    "preview": ["preview", "--select", "BUILDING"],
    "preview_ground": ["preview", "--select", "BUILDING", "--ground", "--turn", "30", "--tilt", "20",
                       "--at", "50000,0"],
    "equal_time": ["equal-time", "--select", "BUILDING", "--eval", "60"],
    "equal_time_levels": ["equal-time", "--select", "BUILDING", "--eval", "30", "--levels", "2,5,7.5",
                          "--smooth", "8", "--north", "75", "--plane", "1.5"],
    "points_marks": ["points", "--select", "BUILDING", "--marks", "MARKS", "--eval", "60", "--plane", "4"],
    "sky_batch": ["sky", "--select", "BUILDING", "--marks", "MARKS", "--draw", "--method", "conforming"],
    "sky_tables": ["sky", "--select", "BUILDING", "--marks", "MARKS", "--draw", "--tables", "--type", "A",
                   "--north", "120", "--plane", "1.5"],
}
SAMPLE = "examples/sample_site.dxf"
# name -> arguments of runs that read no drawing and write only JSON.
TABLE_RUNS = {
    "sun": ["sun"],
    "sun_options": ["sun", "--lat", "26:12", "--season", "summer", "--start", "8.5", "--end", "15.5",
                    "--interval", "0.25"],
}


def run(cli, root, args, out_dxf):
    command = [cli, args[0], SAMPLE] + args[1:] + ["--json", "-o", str(out_dxf)]
    done = subprocess.run(command, cwd=root, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited {done.returncode}: {done.stderr.decode()}")
    return done.stdout, out_dxf.read_bytes()


def run_table(cli, root, args):
    command = [cli] + args + ["--json"]
    done = subprocess.run(command, cwd=root, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited {done.returncode}: {done.stderr.decode()}")
    return done.stdout


def first_difference(want, got):
    a = want.decode("utf-8", "replace").splitlines()
    b = got.decode("utf-8", "replace").splitlines()
    diff = list(difflib.unified_diff(a, b, "kept", "now", n=1, lineterm=""))
    return "\n".join(line[:200] for line in diff[:12])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    data = pathlib.Path(args.data).resolve()
    root = data.parent.parent
    kept = data / "sample_outputs"
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        outputs = []
        for name, run_args in RUNS.items():
            json_now, dxf_now = run(args.cli, root, run_args, pathlib.Path(tmp) / f"{name}.dxf")
            outputs += [(name + ".json", json_now), (name + ".dxf", dxf_now)]
        for name, run_args in TABLE_RUNS.items():
            outputs.append((name + ".json", run_table(args.cli, root, run_args)))
    for file_name, now in outputs:
        path = kept / file_name
        if args.update:
            kept.mkdir(exist_ok=True)
            path.write_bytes(now)
            continue
        want = path.read_bytes()
        if want == now:
            print(f"ok   {file_name}")
        else:
            failed += 1
            print(f"FAIL {file_name} differs\n{first_difference(want, now)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
