#!/usr/bin/env python3
"""Checks the shipped level project: the LDtk 1.5.3 schema (Draft 7), what the schema cannot see
(unique uids and iids, resolving references, nextUid, CSV lengths, entity references, tileset
sizes, realEditorValues), and the game's own rules for its content: every drop a walker cannot
step down is drawn as a cliff.

    check_map.py SOURCE_DIR SCHEMA           the project
    check_map.py SOURCE_DIR --sprite-keys    the templates' sprite keys against the manifests
"""
import glob
import json
import os
import struct
import sys

import jsonschema

errors = []


def fail(message):
    errors.append(message)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def check_schema(project, schema):
    validator = jsonschema.Draft7Validator(schema)
    for e in sorted(validator.iter_errors(project), key=lambda e: list(e.absolute_path)):
        fail(f"schema: {'/'.join(str(p) for p in e.absolute_path)}: {e.message[:200]}")


def check_structure(project, source_dir, project_dir):
    defs = project["defs"]
    uids = []
    layer_defs = {l["uid"]: l for l in defs["layers"]}
    entity_defs = {e["uid"]: e for e in defs["entities"]}
    tilesets = {t["uid"]: t for t in defs["tilesets"]}
    uids += [d["uid"] for d in defs["layers"] + defs["entities"] + defs["tilesets"]]
    for e in defs["entities"]:
        uids += [f["uid"] for f in e["fieldDefs"]]
    uids += [e["uid"] for e in defs["enums"]]
    uids += [l["uid"] for l in project["levels"]]
    dupes = {u for u in uids if uids.count(u) > 1}
    if dupes:
        fail(f"uids used twice: {sorted(dupes)}")
    if uids and project["nextUid"] <= max(uids):
        fail(f"nextUid {project['nextUid']} is not above the largest uid {max(uids)}")

    iids = [project["iid"]]
    for t in tilesets.values():
        if t["relPath"] is None:
            continue
        image = os.path.normpath(os.path.join(project_dir, t["relPath"]))
        if not os.path.exists(image):
            fail(f"tileset {t['identifier']}: {t['relPath']} does not exist")
            continue
        w, h = png_size(image)
        if (t["pxWid"], t["pxHei"]) != (w, h):
            fail(f"tileset {t['identifier']}: size {t['pxWid']}x{t['pxHei']} but the image is {w}x{h}")
        g = t["tileGridSize"]
        if (t["__cWid"], t["__cHei"]) != (w // g, h // g) or t["spacing"] or t["padding"]:
            fail(f"tileset {t['identifier']}: cells do not match the image")
    for l in defs["layers"]:
        if l["tilesetDefUid"] is not None and l["tilesetDefUid"] not in tilesets:
            fail(f"layer definition {l['identifier']} names a missing tileset")

    entities_by_level = {}
    for level in project["levels"]:
        iids.append(level["iid"])
        by_iid = {}
        entities_by_level[level["iid"]] = by_iid
        if [li["layerDefUid"] for li in level["layerInstances"]] != [l["uid"] for l in defs["layers"]]:
            fail(f"{level['identifier']}: layer instances do not follow the layer definitions")
        for li in level["layerInstances"]:
            iids.append(li["iid"])
            where = f"{level['identifier']}/{li['__identifier']}"
            ldef = layer_defs.get(li["layerDefUid"])
            if not ldef:
                fail(f"{where}: unknown layer definition {li['layerDefUid']}")
                continue
            if ldef["identifier"] != li["__identifier"] or ldef["type"] != li["__type"]:
                fail(f"{where}: identifier or type differ from the definition")
            if li["levelId"] != level["uid"]:
                fail(f"{where}: levelId is not the level's uid")
            if li["__cWid"] * li["__gridSize"] != level["pxWid"] or li["__cHei"] * li["__gridSize"] != level["pxHei"]:
                fail(f"{where}: cells do not cover the level")
            cells = li["__cWid"] * li["__cHei"]
            if li["__type"] == "IntGrid":
                if len(li["intGridCsv"]) != cells:
                    fail(f"{where}: {len(li['intGridCsv'])} IntGrid values for {cells} cells")
                allowed = {0} | {v["value"] for v in ldef["intGridValues"]}
                bad = set(li["intGridCsv"]) - allowed
                if bad:
                    fail(f"{where}: undefined IntGrid values {sorted(bad)}")
            elif li["intGridCsv"]:
                fail(f"{where}: only IntGrid layers hold CSV values")
            ts_uid = li["__tilesetDefUid"]
            if ts_uid != ldef["tilesetDefUid"]:
                fail(f"{where}: tileset differs from the definition")
            tiles = li["gridTiles"] + li["autoLayerTiles"]
            if tiles and ts_uid is None:
                fail(f"{where}: tiles without a tileset")
            if ts_uid is not None:
                ts = tilesets[ts_uid]
                if li["__tilesetRelPath"] != ts["relPath"]:
                    fail(f"{where}: __tilesetRelPath differs from the tileset's relPath")
                count = ts["__cWid"] * ts["__cHei"]
                g = ts["tileGridSize"]
                for t in tiles:
                    src = [(t["t"] % ts["__cWid"]) * g, (t["t"] // ts["__cWid"]) * g]
                    if not 0 <= t["t"] < count or t["src"] != src:
                        fail(f"{where}: tile {t} does not lie in the tileset")
                        break
                    if t["px"][0] % li["__gridSize"] or t["px"][1] % li["__gridSize"]:
                        fail(f"{where}: tile {t} is off the grid")
                        break
            for e in li["entityInstances"]:
                iids.append(e["iid"])
                by_iid[e["iid"]] = (li["iid"], e)
                edef = entity_defs.get(e["defUid"])
                if not edef or edef["identifier"] != e["__identifier"]:
                    fail(f"{where}: entity {e['iid']} does not match its definition")
                    continue
                fdefs = {f["uid"]: f for f in edef["fieldDefs"]}
                if e["__grid"] != [e["px"][0] // li["__gridSize"], e["px"][1] // li["__gridSize"]]:
                    fail(f"{where}: entity {e['iid']} __grid does not match px")
                if [f["defUid"] for f in e["fieldInstances"]] != list(fdefs):
                    fail(f"{where}: entity {e['iid']} fields do not follow the definition")
                for f in e["fieldInstances"]:
                    fdef = fdefs.get(f["defUid"])
                    if not fdef or fdef["identifier"] != f["__identifier"] or fdef["__type"] != f["__type"]:
                        fail(f"{where}: field {f['__identifier']} of {e['iid']} does not match its definition")
                        continue
                    values = f["__value"] if fdef["isArray"] else [f["__value"]]
                    real = [r["params"][0] for r in f["realEditorValues"]]
                    plain = [v["entityIid"] if isinstance(v, dict) else v for v in values]
                    if real != plain:
                        fail(f"{where}: realEditorValues of {f['__identifier']} on {e['iid']} differ from __value")
    dupes = {i for i in iids if iids.count(i) > 1}
    if dupes:
        fail(f"iids used twice: {sorted(dupes)}")

    # Entity references land on an entity of the level and layer they name.
    for level in project["levels"]:
        for iid, (_, e) in entities_by_level[level["iid"]].items():
            for f in e["fieldInstances"]:
                if "EntityRef" not in f["__type"]:
                    continue
                refs = f["__value"] if isinstance(f["__value"], list) else [f["__value"]]
                for r in refs:
                    target = entities_by_level.get(r["levelIid"], {}).get(r["entityIid"])
                    if not target or target[0] != r["layerIid"] or r["worldIid"] != project["dummyWorldIid"]:
                        fail(f"{level['identifier']}: reference {r} from {iid} does not resolve")


# Where a neighbour lies, in the editor's cells (row 0 at the top), by the side it is on.
SIDES = {"North": (0, -1), "East": (1, 0), "South": (0, 1), "West": (-1, 0)}


def cliff_faces(project):
    """Per tileset uid, the sides each tile shows a cliff face on, from the tileset's tags of the
    CliffFace enum."""
    enums = {e["uid"]: e for e in project["defs"]["enums"]}
    faces = {}
    for t in project["defs"]["tilesets"]:
        enum = enums.get(t["tagsSourceEnumUid"])
        tiles = faces.setdefault(t["uid"], {})
        if not enum or enum["identifier"] != "CliffFace":
            continue
        for tag in t["enumTags"]:
            if tag["enumValueId"] in SIDES:
                for tile in tag["tileIds"]:
                    tiles.setdefault(tile, set()).add(tag["enumValueId"])
    return faces


def check_drops(project):
    """A walker steps only between heights at most one apart, so every larger drop between walkable
    neighbours must be drawn: the higher tile shows a cliff face on the side of the lower one."""
    faces = cliff_faces(project)
    nav_uids = {l["uid"] for l in project["defs"]["layers"] if "navigation" in l["uiFilterTags"]}
    for level in project["levels"]:
        navs = [li for li in level["layerInstances"] if li["layerDefUid"] in nav_uids]
        if not navs:
            continue
        w, h = navs[0]["__cWid"], navs[0]["__cHei"]
        if any((li["__cWid"], li["__cHei"], len(li["intGridCsv"])) != (w, h, w * h) for li in navs):
            continue  # reported by the structure checks
        height = {}
        for y in range(h):
            for x in range(w):
                values = [li["intGridCsv"][y * w + x] for li in navs]
                if all(1 <= v <= 9 for v in values):
                    height[(x, y)] = min(values)
        shown = {}
        for li in level["layerInstances"]:
            tiles = faces.get(li["__tilesetDefUid"], {})
            for t in li["gridTiles"] + li["autoLayerTiles"]:
                cell = (t["px"][0] // li["__gridSize"], t["px"][1] // li["__gridSize"])
                shown.setdefault(cell, set()).update(tiles.get(t["t"], ()))
        for (x, y), top in sorted(height.items()):
            for side, (dx, dy) in SIDES.items():
                low = height.get((x + dx, y + dy))
                if low is not None and top - low > 1 and side not in shown.get((x, y), ()):
                    fail(f"{level['identifier']}: the drop from height {top} at cell ({x}, {y}) to {low} "
                         f"shows no cliff on its {side.lower()} side")


def shipped_templates(source_dir):
    ids, sprites = set(), {}
    for path in glob.glob(os.path.join(source_dir, "assets", "templates", "**", "*.tm.json"), recursive=True):
        with open(path) as f:
            data = json.load(f)
        for t in data if isinstance(data, list) else [data]:
            ids.add(t["id"])
            sprites[t["id"]] = t.get("sprite")
    return ids, sprites


def registered_sprite_keys(source_dir):
    """Animated sets of the entity manifest and image keys of the static images manifest."""
    def strings(v):
        if isinstance(v, str):
            yield v
        elif isinstance(v, list):
            for x in v:
                yield from strings(x)
        elif isinstance(v, dict):
            for x in v.values():
                yield from strings(x)

    atlases, images = set(), set()
    entities = os.path.join(source_dir, "assets", "entities", "entities.json")
    if os.path.exists(entities):
        with open(entities) as f:
            atlases = set(strings(json.load(f)))
    else:
        fail("no entity manifest at assets/entities/entities.json")
    static = os.path.join(source_dir, "assets", "sprites", "static", "images.manifest.json")
    if os.path.exists(static):
        with open(static) as f:
            images = set(json.load(f).get("images", {}).values())
    else:
        fail("no static images manifest at assets/sprites/static/images.manifest.json")
    return atlases, images


def lint_sprite_keys(source_dir):
    _, sprites = shipped_templates(source_dir)
    atlases, images = registered_sprite_keys(source_dir)
    for tid, sprite in sorted(sprites.items()):
        if isinstance(sprite, str) and sprite not in images:
            fail(f"template {tid}: image key {sprite!r} is not registered")
        if isinstance(sprite, dict) and sprite.get("atlas") not in atlases:
            fail(f"template {tid}: sprite set {sprite.get('atlas')!r} is not in the entity manifest")


def lint(project, source_dir):
    levels = {l["identifier"]: l for l in project["levels"]}
    template_ids, _ = shipped_templates(source_dir)

    def entities(level):
        for li in level["layerInstances"]:
            yield from li["entityInstances"]

    def field(e, name):
        return next((f["__value"] for f in e["fieldInstances"] if f["__identifier"] == name), None)

    def locations(level):
        return {field(e, "name"): e for e in entities(level) if e["__identifier"] == "location"}

    if project["levels"][0]["identifier"] != "the_academy_of_tests_entrance":
        fail("the first level must be the_academy_of_tests_entrance")
    links = set()
    for level in project["levels"]:
        name = level["identifier"]
        es = list(entities(level))
        by_iid = {e["iid"]: e for e in es}
        spawns = [e for e in es if e["__identifier"] == "spawn_point"]
        if len(spawns) != 1:
            fail(f"{name}: {len(spawns)} spawn points")
        transitions = [e for e in es if e["__identifier"] == "transition"]
        for loc_name, loc in locations(level).items():
            for t in transitions:
                if (t["px"][0] <= loc["px"][0] < t["px"][0] + t["width"] and
                        t["px"][1] <= loc["px"][1] < t["px"][1] + t["height"]):
                    fail(f"{name}: location {loc_name} lies inside a transition")
        for t in transitions:
            target, location = field(t, "map_name"), field(t, "location")
            if target not in levels:
                fail(f"{name}: transition to missing level {target!r}")
            elif location not in locations(levels[target]):
                fail(f"{name}: transition to {target} names missing location {location!r}")
            links.add((name, target))
        for e in es:
            if e["__identifier"] == "spawn_template" and field(e, "name") not in template_ids:
                fail(f"{name}: spawn_template {field(e, 'name')!r} is not a shipped template")
            if e["__identifier"] == "entity_group":
                for ref in field(e, "entities") or []:
                    member = by_iid.get(ref["entityIid"])
                    if not member or member["__identifier"] != "spawn_template":
                        fail(f"{name}: group {e['iid']} lists {ref['entityIid']}, which is no template of the level")
    for a, b in links:
        if (b, a) not in links:
            fail(f"{a} leads to {b} but no transition leads back")


def main():
    source_dir = sys.argv[1]
    if sys.argv[2] == "--sprite-keys":
        lint_sprite_keys(source_dir)
        return report()
    schema_path = sys.argv[2]
    project_path = os.path.join(source_dir, "assets", "maps", "duskmere.ldtk")
    with open(schema_path) as f:
        schema = json.load(f)
    with open(project_path) as f:
        project = json.load(f)
    check_schema(project, schema)
    check_structure(project, source_dir, os.path.dirname(project_path))
    check_drops(project)
    lint(project, source_dir)
    report()


def report():
    for e in errors:
        print("FAIL", e)
    print(f"{0 if errors else 1} passed, {1 if errors else 0} failed")
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
