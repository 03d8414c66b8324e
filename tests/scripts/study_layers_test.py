#!/usr/bin/python3
"""What the studies draw, read back from the -o file with ezdxf: each study on its own layers, the
placement the JSON reports matching what the file holds, a colour of its own for each equal-time
level, and --replace on an earlier output leaving exactly one set of the study.

Usage: study_layers_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import collections
import json
import pathlib
import re
import subprocess
import sys
import tempfile

import ezdxf

SAMPLE = "examples/sample_site.dxf"
FAILURES = []

# name -> (arguments after the command word and the drawing, the study's layers, its block prefix)
STUDIES = {
    "hourly": (["hourly", "--select", "BUILDING"], {"UMBRANT_JIKOKU"}, None),
    "boundary": (["boundary", "--select", "SITE"], {"UMBRANT_KYOUKAI"}, None),
    "preview": (["preview", "--select", "BUILDING", "--at", "50000,0"], {"UMBRANT_PREVIEW"}, "UMBRANT_"),
    "equal-time": (["equal-time", "--select", "BUILDING", "--eval", "60"], {"UMBRANT_TOUJI"}, None),
    "points": (["points", "--select", "BUILDING", "--marks", "MARKS", "--eval", "60", "--at", "50000,0"],
               {"UMBRANT_TOKUTEI"}, "UMBRANT_"),
    "wall": (["wall", "--select", "BUILDING", "--wall", "20000,50000", "--eval", "60", "--keep-block", "--at",
              "90000,0"], {"UMBRANT_HEKIMEN", "UMBRANT_HWAKU"}, "UMBRANT_"),
    "sky": (["sky", "--select", "BUILDING", "--marks", "MARKS", "--draw", "--tables", "--type", "A"],
            {"UMBRANT_TENKU", "UMBRANT_TMEMORI", "UMBRANT_THATCH", "UMBRANT_TSANSYA", "UMBRANT_TTATEITI"},
            "TENKU_"),
}


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(cli, root, drawing, args, out, extra=()):
    line = [cli, args[0], str(drawing)] + args[1:] + ["--json", "-o", str(out)] + list(extra)
    done = subprocess.run(line, cwd=root, capture_output=True)
    check(done.returncode == 0, f"{' '.join(line)} exited {done.returncode}: {done.stderr.decode()}")
    return json.loads(done.stdout) if done.returncode == 0 else None


def study_set(path, layers, prefix):
    """What of the study the file holds: its model-space entities by kind and layer, its blocks and
    the references to them."""
    doc = ezdxf.readfile(path)
    entities = collections.Counter((e.dxftype(), e.dxf.layer.upper()) for e in doc.modelspace()
                                   if e.dxf.layer.upper() in layers)
    blocks = sorted(b.name for b in doc.blocks if prefix and b.name.upper().startswith(prefix))
    references = sum(1 for e in doc.modelspace().query("INSERT") if prefix and e.dxf.name.upper().startswith(prefix))
    others = collections.Counter((e.dxftype(), e.dxf.layer.upper()) for e in doc.modelspace()
                                 if e.dxf.layer.upper() not in layers and e.dxftype() != "INSERT")
    return entities, blocks, references, others


def check_layers_and_placement(cli, root, tmp):
    for name, (args, layers, prefix) in STUDIES.items():
        out = tmp / f"{name}.dxf"
        j = run(cli, root, root / SAMPLE, args, out)
        if j is None:
            continue
        added = j["entities"]
        on_layers = [e for e in added if e["layer"].upper() in layers]
        # Everything a study adds lies on its layers; a kept block's reference may lie on the current
        # layer, as a placed reference does in the CAD system.
        check(all(e["layer"].upper() in layers or e["type"] == "AcDbBlockReference" for e in added),
              f"{name}: added entities off its layers: {collections.Counter(e['layer'] for e in added)}")
        check(len(on_layers) > 0 or j["results"].get("placed") == "block reference",
              f"{name}: nothing drawn on {layers}")
        check(not any(e["layer"] == "0" and e["type"] != "AcDbBlockReference" for e in added),
              f"{name}: entities on layer 0")
        entities, blocks, references, _ = study_set(out, layers, prefix)
        check(sum(entities.values()) + references == len(added), f"{name}: the file holds what the JSON lists")
        placements = [j["results"]] if "placed" in j["results"] else []
        placements += [p["map"] for p in j["results"].get("points", []) if "map" in p]
        for placed in placements:
            check(placed["placed"] in ("exploded", "block reference", "none"), f"{name}: placed {placed}")
            held = placed["block"] in blocks
            if placed["placed"] == "exploded":
                check(not held and references == 0, f"{name}: exploded, yet the file holds {blocks}")
            if placed["placed"] == "block reference":
                check(held and references == 1, f"{name}: a block reference, the file holds {blocks}, {references}")


def check_level_colours(cli, root, tmp):
    j = run(cli, root, root / SAMPLE, ["equal-time", "--select", "BUILDING", "--eval", "60", "--levels",
                                       "3,5.5", "--north", "60"], tmp / "levels.dxf")
    colours = {}
    for e in j["entities"]:
        if e["type"] == "AcDbText" and re.fullmatch(r"\d\.\dHr", e["text"]):
            colours[e["text"]] = e["color"]
    check(set(colours) == {"3.0Hr", "5.5Hr"}, f"both levels drawn: {colours}")
    check(len(set(colours.values())) == len(colours), f"3.0 h and 5.5 h in colours of their own: {colours}")


def check_replace(cli, root, tmp):
    for name, (args, layers, prefix) in STUDIES.items():
        first, second, replaced = tmp / f"{name}1.dxf", tmp / f"{name}2.dxf", tmp / f"{name}3.dxf"
        run(cli, root, root / SAMPLE, args, first)
        run(cli, root, first, args, second)
        j = run(cli, root, second, args, replaced, ["--replace"])
        if j is None:
            continue
        once, twice, again = (study_set(p, layers, prefix) for p in (first, second, replaced))
        check(twice[0] == once[0] + once[0], f"{name}: the second run adds a second set")
        check(again[0] == once[0] and len(again[1]) == len(once[1]) and again[2] == once[2],
              f"{name}: --replace leaves one set: {again[:3]} against {once[:3]}")
        check(again[3] == once[3], f"{name}: --replace leaves everything else: {again[3] - once[3]}, {once[3] - again[3]}")
        said = [m for m in j["messages"] if m.startswith("--replace: erased ")]
        erased = sum(twice[0].values()) + twice[2]
        check(len(said) == 1 and said[0].startswith(f"--replace: erased {erased} entit"),
              f"{name}: the message counts {erased} erased: {said}")
        if prefix and twice[1]:
            check(f"{len(twice[1])} block definition" in said[0], f"{name}: the blocks counted: {said}")
        audit = ezdxf.readfile(replaced).audit()
        check(not audit.has_errors, f"{name}: ezdxf audit of the replaced output: {audit.errors}")
    # An R12 drawing: the outlines are POLYLINEs with their VERTEX and SEQEND entities, which go
    # with them; a binary drawing is read the same way.
    for source in ["dxf/building_r12.dxf", "dxf_binary/building_r2000.dxf"]:
        args = ["hourly", "--select", "建物,0", "--plane", "0"]
        drawing = root / "tests" / "data" / source
        first, second, replaced = (tmp / f"{n}_{source.replace('/', '_')}" for n in ("one", "two", "three"))
        run(cli, root, drawing, args, first)
        run(cli, root, first, args, second)
        run(cli, root, second, args, replaced, ["--replace"])
        once, again = study_set(first, {"UMBRANT_JIKOKU"}, None), study_set(replaced, {"UMBRANT_JIKOKU"}, None)
        check(sum(once[0].values()) > 0 and again[0] == once[0] and again[3] == once[3],
              f"{source}: one set after --replace: {again[0]} against {once[0]}")
        check(not ezdxf.readfile(replaced).audit().has_errors, f"{source}: ezdxf audit of the replaced output")
    # A study drawn onto the layer of its own input cannot erase what it reads.
    line = [cli, "hourly", SAMPLE, "--select", "BUILDING", "--layer", "building", "--replace", "-o",
            str(tmp / "refused.dxf")]
    done = subprocess.run(line, cwd=root, capture_output=True)
    err = done.stderr.decode()
    check(done.returncode == 2 and "--replace" in err and err.count("\n") == 1, f"refused in one line: {err!r}")
    check(not (tmp / "refused.dxf").exists(), "nothing written when refused")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    root = pathlib.Path(args.data).resolve().parent.parent
    for step in [check_layers_and_placement, check_level_colours, check_replace]:
        with tempfile.TemporaryDirectory() as tmp:
            step(args.cli, root, pathlib.Path(tmp))
    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(FAILURES)} failures" if FAILURES else "each study on its layers, placements as reported, one set after --replace")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
