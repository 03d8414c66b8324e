#!/usr/bin/python3
"""Runs umbrant-cli hourly with -o on drawings of every DXF version that hold many kinds of records
the program does not model (tests/data/dxf_rich/, and the binary fixtures), and checks with ezdxf that
the output is the input plus the study: the same version, an audit without errors, every record of
the input still there (entities per type in model space, paper space and blocks; tables; objects),
model space holding exactly the input's entities of each type plus those the run added, and handles
above the input's $HANDSEED, which the output raises past every handle.

Usage: passthrough_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import collections
import json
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

# The entity types of the JSON ("AcDb...") as DXF writes them; R12 has no LWPOLYLINE.
DXF_TYPE = {"AcDbLine": "LINE", "AcDbCircle": "CIRCLE", "AcDbArc": "ARC", "AcDbEllipse": "ELLIPSE",
            "AcDbPolyline": "LWPOLYLINE", "AcDb2dPolyline": "POLYLINE", "AcDb3dPolyline": "POLYLINE",
            "AcDbText": "TEXT", "AcDbBlockReference": "INSERT"}


def load(path):
    if path.read_bytes().startswith(b"AutoCAD Binary DXF"):
        doc = ezdxf.readfile(str(path))
        return doc, doc.audit()
    return ezdxf.recover.readfile(str(path))


def types(entities):
    return collections.Counter(e.dxftype() for e in entities)


def others(doc):
    """Every record that is not a model-space entity, by type (vertices and SEQENDs of polylines
    counted with their polyline)."""
    msp = {e.dxf.handle for e in doc.modelspace()}
    counts = collections.Counter()
    for e in doc.entitydb.values():
        if e.is_alive and e.dxf.handle not in msp and e.dxftype() not in ("VERTEX", "SEQEND"):
            counts[e.dxftype()] += 1
    return counts


def max_handle_in_file(path):
    """The highest handle (groups 5 and 105, but the value of $HANDSEED) the ASCII DXF file at path
    holds."""
    lines = path.read_bytes().split(b"\n")
    highest = 0
    previous = b""
    for code, value in zip(lines[0::2], lines[1::2]):
        seed, previous = previous == b"$HANDSEED", value.strip()
        if code.strip() in (b"5", b"105") and not seed:
            try:
                highest = max(highest, int(value.strip(), 16))
            except ValueError:  # group 5 of an R12 DIMSTYLE is a block name
                pass
    return highest


def check(cli, src, layer, out):
    done = subprocess.run([cli, "hourly", str(src), "--select", layer, "--json", "-o", str(out)],
                          capture_output=True)
    if done.returncode != 0:
        return [f"exit {done.returncode}: {done.stderr.decode(errors='replace').strip()}"]
    result = json.loads(done.stdout)
    a, _ = load(src)
    b, audit = ezdxf.recover.readfile(str(out))
    problems = []
    # ezdxf repairs the owners of SEQEND in R12 files, whoever wrote them.
    fixes = [f.message for f in audit.fixes if not f.message.startswith("Deleted SEQEND")]
    if audit.has_errors or fixes:
        problems.append(f"audit: {[e.message for e in audit.errors]} {fixes}")
    if a.dxfversion != b.dxfversion:
        problems.append(f"version {a.dxfversion} became {b.dxfversion}")
    r12 = a.dxfversion == "AC1009"
    added = collections.Counter()
    for e in result["entities"]:
        t = DXF_TYPE[e["type"]]
        added["POLYLINE" if r12 and t == "LWPOLYLINE" else t] += 1
    if not added:
        problems.append("the run added nothing")
    # The handles the run reports are those of the file written.
    for e in result["entities"]:
        written = b.entitydb.get(e["handle"])
        if written is None or written.dxftype() != DXF_TYPE[e["type"]] and not r12:
            problems.append(f"handle {e['handle']} of an added {e['type']} is not in the output")
            break
    want = types(a.modelspace()) + added
    got = types(b.modelspace())
    if got != want:
        problems.append(f"model space {dict(got)} instead of {dict(want)}")
    before, after = others(a), others(b)
    new_layers = {l.dxf.name for l in b.layers} - {l.dxf.name for l in a.layers}
    new_linetypes = {l.dxf.name for l in b.linetypes} - {l.dxf.name for l in a.linetypes}
    expected = before + collections.Counter({"LAYER": len(new_layers), "LTYPE": len(new_linetypes)})
    if after != expected:
        diff = {k: (before.get(k, 0), after.get(k, 0)) for k in set(before) | set(after)
                if after.get(k, 0) != expected.get(k, 0)}
        problems.append(f"other records differ (input, output): {diff}")
    if not r12 or a.header.get("$HANDSEED"):
        seed = int(a.header["$HANDSEED"], 16)
        old = {e.dxf.handle for e in a.entitydb.values()}
        fresh = [int(e.dxf.handle, 16) for e in b.entitydb.values() if e.dxf.handle not in old]
        if not fresh or min(fresh) < seed:
            problems.append("added handles below the input's $HANDSEED")
        if int(b.header["$HANDSEED"], 16) <= max_handle_in_file(out):
            problems.append("$HANDSEED not raised past every handle")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    data = pathlib.Path(args.data)
    sources = [(p, "BUILDING") for p in sorted((data / "dxf_rich").glob("*.dxf"))]
    # Binary input is written back as ASCII DXF of the same version.
    sources += [(p, "建物") for p in sorted((data / "dxf_binary").glob("*.dxf"))]
    if len(sources) < 10:
        print("FAIL: fixtures missing")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for src, layer in sources:
            problems = check(args.cli, src, layer, pathlib.Path(tmp) / (src.parent.name + "_" + src.name))
            failed += bool(problems)
            print(("FAIL " if problems else "ok   ") + src.parent.name + "/" + src.name + ("" if not problems else ": " + "; ".join(problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
