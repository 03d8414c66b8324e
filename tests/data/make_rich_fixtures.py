#!/usr/bin/python3
"""Writes tests/data/dxf_rich/: one drawing per DXF version holding a building on layer BUILDING and
many kinds of records this program does not model (splines, dimensions with their anonymous blocks,
meshes, polyface meshes, construction lines, rays, points, solids, traces, wipeouts, hatches, MTEXT,
empty texts, a paper-space layout with its own entities, groups and extension dictionaries), for the
check that saving passes them through.

    /usr/bin/python3 tests/data/make_rich_fixtures.py
"""
import pathlib

import ezdxf

OUT = pathlib.Path(__file__).resolve().parent / "dxf_rich"
VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]


def make(version):
    doc = ezdxf.new(version, units=4, setup=True)  # millimetres; standard styles and linetypes
    r12 = version == "R12"
    doc.layers.add("BUILDING", color=3)
    doc.layers.add("NOTES", color=2)
    msp = doc.modelspace()
    outline = [(0, 0), (12000, 0), (12000, 9000), (0, 9000)]
    if r12:
        msp.add_polyline2d(outline, close=True, dxfattribs={"layer": "BUILDING", "thickness": 10000})
    else:
        msp.add_lwpolyline(outline, close=True, dxfattribs={"layer": "BUILDING", "thickness": 10000})
    msp.add_circle((16000, 4000), 1500, dxfattribs={"layer": "BUILDING", "thickness": 20000})
    msp.add_point((-2000, -2000), dxfattribs={"layer": "NOTES"})
    msp.add_solid([(20000, 0), (21000, 0), (20000, 1000), (21000, 1000)], dxfattribs={"layer": "NOTES"})
    msp.add_trace([(22000, 0), (23000, 0), (22000, 1000), (23000, 1000)], dxfattribs={"layer": "NOTES"})
    msp.add_3dface([(0, 0, 0), (1000, 0, 0), (1000, 1000, 500)], dxfattribs={"layer": "NOTES"})
    msp.add_text("", dxfattribs={"layer": "NOTES", "insert": (0, -3000)})  # empty texts are kept
    msp.add_text("site plan", dxfattribs={"layer": "NOTES", "height": 400, "insert": (0, -4000)})
    dim = msp.add_linear_dim(base=(0, -1500), p1=(0, 0), p2=(12000, 0), dxfattribs={"layer": "NOTES"})
    dim.render()  # its picture is an anonymous *D block
    pf = msp.add_polyface()
    pf.append_face([(30000, 0, 0), (31000, 0, 0), (31000, 1000, 0), (30000, 1000, 0)])
    msp.add_polyline3d([(0, -6000, 0), (2000, -6000, 500), (2000, -8000, 1000)], dxfattribs={"layer": "NOTES"})
    block = doc.blocks.new("TREE")
    block.add_circle((0, 0), 800)
    msp.add_blockref("TREE", (-5000, 5000))
    msp.add_blockref("TREE", (-5000, 8000), dxfattribs={"xscale": 1.5, "yscale": 1.5})
    if not r12:
        msp.add_spline([(0, 12000), (3000, 14000), (6000, 12000), (9000, 15000)], dxfattribs={"layer": "NOTES"})
        msp.add_xline((0, 0), (1, 1), dxfattribs={"layer": "NOTES"})
        msp.add_ray((0, 0), (-1, 1), dxfattribs={"layer": "NOTES"})
        msp.add_mtext("first line\\Psecond line", dxfattribs={"layer": "NOTES", "char_height": 300,
                                                           "insert": (0, -10000)})
        msp.add_ellipse((40000, 0), major_axis=(2000, 0), ratio=0.5, dxfattribs={"layer": "NOTES"})
        hatch = msp.add_hatch(color=4, dxfattribs={"layer": "NOTES"})
        hatch.paths.add_polyline_path([(25000, 0), (27000, 0), (27000, 2000)], is_closed=True)
        msp.add_wipeout([(35000, 0), (36000, 0), (36000, 1000), (35000, 1000)])
        mesh = msp.add_mesh(dxfattribs={"layer": "NOTES"})
        with mesh.edit_data() as data:
            data.vertices = [(0, 0, 0), (1000, 0, 0), (1000, 1000, 0), (0, 1000, 0)]
            data.faces = [(0, 1, 2, 3)]
        group = doc.groups.new("OUTLINES")
        group.extend([e for e in msp if e.dxftype() == "CIRCLE"])
        line = msp.add_line((0, 20000), (5000, 20000), dxfattribs={"layer": "NOTES"})
        line.set_xdata("ACAD", [(1000, "kept as written")])
        xdict = line.new_extension_dict()
        xdict.add_xrecord("NOTE").extend([(1, "a note")])
    paper = doc.layout("Layout1")
    paper.add_line((0, 0), (100, 0))
    paper.add_text("title", dxfattribs={"height": 5, "insert": (10, 10)})
    return doc


def main():
    OUT.mkdir(exist_ok=True)
    for version in VERSIONS:
        path = OUT / f"rich_{version.lower()}.dxf"
        make(version).saveas(path)
        print("wrote", path)


if __name__ == "__main__":
    main()
