#!/usr/bin/python3
"""Writes a DXF R2000 drawing of 100 000 entities (lines, lightweight polylines, texts, arcs) with ezdxf,
for the reader's benchmark:  /usr/bin/python3 bench/make_big_dxf.py /tmp/umbrant_bench_100k.dxf"""
import random
import sys

import ezdxf


def main(path, count=100_000):
    rng = random.Random(20240601)
    doc = ezdxf.new("R2000")
    for name, color in (("建物", 3), ("WALL", 5), ("TEXT", 2), ("SITE", 1)):
        doc.layers.add(name, color=color)
    msp = doc.modelspace()

    def xy():
        return rng.uniform(-50000, 50000), rng.uniform(-50000, 50000)

    for i in range(count):
        kind = i % 4
        x, y = xy()
        if kind == 0:
            msp.add_line((x, y, 0), (x + rng.uniform(100, 5000), y + rng.uniform(100, 5000), 0),
                         dxfattribs={"layer": "WALL", "thickness": rng.choice([0, 3000, 6000])})
        elif kind == 1:
            pts = [(x + rng.uniform(0, 8000), y + rng.uniform(0, 8000), rng.choice([0, 0, 0.5])) for _ in range(5)]
            msp.add_lwpolyline(pts, format="xyb", close=True,
                               dxfattribs={"layer": "建物", "thickness": 9000, "elevation": 0})
        elif kind == 2:
            msp.add_text(f"建物 {i} 高さ {rng.randint(3, 60)}m", dxfattribs={"layer": "TEXT", "height": 500,
                                                                         "insert": (x, y)})
        else:
            msp.add_arc((x, y), rng.uniform(100, 3000), rng.uniform(0, 360), rng.uniform(0, 360),
                        dxfattribs={"layer": "SITE"})
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/umbrant_bench_100k.dxf")
