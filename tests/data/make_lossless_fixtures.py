#!/usr/bin/python3
"""Writes tests/data/dxf_lossless/: small drawings of the kinds that saving must write back whole
(binary R13 and R14, R13 in code page dos932, duplicate handles without $HANDSEED, a file only a
lenient reader takes, R2018 with several layouts and text styles, R12 with bytes after EOF and its
units in metres, a bare ENTITIES section with bytes after EOF, and hand-written AC1006 and AC1004
files with 3DFACEs), each with a building on a layer.

    /usr/bin/python3 tests/data/make_lossless_fixtures.py

ezdxf writes nothing older than R2000 but R12: the R13 and R14 files are its R2000 output with
$ACADVER set back (their entities are of R13 kinds: POLYLINE, not LWPOLYLINE), made binary by its
binary tag writer.
"""
import io
import pathlib
import re

import ezdxf
from ezdxf.lldxf.tagwriter import BinaryTagWriter

OUT = pathlib.Path(__file__).resolve().parent / "dxf_lossless"
OUTLINE = [(0, 0), (12000, 0), (12000, 9000), (0, 9000)]


def furnish(doc, layer="BUILDING", lwpolyline=True, scale=1.0):
    """A building on layer, and records the program does not model: a block and two references,
    a rendered dimension (an anonymous block), texts, points, a solid, a 3DFACE and a paper-space
    text."""
    doc.layers.add(layer, color=3)
    doc.layers.add("NOTES", color=2)
    msp = doc.modelspace()
    outline = [(x * scale, y * scale) for x, y in OUTLINE]
    attribs = {"layer": layer, "thickness": 10000 * scale}
    if lwpolyline:
        msp.add_lwpolyline(outline, close=True, dxfattribs=attribs)
    else:
        msp.add_polyline2d(outline, close=True, dxfattribs=attribs)
    msp.add_point((-2000 * scale, -2000 * scale), dxfattribs={"layer": "NOTES"})
    msp.add_solid([(20000 * scale, 0), (21000 * scale, 0), (20000 * scale, 1000 * scale)],
                  dxfattribs={"layer": "NOTES"})
    msp.add_3dface([(0, 0, 0), (1000 * scale, 0, 0), (1000 * scale, 1000 * scale, 500 * scale)],
                   dxfattribs={"layer": "NOTES"})
    msp.add_text("", dxfattribs={"layer": "NOTES", "insert": (0, -3000 * scale)})
    msp.add_text("site plan", dxfattribs={"layer": "NOTES", "height": 400 * scale,
                                          "insert": (0, -4000 * scale)})
    block = doc.blocks.new("TREE")
    block.add_circle((0, 0), 800 * scale)
    block.add_text("tree", dxfattribs={"height": 200 * scale})
    msp.add_blockref("TREE", (-5000 * scale, 5000 * scale))
    msp.add_blockref("TREE", (-5000 * scale, 8000 * scale))
    if doc.dxfversion > "AC1009":
        msp.add_linear_dim(base=(0, -1500 * scale), p1=(0, 0), p2=(12000 * scale, 0),
                           dxfattribs={"layer": "NOTES"}).render()
    doc.layout("Layout1").add_text("title", dxfattribs={"height": 5, "insert": (10, 10)})
    return doc


def text_of(doc):
    stream = io.StringIO()
    doc.write(stream)
    return stream.getvalue()


def set_header(text, name, code, value):
    """text with the header variable name set to value (added after $ACADVER when missing)."""
    pattern = re.compile(r"(\n  9\n\$" + name[1:] + r"\n *" + str(code) + r"\n)[^\n]*\n")
    if pattern.search(text):
        return pattern.sub(lambda m: m.group(1) + str(value) + "\n", text, count=1)
    acadver = re.search(r"\n  9\n\$ACADVER\n  1\n[^\n]*\n", text)
    return text[:acadver.end()] + f"  9\n{name}\n{code:>3}\n{value}\n" + text[acadver.end():]


def write_binary(path, text, version):
    """The ASCII DXF text as binary DXF (strings in code page 1252)."""
    stream = io.BytesIO()
    writer = BinaryTagWriter(stream, dxfversion=version, encoding="cp1252")
    writer.write_signature()
    writer.write_str(text)
    path.write_bytes(stream.getvalue())


def older_r2000(version, binary, layer="BUILDING", codepage=None):
    """An R2000 drawing of ezdxf with $ACADVER set back to version."""
    doc = ezdxf.new("R2000", units=4)
    if codepage:
        doc.encoding = "cp932"
    text = text_of(furnish(doc, layer=layer, lwpolyline=version >= "AC1014"))
    text = set_header(text, "$ACADVER", 1, version)
    if codepage:
        text = set_header(text, "$DWGCODEPAGE", 3, codepage)
    return text


def duplicate_handles():
    """R2000 with five dimensions whose handles repeat those of other entities, and without
    $HANDSEED, as a careless writer makes them."""
    doc = furnish(ezdxf.new("R2000", units=4))
    msp = doc.modelspace()
    for i in range(5):
        msp.add_linear_dim(base=(0, -3000 - 1000 * i), p1=(0, 0), p2=(3000 * (i + 1), 0),
                           dxfattribs={"layer": "NOTES"}).render()
    texts = [e.dxf.handle for e in msp if e.dxftype() in ("TEXT", "POINT", "SOLID", "3DFACE", "INSERT")]
    dims = [e.dxf.handle for e in msp if e.dxftype() == "DIMENSION"]
    text = text_of(doc)
    for dim, other in zip(dims, texts):
        text = text.replace(f"DIMENSION\n  5\n{dim}\n", f"DIMENSION\n  5\n{other}\n", 1)
    return re.sub(r"  9\n\$HANDSEED\n  5\n[0-9A-F]+\n", "", text, count=1)


def needs_recovery():
    """R2000 whose TABLES section lacks its ENDSEC and whose ENTITIES section runs into EOF, with
    texts in model space, paper space and a block."""
    doc = furnish(ezdxf.new("R2000", units=4))
    msp = doc.modelspace()
    for i in range(20):
        msp.add_text(f"note {i}", dxfattribs={"layer": "NOTES", "height": 250, "insert": (0, -6000 - 400 * i)})
    text = text_of(doc)
    tables_end = text.index("  0\nENDSEC\n", text.index("\nTABLES\n"))
    text = text[:tables_end] + text[tables_end + len("  0\nENDSEC\n"):]
    entities_end = text.index("  0\nENDSEC\n", text.index("\nENTITIES\n"))
    return text[:entities_end] + text[text.index("  0\nEOF\n"):]


def r2018_layouts():
    doc = furnish(ezdxf.new("R2018", units=4))
    for name in ("Sheet A", "Sheet B"):
        layout = doc.layouts.new(name)
        layout.add_text(name, dxfattribs={"height": 5, "insert": (20, 20)})
        layout.add_line((0, 0), (200, 0))
    for name, font in (("ROMANS", "romans.shx"), ("TITLE", "arial.ttf"), ("NOTE", "txt")):
        doc.styles.new(name, dxfattribs={"font": font})
    return text_of(doc)


def entities_only():
    """Nothing but an ENTITIES section (no version, tables or handles), as simple exporters write
    it, with bytes after its EOF: a building, a 3DFACE and a point."""
    groups = [(0, "SECTION"), (2, "ENTITIES"),
              (0, "POLYLINE"), (8, "BUILDING"), (66, 1), (70, 1), (39, 10000.0)]
    for x, y in OUTLINE:
        groups += [(0, "VERTEX"), (8, "BUILDING"), (10, float(x)), (20, float(y))]
    groups += [(0, "SEQEND"), (8, "BUILDING"), (0, "3DFACE"), (8, "0")]
    for i, (x, y, z) in enumerate([(0, 20000, 0), (1000, 20000, 0), (1000, 21000, 500), (0, 21000, 500)]):
        groups += [(10 + i, float(x)), (20 + i, float(y)), (30 + i, float(z))]
    groups += [(0, "POINT"), (8, "0"), (10, -2000.0), (20, -2000.0), (30, 0.0), (0, "ENDSEC"), (0, "EOF")]
    return "".join(f"{code}\n{value}\n" for code, value in groups) + "\x1a\x00\x00\x00"


def r12_after_eof():
    """R12 in metres ($INSUNITS 6) and code page 1252, with bytes after its EOF."""
    doc = furnish(ezdxf.new("R12"), lwpolyline=False, scale=0.001)
    text = set_header(text_of(doc), "$INSUNITS", 70, 6)
    text = set_header(text, "$DWGCODEPAGE", 3, "ANSI_1252")
    return text + "written by a converter\n\x1a"


# A hand-written AC1006 drawing: no handles, no subclass markers, three 3DFACEs beside a building.
AC1006 = """0
SECTION
2
HEADER
9
$ACADVER
1
AC1006
9
$INSBASE
10
0.0
20
0.0
30
0.0
0
ENDSEC
0
SECTION
2
TABLES
0
TABLE
2
LTYPE
70
1
0
LTYPE
2
CONTINUOUS
70
0
3
Solid line
72
65
73
0
40
0.0
0
ENDTAB
0
TABLE
2
LAYER
70
2
0
LAYER
2
0
70
0
62
7
6
CONTINUOUS
0
LAYER
2
BUILDING
70
0
62
3
6
CONTINUOUS
0
ENDTAB
0
ENDSEC
0
SECTION
2
BLOCKS
0
ENDSEC
0
SECTION
2
ENTITIES
0
POLYLINE
8
BUILDING
39
10000.0
66
1
70
1
0
VERTEX
8
BUILDING
10
0.0
20
0.0
0
VERTEX
8
BUILDING
10
12000.0
20
0.0
0
VERTEX
8
BUILDING
10
12000.0
20
9000.0
0
VERTEX
8
BUILDING
10
0.0
20
9000.0
0
SEQEND
8
BUILDING
""" + "".join(f"""0
3DFACE
8
0
10
{x}.0
20
20000.0
30
0.0
11
{x + 1000}.0
21
20000.0
31
0.0
12
{x + 1000}.0
22
21000.0
32
500.0
13
{x}.0
23
21000.0
33
500.0
""" for x in (0, 2000, 4000)) + """0
TEXT
8
0
10
0.0
20
-2000.0
30
0.0
40
400.0
1
site plan
0
ENDSEC
0
EOF
"""


def main():
    OUT.mkdir(exist_ok=True)
    write_binary(OUT / "r13_binary.dxf", older_r2000("AC1012", True), "AC1012")
    write_binary(OUT / "r14_binary.dxf", older_r2000("AC1014", True), "AC1014")
    (OUT / "r13_dos932.dxf").write_bytes(
        older_r2000("AC1012", False, layer="建物", codepage="dos932").encode("cp932"))
    (OUT / "duplicate_handles.dxf").write_bytes(duplicate_handles().encode("cp1252"))
    (OUT / "needs_recovery.dxf").write_bytes(needs_recovery().encode("cp1252"))
    (OUT / "r2018_layouts.dxf").write_bytes(r2018_layouts().encode("utf-8"))
    (OUT / "r12_after_eof.dxf").write_bytes(r12_after_eof().encode("cp1252"))
    (OUT / "ac1006_faces.dxf").write_bytes(AC1006.encode("ascii"))
    (OUT / "entities_only_after_eof.dxf").write_bytes(entities_only().encode("ascii"))
    # The same drawing as of release 9, whose entity syntax the program does not write.
    (OUT / "ac1004_refused.dxf").write_bytes(AC1006.replace("AC1006", "AC1004").encode("ascii"))
    for path in sorted(OUT.glob("*.dxf")):
        print("wrote", path)


if __name__ == "__main__":
    main()
