#!/usr/bin/python3
"""Runs every command of umbrant-cli on the bundled sample drawing with --json and checks the keys
it prints against docs/json.md: every key printed is documented there, with its unit, and every
documented key is printed by some run (a key documented as "only when ..." may be missing).

A key is named by its path: `results.rows[].total_s` is the key total_s of each element of the
array rows in the object results.

Usage: json_keys_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile

SAMPLE = "examples/sample_site.dxf"
# command -> runs (the arguments after the command word and the drawing). Between them they give
# every key a command can print on the sample: a listed city, the sun below the horizon, blocks
# exploded and kept, maps with and without their tables.
RUNS = {
    "hourly": [["--select", "BUILDING"],
               ["--select", "BUILDING", "--city", "北海道", "--with-azimuth"],
               ["--select", "BUILDING", "--lat", "62"]],
    "boundary": [["--select", "SITE"]],
    "preview": [["--select", "BUILDING", "--ground", "--at", "50000,0"]],
    "equal-time": [["--select", "BUILDING", "--eval", "60"]],
    "points": [["--select", "BUILDING", "--marks", "MARKS", "--eval", "60"],
               ["--select", "BUILDING", "--point", "9000,20000,inside", "--point", "10000,42000", "--fine"]],
    "wall": [["--select", "BUILDING", "--wall", "20000,50000", "--eval", "60"],
             ["--select", "BUILDING", "--wall", "20000,50000", "--eval", "60", "--keep-block", "--at",
              "90000,0"]],
    "sky": [["--select", "BUILDING", "--marks", "MARKS", "--draw", "--method", "conforming"],
            ["--select", "BUILDING", "--marks", "MARKS", "--draw", "--tables", "--type", "A"],
            ["--select", "BUILDING", "--point", "10000,42000,far,200", "--point", "25000,42000"]],
}
# Runs that read no drawing.
TABLE_RUNS = {"sun": [[], ["--city", "沖縄", "--season", "summer", "--interval", "0.5"]]}

ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|([^|]*)\|(.*)\|\s*$")


def key_paths(value, prefix=""):
    """The paths of every key in the value."""
    paths = set()
    if isinstance(value, dict):
        for key, inner in value.items():
            path = f"{prefix}.{key}" if prefix else key
            paths.add(path)
            paths |= key_paths(inner, path)
    elif isinstance(value, list):
        for inner in value:
            paths |= key_paths(inner, prefix + "[]")
    return paths


def documented(doc_text):
    """Section name -> {path: (unit, meaning)}; the section is the `command` of its heading,
    "every" for keys of every command and "entities" for the added entities."""
    sections = {}
    section = None
    for line in doc_text.splitlines():
        heading = re.match(r"^##\s+(.*)$", line)
        if heading:
            title = heading.group(1)
            name = re.search(r"`([^`]+)`", title)
            section = ("every" if title.lower().startswith("every command") else
                       "entities" if title.lower().startswith("entities") else
                       name.group(1) if name else None)
            if section:
                sections.setdefault(section, {})
            continue
        row = ROW.match(line)
        if row and section:
            sections[section][row.group(1)] = (row.group(2).strip(), row.group(3).strip())
    return sections


def run(cli, root, command, args, out_dir):
    if command in TABLE_RUNS:
        line = [cli, command] + args + ["--json"]
    else:
        line = [cli, command, SAMPLE] + args + ["--json", "-o", str(out_dir / "out.dxf")]
    done = subprocess.run(line, cwd=root, capture_output=True)
    if done.returncode not in (0, 1):
        raise RuntimeError(f"{' '.join(line)} exited {done.returncode}: {done.stderr.decode()}")
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    root = pathlib.Path(args.data).resolve().parent.parent
    sections = documented((root / "docs" / "json.md").read_text(encoding="utf-8"))
    problems = []
    for needed in ["every", "entities"]:
        if needed not in sections:
            problems.append(f"docs/json.md has no section for {needed}")
    every = sections.get("every", {})
    entity_docs = sections.get("entities", {})
    seen_common = set()
    with tempfile.TemporaryDirectory() as tmp:
        for command, runs in {**RUNS, **TABLE_RUNS}.items():
            docs = sections.get(command)
            if docs is None:
                problems.append(f"docs/json.md has no section for `{command}`")
                continue
            allowed = set(every) | set(entity_docs) | set(docs)
            printed = set()
            for run_args in runs:
                printed |= key_paths(run(args.cli, root, command, run_args, pathlib.Path(tmp)))
            for path in sorted(printed - allowed):
                problems.append(f"{command}: {path} is printed but not documented")
            for path, (unit, meaning) in sorted(docs.items()):
                if not unit:
                    problems.append(f"{command}: {path} is documented without a unit (write - for none)")
                if path not in printed and "only when" not in meaning:
                    problems.append(f"{command}: {path} is documented but never printed")
            seen_common |= printed & (set(every) | set(entity_docs))
    for path, (unit, meaning) in sorted({**every, **entity_docs}.items()):
        if not unit:
            problems.append(f"{path} is documented without a unit (write - for none)")
        if path not in seen_common and "only when" not in meaning:
            problems.append(f"{path} is documented but never printed")
    for p in problems:
        print(p)
    print(f"{len(problems)} problems" if problems else "every key printed is documented, and every documented key printed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
