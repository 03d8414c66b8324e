#!/usr/bin/python3
"""Runs umbrant-cli on each binary DXF fixture (tests/data/dxf_binary/) and on its ASCII twin
(tests/data/dxf/): the building acquired from both must cast the same shadows, entity for entity.

Usage: binary_dxf_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import json
import pathlib
import subprocess
import sys


def run(cli, path):
    done = subprocess.run([cli, "hourly", str(path), "--select", "建物", "--json"], capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"{path}: exit {done.returncode}: {done.stderr.decode(errors='replace')}")
    result = json.loads(done.stdout)
    # Everything but the echo of the file name; handles follow the loaded drawing and must agree too.
    result["parameters"].pop("drawing", None)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    data = pathlib.Path(args.data)
    failed = 0
    for name in ("building_r12.dxf", "building_r2000.dxf", "building_r2018.dxf"):
        ascii_run = run(args.cli, data / "dxf" / name)
        binary_run = run(args.cli, data / "dxf_binary" / name)
        outlines = [e for e in ascii_run["entities"] if e["type"] == "AcDbPolyline"]
        if not outlines:
            print(f"FAIL {name}: no shadow drawn from the ASCII file")
            failed += 1
        elif ascii_run != binary_run:
            print(f"FAIL {name}: the binary file gives other results than the ASCII one")
            failed += 1
        else:
            print(f"ok   {name}: {len(outlines)} outlines from either file")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
