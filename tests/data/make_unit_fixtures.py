#!/usr/bin/python3
"""Writes the unit fixtures of tests/data/dxf_units/ with ezdxf: one building, 10 m x 8 m and 9 m high
with a round tower of radius 2 m and 15 m high and a label 0.5 m high, drawn in the unit each file's
$INSUNITS names.

    /usr/bin/python3 tests/data/make_unit_fixtures.py
"""
import pathlib

import ezdxf

OUT = pathlib.Path(__file__).resolve().parent / "dxf_units"

# file, $INSUNITS, millimetres per unit
FIXTURES = [
    ("millimetres.dxf", 4, 1.0),
    ("metres.dxf", 6, 1000.0),
    ("centimetres.dxf", 5, 10.0),
    ("inches.dxf", 1, 25.4),
    ("feet.dxf", 2, 304.8),
    # Drawn in metres, but the header gives no unit.
    ("unitless_metres.dxf", 0, 1000.0),
]


def make(path, insunits, mm_per_unit):
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = insunits
    doc.layers.add("BUILDING", color=3)
    msp = doc.modelspace()
    u = 1 / mm_per_unit
    outline = [(0, 0), (10000 * u, 0), (10000 * u, 8000 * u), (0, 8000 * u)]
    msp.add_lwpolyline(outline, close=True, dxfattribs={"layer": "BUILDING", "thickness": 9000 * u})
    msp.add_circle((14000 * u, 4000 * u), 2000 * u, dxfattribs={"layer": "BUILDING", "thickness": 15000 * u})
    msp.add_text("A", dxfattribs={"layer": "BUILDING", "height": 500 * u, "insert": (1000 * u, 1000 * u)})
    doc.saveas(path)


def main():
    OUT.mkdir(exist_ok=True)
    for file, insunits, mm_per_unit in FIXTURES:
        make(OUT / file, insunits, mm_per_unit)
        print("wrote", OUT / file)


if __name__ == "__main__":
    main()
