#!/usr/bin/python3
"""Checks a DXF file written by the built-in drawing host against what the test put into it.

Usage: check_roundtrip.py FILE EXPECTED.json

The file must open in ezdxf and pass its audit without errors or fixes. The JSON names the DXF
version, the layers, the loaded linetypes, the model-space entities in order and the block
definitions with their entities; every property given there must match what ezdxf reads (numbers
within 1e-9). Exit code 0: all matched; 1: a difference (printed); 3: ezdxf is not installed.
"""

import json
import math
import sys

try:
    import ezdxf
except ImportError:  # the C++ test skips when ezdxf is missing
    sys.exit(3)

TOLERANCE = 1e-9  # absolute and relative tolerance of number comparisons

problems = []


def vec(v):
    return [float(c) for c in v]


def describe(e):
    """The properties of an entity as the JSON names them."""
    t = e.dxftype()
    d = {
        "type": t,
        "layer": e.dxf.layer,
        "color": e.dxf.color,
        "linetype": e.dxf.linetype.upper(),
    }
    if t == "LINE":
        d.update(start=vec(e.dxf.start), end=vec(e.dxf.end), thickness=e.dxf.thickness,
                 extrusion=vec(e.dxf.extrusion))
    elif t in ("CIRCLE", "ARC"):
        d.update(center=vec(e.dxf.center), radius=e.dxf.radius, thickness=e.dxf.thickness,
                 extrusion=vec(e.dxf.extrusion))
        if t == "ARC":
            d.update(start_angle=e.dxf.start_angle, end_angle=e.dxf.end_angle)
    elif t == "ELLIPSE":
        d.update(center=vec(e.dxf.center), major_axis=vec(e.dxf.major_axis), ratio=e.dxf.ratio,
                 start_param=e.dxf.start_param, end_param=e.dxf.end_param, extrusion=vec(e.dxf.extrusion))
    elif t == "LWPOLYLINE":
        d.update(points=[[p[0], p[1], p[4]] for p in e.get_points("xyseb")], closed=e.closed,
                 elevation=e.dxf.elevation, thickness=e.dxf.thickness, extrusion=vec(e.dxf.extrusion))
    elif t == "POLYLINE":
        d.update(mode="3d" if e.is_3d_polyline else "2d", closed=e.is_closed,
                 vertices=[vec(v.dxf.location) + [v.dxf.bulge] for v in e.vertices],
                 thickness=e.dxf.thickness)
    elif t == "TEXT":
        d.update(text=e.dxf.text, insert=vec(e.dxf.insert), height=e.dxf.height, rotation=e.dxf.rotation,
                 width=e.dxf.width, halign=e.dxf.halign, valign=e.dxf.valign)
        if e.dxf.hasattr("align_point"):
            d.update(align_point=vec(e.dxf.align_point))
    elif t == "INSERT":
        d.update(name=e.dxf.name, insert=vec(e.dxf.insert),
                 scale=[e.dxf.xscale, e.dxf.yscale, e.dxf.zscale], rotation=e.dxf.rotation)
    return d


def same(expected, actual):
    if isinstance(expected, bool) or isinstance(actual, bool):
        return bool(expected) == bool(actual)
    if isinstance(expected, (int, float)) and isinstance(actual, (int, float)):
        return math.isclose(expected, actual, rel_tol=TOLERANCE, abs_tol=TOLERANCE)
    if isinstance(expected, list) and isinstance(actual, list):
        return len(expected) == len(actual) and all(same(a, b) for a, b in zip(expected, actual))
    return expected == actual


def compare_entities(where, expected, actual):
    if len(expected) != len(actual):
        problems.append(f"{where}: {len(actual)} entities, expected {len(expected)}")
        return
    for i, (want, entity) in enumerate(zip(expected, actual)):
        got = describe(entity)
        for key, value in want.items():
            if key not in got:
                problems.append(f"{where}[{i}] {got['type']}: no property {key}")
            elif not same(value, got[key]):
                problems.append(f"{where}[{i}] {got['type']}.{key}: {got[key]!r}, expected {value!r}")


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)

    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for error in auditor.errors:
        problems.append(f"audit error: {error.message}")
    for fix in auditor.fixes:
        problems.append(f"audit fix: {fix.message}")

    if doc.dxfversion != expected["version"]:
        problems.append(f"version {doc.dxfversion}, expected {expected['version']}")
    if doc.header.get("$DWGCODEPAGE") != "ANSI_932":
        problems.append(f"$DWGCODEPAGE {doc.header.get('$DWGCODEPAGE')!r}")
    if doc.header.get("$INSUNITS") != 4:
        problems.append(f"$INSUNITS {doc.header.get('$INSUNITS')!r}")

    # Strings of files before AC1021 are Shift-JIS bytes, never UTF-8.
    raw = open(path, "rb").read()
    for text in expected.get("raw_texts", []):
        encoding = "cp932" if expected["version"] < "AC1021" else "utf-8"
        if text.encode(encoding) not in raw:
            problems.append(f"{text!r} not written as {encoding}")
        if encoding == "cp932" and text.encode("utf-8") in raw:
            problems.append(f"{text!r} written as UTF-8")

    for layer in expected["layers"]:
        if layer["name"] not in doc.layers:
            problems.append(f"layer {layer['name']!r} missing")
            continue
        got = doc.layers.get(layer["name"])
        if got.dxf.color != layer["color"]:
            problems.append(f"layer {layer['name']!r} colour {got.dxf.color}, expected {layer['color']}")
    for name in expected.get("linetypes", []):
        if name not in doc.linetypes:
            problems.append(f"linetype {name!r} missing")

    compare_entities("modelspace", expected["entities"], list(doc.modelspace()))
    for name, block in expected.get("blocks", {}).items():
        if name not in doc.blocks:
            problems.append(f"block {name!r} missing")
            continue
        definition = doc.blocks.get(name)
        if not same(block["base"], vec(definition.block.dxf.base_point)):
            problems.append(f"block {name!r} base {vec(definition.block.dxf.base_point)}")
        compare_entities(f"block {name}", block["entities"], list(definition))

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
