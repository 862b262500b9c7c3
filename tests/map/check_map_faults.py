#!/usr/bin/env python3
"""The map checks find the faults they are there for: each case breaks a copy of the shipped project
in one way and expects the checks to name it.

    check_map_faults.py SOURCE_DIR SCHEMA
"""
import copy
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_map  # noqa: E402


def entities(level):
    for li in level["layerInstances"]:
        yield from li["entityInstances"]


def by_identifier(level, identifier):
    return next(e for e in entities(level) if e["__identifier"] == identifier)


def field(entity, name):
    return next(f for f in entity["fieldInstances"] if f["__identifier"] == name)


def layer(level, identifier):
    return next(li for li in level["layerInstances"] if li["__identifier"] == identifier)


def flatten_a_cliff(p):
    """The first plateau edge of the first level drawn as plain plateau top."""
    lands = p["defs"]["tilesets"][0]
    faced = {t for tag in lands["enumTags"] for t in tag["tileIds"]}
    tile = next(t for t in layer(p["levels"][0], "ground")["gridTiles"] if t["t"] in faced)
    plain = min(faced) - 1
    tile.update(t=plain, src=[(plain % lands["__cWid"]) * 8, (plain // lands["__cWid"]) * 8])


def raise_a_cell(p):
    """A grass cell two heights above its neighbours, drawn as grass: the invisible edge."""
    nav = layer(p["levels"][0], "navigation")
    w, csv = nav["__cWid"], nav["intGridCsv"]
    cell = next(i for i in range(w + 1, len(csv) - w - 1)
                if all(csv[j] == 1 for j in (i, i - 1, i + 1, i - w, i + w)))
    csv[cell] = 3


CASES = [
    ("shows no cliff", flatten_a_cliff),
    ("shows no cliff", raise_a_cell),
    ("uids used twice", lambda p: p["defs"]["layers"][1].update(uid=p["defs"]["layers"][0]["uid"])),
    ("nextUid", lambda p: p.update(nextUid=1)),
    ("iids used twice", lambda p: p["levels"][1].update(iid=p["levels"][0]["iid"])),
    ("IntGrid values for", lambda p: layer(p["levels"][0], "navigation")["intGridCsv"].pop()),
    ("undefined IntGrid values", lambda p: layer(p["levels"][0], "navigation")["intGridCsv"].__setitem__(0, 11)),
    ("does not lie in the tileset", lambda p: layer(p["levels"][0], "ground")["gridTiles"][0].update(t=9999)),
    ("but the image is", lambda p: p["defs"]["tilesets"][0].update(pxWid=64)),
    ("differ from __value",
     lambda p: field(by_identifier(p["levels"][0], "location"), "name").update(__value="elsewhere")),
    ("does not resolve",
     lambda p: field(by_identifier(p["levels"][0], "entity_group"), "entities")["__value"][0].update(entityIid="x")),
    ("transition to missing level",
     lambda p: [f.update(__value="nowhere", realEditorValues=[{"id": "V_String", "params": ["nowhere"]}])
                for f in [field(by_identifier(p["levels"][0], "transition"), "map_name")]]),
    ("lies inside a transition",
     lambda p: by_identifier(p["levels"][0], "location").update(
         px=list(by_identifier(p["levels"][0], "transition")["px"]),
         __grid=list(by_identifier(p["levels"][0], "transition")["__grid"]))),
    ("is not a shipped template",
     lambda p: [f.update(__value="dragon", realEditorValues=[{"id": "V_String", "params": ["dragon"]}])
                for f in [field(by_identifier(p["levels"][0], "spawn_template"), "name")]]),
    ("spawn points", lambda p: layer(p["levels"][0], "entities")["entityInstances"].remove(
        by_identifier(p["levels"][0], "spawn_point"))),
    ("schema:", lambda p: p["levels"][0].update(worldDepth="deep")),
]


def main():
    source_dir, schema_path = sys.argv[1], sys.argv[2]
    project_path = os.path.join(source_dir, "assets", "maps", "duskmere.ldtk")
    with open(schema_path) as f:
        schema = json.load(f)
    with open(project_path) as f:
        shipped = json.load(f)
    passed = failed = 0
    for expected, breaks in CASES:
        project = copy.deepcopy(shipped)
        breaks(project)
        check_map.errors.clear()
        check_map.check_schema(project, schema)
        check_map.check_structure(project, source_dir, os.path.dirname(project_path))
        check_map.check_drops(project)
        check_map.lint(project, source_dir)
        if any(expected in e for e in check_map.errors):
            passed += 1
        else:
            failed += 1
            print(f"FAIL not found: {expected!r}; errors were: {check_map.errors[:5]}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
