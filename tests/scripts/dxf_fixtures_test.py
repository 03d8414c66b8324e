#!/usr/bin/python3
"""Checks that the committed DXF fixtures are sound for ezdxf, that the expectations beside them are
exactly what ezdxf reads from them today (the reader's C++ test compares itself with those files), and
that ezdxf reads the same drawing from each binary fixture as from its ASCII twin."""
import argparse
import json
import pathlib
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    data = pathlib.Path(args.data)
    sys.dont_write_bytecode = True
    sys.path.insert(0, str(data))
    import make_dxf_fixtures  # noqa: E402  (lives beside the fixtures)

    passed = failed = 0
    for name, version, _ in make_dxf_fixtures.FIXTURES:
        path = data / "dxf" / name
        want = json.loads(path.with_suffix(".json").read_text(encoding="utf-8"))
        got = make_dxf_fixtures.expected(path)
        problems = []
        if got != want:
            problems.append("expectation differs from what ezdxf reads now")
        entities = got["entities"]
        if not (entities["lines"] and entities["arcs"] and entities["circles"] and entities["polylines"]
                and entities["texts"] and got["inserts"] and got["blockContents"]["lines"]):
            problems.append("fixture lacks an entity kind")
        if version != "R12" and not entities["ellipses"]:
            problems.append("fixture lacks ellipses")
        if not any(layer["name"] == "建物" for layer in got["layers"]):
            problems.append("fixture lacks the Japanese layer")
        if not any("建物" in t["text"] for t in entities["texts"]):
            problems.append("fixture lacks the Japanese text")
        normals = {tuple(a["extrusion"]) for a in entities["arcs"]}
        if normals != {(0.0, 0.0, 1.0), (0.0, 0.0, -1.0)}:
            problems.append("arcs do not have both normals")
        binary = data / "dxf_binary" / name
        if not binary.read_bytes().startswith(b"AutoCAD Binary DXF\r\n\x1a\x00"):
            problems.append("binary fixture is not binary DXF")
        elif not make_dxf_fixtures.binary_matches(path, binary):
            problems.append("binary fixture differs from the ASCII one")
        if problems:
            failed += 1
            print(f"FAIL {name}: " + "; ".join(problems))
        else:
            passed += 1
            print(f"ok   {name}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
