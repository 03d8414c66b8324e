#!/usr/bin/python3
"""Selects the building of each code page fixture (tests/data/dxf_codepages/) by its layer's real name
through umbrant-cli, and checks that the drawing it writes (in the input's code page) is selected by
the same name again, and opens in ezdxf with that name unchanged (for the code pages ezdxf reads).

Usage: code_pages_test.py --cli UMBRANT_CLI --data TESTS_DATA_DIR
"""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

try:
    import ezdxf
    import ezdxf.recover
except ImportError:
    print("ezdxf is not installed")
    sys.exit(1)


def check(cli, path, codepage, name, out):
    done = subprocess.run([cli, "hourly", str(path), "--select", name, "--json", "-o", str(out)],
                          capture_output=True)
    if done.returncode != 0:
        return f"exit {done.returncode}: {done.stderr.decode(errors='replace').strip()}"
    result = json.loads(done.stdout)
    if not any(e["type"] == "AcDbPolyline" for e in result["entities"]):
        return "no shadow outline drawn"
    # The output is read again, by this program: the name selects the building in it as well.
    again = subprocess.run([cli, "hourly", str(out), "--select", name, "--json"], capture_output=True)
    if again.returncode != 0:
        return f"output not selectable by its name: {again.stderr.decode(errors='replace').strip()}"
    if codepage.startswith("DOS"):
        return None  # ezdxf reads the ANSI code pages only
    doc, auditor = ezdxf.recover.readfile(str(out))
    if auditor.has_errors:
        return f"ezdxf audit: {[e.message for e in auditor.errors]}"
    if not doc.layers.has_entry(name):
        return f"output has no layer {name!r}: {[l.dxf.name for l in doc.layers]}"
    on_layer = [e.dxftype() for e in doc.modelspace() if e.dxf.layer == name]
    if sorted(on_layer) not in (["LWPOLYLINE", "TEXT"], ["POLYLINE", "TEXT"]):  # R12 has no LWPOLYLINE
        return f"output has {on_layer} on {name!r}"
    texts = [e.dxf.text for e in doc.modelspace().query("TEXT") if e.dxf.layer == name]
    if texts != [name]:
        return f"text reads {texts}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--build-dir")
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    sys.dont_write_bytecode = True
    sys.path.insert(0, args.data)
    import make_code_page_fixtures  # noqa: E402  (lives beside the fixtures)

    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for file, _, _, codepage, name in make_code_page_fixtures.FIXTURES:
            path = pathlib.Path(args.data) / "dxf_codepages" / file
            problem = check(args.cli, path, codepage, name, pathlib.Path(tmp) / ("out_" + file))
            if problem:
                failed += 1
                print(f"FAIL {file} ({codepage}, {name}): {problem}")
            else:
                print(f"ok   {file} ({codepage}, {name})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
