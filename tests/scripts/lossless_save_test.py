#!/usr/bin/python3
"""Saves each drawing of tests/data/dxf_lossless/ with umbrant-cli hourly -o and checks, with ezdxf
reading the input and the output, that nothing of the input is lost: its version, code page and
units ($ACADVER, $DWGCODEPAGE, $INSUNITS as the files hold them), every table entry, every handle,
every block and layout with the entities of each type it holds, and model space holding the input's
entities plus exactly those the run reports as added. A drawing that cannot be written so must be
refused: exit status 2, one line on stderr naming the reason, and no file written.

Usage: lossless_save_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import io
import collections
import json
import pathlib
import subprocess
import sys
import tempfile

try:
    import ezdxf
    import ezdxf.recover
    from ezdxf.lldxf.tagger import ascii_tags_loader, binary_tags_loader
except ImportError:
    print("ezdxf is not installed")
    sys.exit(1)

# file, layer of the building, and what -o does: None when it writes the drawing whole, else a
# phrase of the refusal's reason.
CASES = [
    ("r13_binary.dxf", "BUILDING", None),
    ("r14_binary.dxf", "BUILDING", None),
    ("r13_dos932.dxf", "建物", None),
    ("duplicate_handles.dxf", "BUILDING", None),
    ("needs_recovery.dxf", "BUILDING", None),
    ("r2018_layouts.dxf", "BUILDING", None),
    ("r12_after_eof.dxf", "BUILDING", None),
    ("ac1006_faces.dxf", "BUILDING", None),
    ("entities_only_after_eof.dxf", "BUILDING", None),
    ("ac1004_refused.dxf", "BUILDING", "its DXF version AC1004 is older than R10"),
]

# The entity types of the JSON as DXF writes them; files before R14 have no LWPOLYLINE.
DXF_TYPE = {"AcDbLine": "LINE", "AcDbCircle": "CIRCLE", "AcDbArc": "ARC", "AcDbEllipse": "ELLIPSE",
            "AcDbPolyline": "LWPOLYLINE", "AcDb2dPolyline": "POLYLINE", "AcDb3dPolyline": "POLYLINE",
            "AcDbText": "TEXT", "AcDbBlockReference": "INSERT"}


def raw_tags(path):
    """The file's groups as (code, value) up to EOF, read by ezdxf's own tag loaders."""
    data = path.read_bytes()
    if data.startswith(b"AutoCAD Binary DXF"):
        tags = binary_tags_loader(data, errors="ignore")
    else:
        tags = ascii_tags_loader(io.StringIO(data.decode("latin-1")), skip_comments=True)
    out = []
    for tag in tags:
        value = tag.value.decode("latin-1") if isinstance(tag.value, bytes) else str(tag.value)
        out.append((tag.code, value.strip()))
        if tag.code == 0 and value.strip() == "EOF":
            break
    return out


def raw_facts(path):
    """Header values, table entries (table, name) and handles of the file's groups."""
    header, entries, handles = {}, collections.Counter(), set()
    section = variable = table = None
    record = False
    tags = raw_tags(path)
    for i, (code, value) in enumerate(tags):
        if code == 0:
            record = False
            if value == "SECTION":
                section = tags[i + 1][1] if i + 1 < len(tags) else None
            elif value == "ENDSEC":
                section = None
            elif section == "TABLES" and value == "TABLE":
                table = tags[i + 1][1] if i + 1 < len(tags) else None
            elif section == "TABLES" and value == "ENDTAB":
                table = None
            elif section == "TABLES" and table:
                record = True
            continue
        if section == "HEADER":
            if code == 9:
                variable = value
            elif variable in ("$ACADVER", "$DWGCODEPAGE", "$INSUNITS", "$HANDSEED"):
                header[variable] = value
        elif record and code == 2:
            entries[(table, value.upper())] += 1
            record = False
        if section != "HEADER" and code in (5, 105):
            handles.add(value.upper())
    return header, entries, handles


def load(path):
    """The drawing and ezdxf's audit of it; a file ezdxf's strict reader refuses is recovered."""
    try:
        doc = ezdxf.readfile(str(path))
        return doc, doc.audit()
    except ezdxf.DXFStructureError:
        return ezdxf.recover.readfile(str(path))


def types(entities):
    return collections.Counter(e.dxftype() for e in entities)


def contents(doc):
    """Entity types per layout (by name) and per block definition that is no layout's."""
    layouts = {f"layout {layout.name}": types(layout) for layout in doc.layouts}
    spaces = {layout.block_record_handle for layout in doc.layouts}
    blocks = {f"block {b.name}": types(b) for b in doc.blocks if b.block_record_handle not in spaces}
    return {**layouts, **blocks}


def added_by(result, lwpolyline):
    added = collections.Counter()
    for e in result["entities"]:
        kind = DXF_TYPE[e["type"]]
        added["POLYLINE" if kind == "LWPOLYLINE" and not lwpolyline else kind] += 1
    return added


def check_written(src, out, result):
    problems = []
    header_in, entries_in, handles_in = raw_facts(src)
    header_out, entries_out, handles_out = raw_facts(out)
    for variable, value in header_in.items():
        if variable != "$HANDSEED" and header_out.get(variable) != value:
            problems.append(f"{variable} {value} written as {header_out.get(variable)}")
    # From R13 on every file has handles, and $HANDSEED must lie above them all.
    if "$HANDSEED" in header_in or header_in.get("$ACADVER", "") >= "AC1012":
        highest = max((int(h, 16) for h in handles_out if h and all(c in "0123456789ABCDEF" for c in h)),
                      default=0)
        if int(header_out.get("$HANDSEED", "0"), 16) <= highest:
            problems.append(f"$HANDSEED {header_out.get('$HANDSEED')} not above every handle ({highest:X})")
    lost = entries_in - entries_out
    if lost:
        problems.append(f"table entries lost: {sorted(lost)}")
    if handles_in - handles_out:
        problems.append(f"{len(handles_in - handles_out)} handles lost")
    fresh = {e["handle"].upper() for e in result["entities"]}
    if handles_in and (fresh & handles_in or not fresh <= handles_out):
        problems.append("the added entities' handles are not new ones of the output")
    (a, audit_in), (b, audit_out) = load(src), load(out)
    if len(audit_out.errors) > len(audit_in.errors):
        problems.append(f"audit: {[e.message for e in audit_out.errors]}")
    before, after = contents(a), contents(b)
    added = added_by(result, header_in.get("$ACADVER", "") >= "AC1014")
    if not added:
        problems.append("the run added nothing")
    before["layout Model"] = before.get("layout Model", collections.Counter()) + added
    for place, counts in before.items():
        got = after.get(place)
        if got is None:
            problems.append(f"{place} lost")
        elif place == "layout Model" and got != counts:
            problems.append(f"model space {dict(got)} instead of {dict(counts)}")
        elif counts - got:
            problems.append(f"{place} lost {dict(counts - got)}")
    return problems


def check(cli, src, layer, refusal, tmp):
    out = tmp / ("out_" + src.name)
    done = subprocess.run([cli, "hourly", str(src), "--select", layer, "--json", "-o", str(out)],
                          capture_output=True)
    err = done.stderr.decode(errors="replace")
    if refusal is not None:
        problems = []
        if done.returncode != 2:
            problems.append(f"exit {done.returncode} instead of 2 (refused)")
        errors = [line for line in err.splitlines() if "note:" not in line]
        if len(errors) != 1 or refusal not in errors[0]:
            problems.append(f"no one-line refusal naming '{refusal}': {err.strip()!r}")
        if out.exists() or pathlib.Path(str(out) + ".tmp").exists():
            problems.append("a file was written")
        return problems
    if done.returncode != 0:
        return [f"exit {done.returncode}: {err.strip()}"]
    problems = [f"warned: {line}" for line in err.splitlines() if "warning" in line]
    return problems + check_written(src, out, json.loads(done.stdout))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    data = pathlib.Path(args.data) / "dxf_lossless"
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, layer, refusal in CASES:
            if not (data / name).exists():
                problems = ["fixture missing"]
            else:
                problems = check(args.cli, data / name, layer, refusal, pathlib.Path(tmp))
            failed += bool(problems)
            print(("FAIL " if problems else "ok   ") + name + ("" if not problems else ": " + "; ".join(problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
