#!/usr/bin/python3
"""Checks that every source under src/ includes only what its folder may include (the table in
docs/architecture.md): dependencies point one way, the pure computations never reach the CAD host,
and the core includes nothing but the standard library and itself.

Usage: include_rules_test.py --data TESTS_DATA_DIR   (other arguments are accepted and ignored)
"""
import argparse
import pathlib
import re
import sys

PURE = {"base", "geometry", "dxf", "outline", "outline/detail", "solar"}
STUDIES = {"hourly", "boundary", "preview", "equaltime", "points", "wall", "sky"}
# Studies built on another study's computation.
STUDY_BASES = {"wall": {"equaltime"}, "sky": {"points"}}

# Folder -> the project folders its files may include. Study folders are split below into their
# pure computation and their command (files named *_command.*).
ALLOWED = {
    "base": {"base"},
    "geometry": {"base", "geometry"},
    "dxf": {"base", "geometry", "dxf"},
    # The outline library; its indexes and engine (outline/detail) are its own business.
    "outline": {"base", "geometry", "outline", "outline/detail"},
    "outline/detail": {"base", "geometry", "outline", "outline/detail"},
    "solar": {"base", "geometry", "outline", "solar"},
    "study": {"base", "geometry", "outline", "solar"},  # plus the study's own folder
    "study_command": {"base", "geometry", "outline", "solar", "cad"},  # plus the study's own folder
    "cad": {"base", "geometry", "dxf", "solar", "cad"},
    "cad/memory": {"base", "geometry", "dxf", "solar", "cad", "cad/memory"},
    # What the window and the tool show and edit: it hands the computations their values and takes
    # their results; nothing but the window and the tool includes it.
    "model": {"base", "geometry", "solar", "model"},
    "cli": None,  # the command-line tool may include anything of the project
}
# System headers that only hosts, the window or the tool may use.
FOREIGN = re.compile(r"#include\s*<(Q[A-Za-z]*|qt|windows\.h|oleauto\.h|CLI/|nlohmann/)")
PROJECT = re.compile(r'#include\s*"([^"]+)"')


def is_command_header(include):
    return pathlib.PurePosixPath(include).stem.endswith("_command")


def kind_of(rel):
    folder = str(rel.parent)
    if folder in STUDIES:
        return ("study_command" if rel.stem.endswith("_command") else "study"), folder
    return folder, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--build-dir")
    args = parser.parse_args()
    src = pathlib.Path(args.data).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        kind, own = kind_of(rel)
        if kind not in ALLOWED:
            problems.append(f"{rel}: folder {rel.parent} has no include rule")
            continue
        allowed = ALLOWED[kind]
        text = path.read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            if kind != "cli" and FOREIGN.search(line):
                problems.append(f"{rel}:{number}: {line.strip()} (not in the core)")
            m = PROJECT.search(line)
            if not m or allowed is None:
                continue
            target = pathlib.PurePosixPath(m.group(1)).parent.as_posix()
            if target in allowed or target == own or target in STUDY_BASES.get(own, set()):
                continue
            # The model takes the studies' computations, never their commands.
            if kind == "model" and target in STUDIES and not is_command_header(m.group(1)):
                continue
            problems.append(f"{rel}:{number}: {line.strip()} ({kind} may not include {target}/)")
    for p in problems:
        print("FAIL " + p)
    print(f"{len(problems)} include rule violations")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
