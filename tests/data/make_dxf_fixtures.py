#!/usr/bin/python3
"""Writes the DXF fixtures of tests/data/dxf/ with ezdxf, and beside each one a JSON file of what ezdxf
reads back from it (counts, coordinates, texts, colours). The reader's tests compare against those files.

    /usr/bin/python3 tests/data/make_dxf_fixtures.py        # rewrite fixtures and expectations

The same drawing is written as R12 (texts in code page 932), R2000 (code page 1252: Japanese characters
become \\U+XXXX escapes) and R2018 (UTF-8), in ASCII into dxf/, and in binary DXF into dxf_binary/ (code
page 932 for R12 and R2000).
"""
import json
import math
import pathlib
import re

import ezdxf
import ezdxf.recover

OUT = pathlib.Path(__file__).resolve().parent / "dxf"
# The same drawings as binary DXF, under the same names.
OUT_BINARY = pathlib.Path(__file__).resolve().parent / "dxf_binary"

FIXTURES = [
    ("building_r12.dxf", "R12", "cp932"),
    ("building_r2000.dxf", "R2000", "cp1252"),
    ("building_r2018.dxf", "R2018", None),
]

# Longer than one 250-character chunk, so that MTEXT spreads it over groups 3 and 1.
LONG_NOTE = "日影図の注記 " + "ABCDEFGHIJ" * 30 + " 終わり"


def make_drawing(version, encoding):
    doc = ezdxf.new(version, units=4)  # millimetres, as drawn
    if encoding:
        doc.encoding = encoding
    r12 = version == "R12"
    doc.linetypes.add("DASHED", pattern=[15.0, 10.0, -5.0], description="Dashed __ __ __")
    doc.layers.add("建物", color=3)
    doc.layers.add("WALL", color=5, linetype="DASHED")
    doc.layers.add("TEXT", color=2)
    msp = doc.modelspace()

    # The building: a closed outline 9 m high, and a lower wing with a bulged side at elevation 1.5 m.
    outline = [(0, 0), (10000, 0), (10000, 8000), (0, 8000)]
    wing = [(12000, 0, 0.5), (15000, 0, 0), (15000, 3000, -0.25), (12000, 3000, 0)]
    if r12:
        msp.add_polyline2d(outline, close=True, dxfattribs={"layer": "建物", "thickness": 9000})
        pl = msp.add_polyline2d([(x, y) for x, y, _ in wing], close=True,
                                dxfattribs={"layer": "建物", "thickness": 4500, "elevation": (0, 0, 1500)})
        for v, (_, _, b) in zip(pl.vertices, wing):
            v.dxf.bulge = b
    else:
        msp.add_lwpolyline(outline, close=True, dxfattribs={"layer": "建物", "thickness": 9000})
        msp.add_lwpolyline(wing, format="xyb", close=True,
                           dxfattribs={"layer": "建物", "thickness": 4500, "elevation": 1500})
        # A heavy 2-D polyline as well, with its elevation.
        msp.add_polyline2d([(0, 10000), (3000, 10000), (3000, 12000)],
                           dxfattribs={"layer": "WALL", "thickness": 2500, "elevation": (0, 0, 300)})
    msp.add_polyline3d([(0, -2000, 0), (4000, -2000, 1000), (4000, -5000, 2500)], dxfattribs={"layer": "WALL"})

    # A box of lines with thickness, one line coloured red, one sloping 3-D line.
    box = [(20000, 0), (26000, 0), (26000, 5000), (20000, 5000)]
    for i in range(4):
        a, b = box[i], box[(i + 1) % 4]
        msp.add_line((*a, 0), (*b, 0), dxfattribs={"layer": "WALL", "thickness": 6000})
    msp.add_line((20000, 6000, 0), (26000, 6000, 0), dxfattribs={"color": 1, "linetype": "DASHED"})
    msp.add_line((20000, 7000, 100.25), (26000, 9000, 3000.125), dxfattribs={"layer": "建物"})

    # Arcs with both normals, circles with and without thickness.
    msp.add_arc((5000, 12000), 2000, 0, 90, dxfattribs={"layer": "建物"})
    msp.add_arc((-5000, 12000), 1500, 30, 120, dxfattribs={"layer": "建物", "extrusion": (0, 0, -1), "thickness": 800})
    msp.add_circle((30000, 3000), 1000, dxfattribs={"layer": "WALL"})
    msp.add_circle((33000, 3000), 500, dxfattribs={"layer": "建物", "thickness": 3000})
    if not r12:
        msp.add_ellipse((40000, 5000), major_axis=(3000, 0, 0), ratio=0.5, dxfattribs={"layer": "建物"})
        msp.add_ellipse((45000, 5000), major_axis=(0, 2000, 0), ratio=0.25, start_param=0, end_param=math.pi)

    # Texts: Japanese on the Japanese layer, an aligned one, and (R2000 on) a long MTEXT.
    msp.add_text("建物A 高さ9m", dxfattribs={"layer": "建物", "height": 500, "rotation": 30,
                                        "insert": (1000, 1000, 0)})
    msp.add_text("Umbrant", dxfattribs={"layer": "TEXT", "height": 250, "halign": 1, "valign": 2,
                                        "insert": (5000, 500), "align_point": (5000, 500), "width": 0.8})
    if not r12:
        msp.add_mtext(LONG_NOTE, dxfattribs={"layer": "TEXT", "char_height": 300, "insert": (0, -8000, 0)})

    # A block with a reference (and an attribute), and things only the drawing may hold.
    blk = doc.blocks.new("窓", base_point=(100, 50, 0))
    blk.add_line((0, 0), (1000, 0), dxfattribs={"layer": "WALL"})
    blk.add_line((1000, 0), (1000, 1500))
    blk.add_circle((500, 750), 200, dxfattribs={"color": 4})
    blk.add_arc((500, 750), 300, 180, 360)
    blk.add_text("窓", dxfattribs={"height": 100, "insert": (400, 700)})
    blk.add_attdef("NO", (0, -200), dxfattribs={"height": 80})
    if r12:
        blk.add_polyline2d([(0, 0), (0, 1500), (1000, 1500)], dxfattribs={"elevation": (0, 0, 10)})
    else:
        blk.add_lwpolyline([(0, 0), (0, 1500), (1000, 1500)], dxfattribs={"elevation": 10})
        blk.add_ellipse((500, 750), major_axis=(400, 0, 0), ratio=0.5)
    ref = msp.add_blockref("窓", (50000, 0, 0), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 45,
                                                            "layer": "建物"})
    ref.add_attrib("NO", "W-1", (50000, -400), dxfattribs={"height": 80})
    msp.add_blockref("窓", (52000, 0, 0))
    msp.add_3dface([(0, 0, 0), (1000, 0, 0), (1000, 1000, 500)], dxfattribs={"layer": "建物"})
    msp.add_3dface([(0, 0, 0), (1000, 0, 0), (1000, 1000, 500), (0, 1000, 500)])
    msp.add_point((100, 200, 0), dxfattribs={"layer": "建物"})
    msp.add_point((-100.5, 250.75, 12))
    return doc


def vec(v):
    return [float(v[0]), float(v[1]), float(v[2])]


def color_of(doc, e):
    """The entity's colour with "by layer" (256) replaced by its layer's colour, 7 for unknown layers."""
    c = e.dxf.get("color", 256)
    if c != 256:
        return c
    layer = e.dxf.get("layer", "0")
    return doc.layers.get(layer).dxf.color if doc.layers.has_entry(layer) else 7


def common(doc, e):
    return {"layer": e.dxf.get("layer", "0"), "color": color_of(doc, e)}


def collect(doc, entities, with_block_only):
    """What ezdxf reads from a sequence of entities, by kind, in file order."""
    out = {"lines": [], "circles": [], "arcs": [], "polylines": [], "texts": [], "ellipses": []}
    extra = {"inserts": [], "faces": [], "points": []}
    for e in entities:
        t = e.dxftype()
        if t == "LINE":
            out["lines"].append({**common(doc, e), "linetype": e.dxf.get("linetype", "BYLAYER").upper(),
                                 "start": vec(e.dxf.start), "end": vec(e.dxf.end),
                                 "thickness": e.dxf.get("thickness", 0.0), "extrusion": vec(e.dxf.extrusion)})
        elif t in ("CIRCLE", "ARC"):
            item = {**common(doc, e), "center": vec(e.dxf.center), "radius": e.dxf.radius,
                    "thickness": e.dxf.get("thickness", 0.0), "extrusion": vec(e.dxf.extrusion)}
            if t == "ARC":
                item["start_angle"] = e.dxf.start_angle
                item["end_angle"] = e.dxf.end_angle
                out["arcs"].append(item)
            else:
                out["circles"].append(item)
        elif t == "LWPOLYLINE":
            out["polylines"].append({**common(doc, e), "flags": e.dxf.get("flags", 0),
                                     "elevation": e.dxf.get("elevation", 0.0),
                                     "thickness": e.dxf.get("thickness", 0.0), "extrusion": vec(e.dxf.extrusion),
                                     "vertices": [[x, y, 0.0, b] for x, y, b in e.get_points("xyb")]})
        elif t == "POLYLINE":
            out["polylines"].append({**common(doc, e), "flags": e.dxf.get("flags", 0),
                                     "elevation": float(e.dxf.elevation[2]),
                                     "thickness": e.dxf.get("thickness", 0.0), "extrusion": vec(e.dxf.extrusion),
                                     "vertices": [vec(v.dxf.location) + [v.dxf.get("bulge", 0.0)]
                                                  for v in e.vertices]})
        elif t in ("TEXT", "MTEXT"):
            out["texts"].append(text_item(doc, e))
        elif t == "ELLIPSE":
            out["ellipses"].append({**common(doc, e), "center": vec(e.dxf.center),
                                    "major_axis": vec(e.dxf.major_axis), "ratio": e.dxf.ratio,
                                    "start_param": e.dxf.start_param, "end_param": e.dxf.end_param,
                                    "extrusion": vec(e.dxf.extrusion)})
        elif t == "INSERT":
            if not with_block_only:
                extra["inserts"].append({**common(doc, e), "name": e.dxf.name, "insert": vec(e.dxf.insert),
                                         "scale": [e.dxf.get("xscale", 1.0), e.dxf.get("yscale", 1.0),
                                                   e.dxf.get("zscale", 1.0)],
                                         "rotation": e.dxf.get("rotation", 0.0)})
            for a in e.attribs:
                out["texts"].append(text_item(doc, a))
        elif t == "3DFACE" and not with_block_only:
            extra["faces"].append({**common(doc, e), "points": [vec(e.dxf.get(f"vtx{i}")) for i in range(4)]})
        elif t == "POINT":
            extra["points"].append({"layer": e.dxf.get("layer", "0"), "location": vec(e.dxf.location)})
    return out, extra


def text_item(doc, e):
    mtext = e.dxftype() == "MTEXT"
    return {**common(doc, e), "text": e.text if mtext else e.dxf.text, "mtext": mtext, "insert": vec(e.dxf.insert),
            "height": e.dxf.get("char_height" if mtext else "height", 0.0),
            "rotation": e.dxf.get("rotation", 0.0)}


def expected(path):
    """Everything ezdxf reads from the fixture at path."""
    if path.read_bytes().startswith(b"AutoCAD Binary DXF"):
        # ezdxf's recover module reads ASCII only.
        doc = ezdxf.readfile(str(path))
        auditor = doc.audit()
    else:
        doc, auditor = ezdxf.recover.readfile(str(path))
    # The only repair allowed is ezdxf's own: R12 files have no owner handles for SEQEND.
    fixes = [f.message for f in auditor.fixes if not f.message.startswith("Deleted SEQEND")]
    assert not auditor.has_errors and not fixes, (auditor.errors, fixes)
    entities, extra = collect(doc, doc.modelspace(), False)
    blocks = []
    block_points = []
    contents = {k: [] for k in entities}
    for blk in doc.blocks:
        # ezdxf renames the layout blocks of R12 files ($Model_Space) to their later names (*Model_Space).
        blocks.append({"name": blk.name, "base": vec(blk.block.dxf.base_point), "layout": blk.is_any_layout})
        if blk.is_any_layout:
            continue
        inner, inner_extra = collect(doc, blk, True)
        for k, items in inner.items():
            contents[k].extend({**item, "block": blk.name} for item in items)
        block_points.extend(inner_extra["points"])
    return {
        "version": doc.dxfversion,
        "layers": [{"name": l.dxf.name, "color": l.dxf.color, "linetype": l.dxf.linetype.upper()}
                   for l in doc.layers],
        "blocks": blocks,
        "entities": entities,
        "blockContents": contents,
        "inserts": extra["inserts"],
        "faces": extra["faces"],
        "points": block_points + extra["points"],  # the BLOCKS section comes first in the file
    }


def binary_matches(ascii_path, binary_path):
    """True when ezdxf reads the same drawing from the binary file as from the ASCII one."""
    return expected(ascii_path) == expected(binary_path)


def upper_escapes(path):
    # CAD systems write \U+XXXX with upper-case digits; ezdxf writes lower case and reads only upper case.
    data = path.read_bytes()
    path.write_bytes(re.sub(rb"\\U\+([0-9a-f]{4})", lambda m: b"\\U+" + m.group(1).upper(), data))


def expectation_text(path):
    return json.dumps(expected(path), ensure_ascii=False, indent=1) + "\n"


def main():
    OUT.mkdir(exist_ok=True)
    for name, version, encoding in FIXTURES:
        path = OUT / name
        make_drawing(version, encoding).saveas(path)
        upper_escapes(path)
        path.with_suffix(".json").write_text(expectation_text(path), encoding="utf-8")
        print("wrote", path)
        OUT_BINARY.mkdir(exist_ok=True)
        binary = OUT_BINARY / name
        # ezdxf does not decode \\U+XXXX escapes in binary files: their Japanese texts are in code page 932.
        make_drawing(version, encoding and "cp932").saveas(binary, fmt="bin")
        assert binary.read_bytes().startswith(b"AutoCAD Binary DXF\r\n\x1a\x00")
        assert binary_matches(path, binary), binary
        print("wrote", binary)


if __name__ == "__main__":
    main()
