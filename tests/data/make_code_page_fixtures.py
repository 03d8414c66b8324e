#!/usr/bin/python3
"""Writes the code page fixtures of tests/data/dxf_codepages/ with ezdxf: one small building per file, on a
layer named in the script of its code page, with a text of the same name.

    /usr/bin/python3 tests/data/make_code_page_fixtures.py

ezdxf names only ANSI code pages in $DWGCODEPAGE; the DOS ones are written in their codec and the header
value replaced afterwards. Each file is checked to hold the name's bytes in its code page (not as
\\U+XXXX escapes), so that reading it exercises that code page.
"""
import pathlib

import ezdxf

OUT = pathlib.Path(__file__).resolve().parent / "dxf_codepages"

# file, DXF version, Python codec (None: UTF-8), $DWGCODEPAGE written, layer name
FIXTURES = [
    ("ansi_1252.dxf", "R2000", "cp1252", "ANSI_1252", "Gebäude"),
    ("ansi_1250.dxf", "R2000", "cp1250", "ANSI_1250", "Budynek łódź"),
    ("ansi_1251_r12.dxf", "R12", "cp1251", "ANSI_1251", "Здание"),
    ("ansi_1253.dxf", "R2004", "cp1253", "ANSI_1253", "Κτίριο"),
    ("dos850.dxf", "R2000", "cp850", "DOS850", "Gebäude Süd"),
    ("dos866.dxf", "R2000", "cp866", "DOS866", "Здание"),
    ("ansi_932.dxf", "R2000", "cp932", "ANSI_932", "建物"),
    ("ansi_936.dxf", "R2000", "gbk", "ANSI_936", "建筑"),
    ("ansi_949.dxf", "R2000", "cp949", "ANSI_949", "건물"),
    ("ansi_950.dxf", "R2000", "cp950", "ANSI_950", "建築物"),
    ("utf8_r2018.dxf", "R2018", None, "ANSI_1252", "Gebäude"),
]


def make(path, version, codec, codepage, name):
    doc = ezdxf.new(version, units=4)  # millimetres, as drawn
    if codec:
        doc.encoding = codec
    doc.layers.add(name, color=3)
    msp = doc.modelspace()
    outline = [(0, 0), (10000, 0), (10000, 8000), (0, 8000)]
    if version == "R12":
        msp.add_polyline2d(outline, close=True, dxfattribs={"layer": name, "thickness": 9000})
    else:
        msp.add_lwpolyline(outline, close=True, dxfattribs={"layer": name, "thickness": 9000})
    msp.add_text(name, dxfattribs={"layer": name, "height": 500, "insert": (1000, 1000)})
    doc.saveas(path)
    data = path.read_bytes()
    if codec and codepage != doc.header["$DWGCODEPAGE"]:
        data = data.replace(doc.header["$DWGCODEPAGE"].encode("ascii"), codepage.encode("ascii"), 1)
        path.write_bytes(data)
    assert b"\r\n" + codepage.encode("ascii") + b"\r\n" in data or b"\n" + codepage.encode("ascii") + b"\n" in data
    assert name.encode(codec or "utf-8") in data, path


def main():
    OUT.mkdir(exist_ok=True)
    for file, version, codec, codepage, name in FIXTURES:
        make(OUT / file, version, codec, codepage, name)
        print("wrote", OUT / file)


if __name__ == "__main__":
    main()
