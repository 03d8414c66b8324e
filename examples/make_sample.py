#!/usr/bin/python3
"""Writes sample_site.dxf: a small site with an L-shaped mid-rise block, a taller wing and a round tower.

Units are millimetres; north is +Y. Run with Debian's python3 (python3-ezdxf):
    /usr/bin/python3 examples/make_sample.py
"""
import os

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4  # millimetres
    for name, color in (("BUILDING", 1), ("SITE", 3), ("MARKS", 2), ("WALL", 5)):
        doc.layers.add(name, color=color)
    msp = doc.modelspace()

    # Low wing: a closed polyline, 12 m high.
    msp.add_lwpolyline([(5000, 5000), (30000, 5000), (30000, 13000), (5000, 13000)], close=True,
                       dxfattribs={"layer": "BUILDING", "thickness": 12000})
    # Taller wing on the north-west: four lines, 21 m high.
    tall = [(5000, 13000), (13000, 13000), (13000, 28000), (5000, 28000)]
    for a, b in zip(tall, tall[1:] + tall[:1]):
        msp.add_line((a[0], a[1], 0), (b[0], b[1], 0), dxfattribs={"layer": "BUILDING", "thickness": 21000})
    # Round stair tower: a circle with a thickness, 15 m high.
    msp.add_circle((33000, 24000), 2500, dxfattribs={"layer": "BUILDING", "thickness": 15000})

    # Site outline and its name.
    msp.add_lwpolyline([(0, 0), (40000, 0), (40000, 35000), (0, 35000)], close=True, dxfattribs={"layer": "SITE"})
    msp.add_text("サンプル敷地", dxfattribs={"layer": "SITE", "height": 1000, "insert": (1000, -2000)})

    # Two measurement point marks north of the site.
    for number, (x, y) in enumerate(((10000, 42000), (25000, 42000)), start=1):
        msp.add_circle((x, y), 300, dxfattribs={"layer": "MARKS"})
        msp.add_text(str(number), dxfattribs={"layer": "MARKS", "height": 500, "insert": (x + 400, y + 400)})

    # The neighbour's wall facing the site.
    msp.add_line((-5000, 50000, 0), (45000, 50000, 0), dxfattribs={"layer": "WALL"})

    doc.saveas(os.path.join(HERE, "sample_site.dxf"))


if __name__ == "__main__":
    main()
