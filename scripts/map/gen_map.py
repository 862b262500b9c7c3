#!/usr/bin/env python3
"""Writes the level project assets/maps/duskmere.ldtk (LDtk 1.5.3) from the level plans below.

The output is deterministic: identifiers and iids derive from names, so a rerun without changes
rewrites the same file. Tileset sizes are read from the sheets in assets/spritesheets.

    python3 scripts/map/gen_map.py
"""
import json
import os
import random
import struct
import uuid

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "assets", "maps", "duskmere.ldtk")
SHEETS = os.path.join(ROOT, "assets", "spritesheets")
GRID = 8
NS = uuid.UUID("6d1b5f2e-4c1a-4b8e-9a51-3f0c2d7e8a90")

BLOCKED = 10


def iid(name):
    return str(uuid.uuid5(NS, name))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class Uids:
    def __init__(self):
        self.next = 1

    def take(self):
        u = self.next
        self.next += 1
        return u


UIDS = Uids()

# ---- tilesets -------------------------------------------------------------------------------

# Tile ids of the art generator's sheets (16 columns of 8-pixel cells, see tools/art).
LANDS = {"grass": [0, 1, 2, 3, 4, 5], "dirt": 16, "sand": 32, "water": 80,
         "ripples": [80, 81, 82, 83], "crown": [128, 129, 130, 131], "trunk": 144, "rock": 160, "plateau": 176,
         "flowers": 208, "road": 224, "ramp": 240}
# The plateau, road and ramp rows hold sixteen tiles each: the family's first tile plus the sides
# it shows an edge on (north 1, east 2, south 4, west 8; north is the top of the level).
SIDES = {"North": (1, 0, -1), "East": (2, 1, 0), "South": (4, 0, 1), "West": (8, -1, 0)}
EDGED = ("plateau", "road", "ramp")
# Raised ground shows a cliff face on every side where a walker cannot step down.
RAISED = ("plateau", "ramp")


def family(tile):
    return next((f for f in EDGED if tile is not None and LANDS[f] <= tile < LANDS[f] + 16), None)
INTERIOR = {"boards": 0, "flags": 16, "rug": 32, "wall_top": 48, "wall": 64, "door": 80, "table": 96}
EXTERIOR = {"wall_top": 0, "wall": 16, "roof": 64, "roof_edge": 80, "door": 96, "post": 112}


def tileset_def(name, custom):
    w, h = png_size(os.path.join(SHEETS, name + ".png"))
    return {
        "__cWid": w // GRID, "__cHei": h // GRID, "identifier": name, "uid": UIDS.take(),
        "relPath": f"../spritesheets/{name}.png", "embedAtlas": None, "pxWid": w, "pxHei": h,
        "tileGridSize": GRID, "spacing": 0, "padding": 0, "tags": [], "tagsSourceEnumUid": None,
        "enumTags": [], "customData": [{"tileId": t, "data": json.dumps(d)} for t, d in custom],
        "savedSelections": [], "cachedPixelData": None,
    }


# Tiles of the lands sheet tagged with the sides their cliff faces show, so the editor lists them
# and the map checks can see where a drop is drawn.
CLIFF_FACE = {
    "identifier": "CliffFace", "uid": None, "externalRelPath": None, "externalFileChecksum": None,
    "iconTilesetUid": None, "tags": [],
    "values": [{"id": side, "tileRect": None, "color": color}
               for side, color in zip(SIDES, (0x5FA8D3, 0xD3A35F, 0xD35F5F, 0x8F5FD3))],
}


def cliff_tags():
    return [{"enumValueId": side, "tileIds": raw([LANDS[f] + m for f in RAISED for m in range(16) if m & bit])}
            for side, (bit, _, _) in SIDES.items()]


TILESETS = {
    "duskmere_lands": tileset_def("duskmere_lands", [
        (LANDS["water"], {"animation": {"frames": LANDS["ripples"], "frame_secs": 0.25}}),
    ]),
    "structures_interior": tileset_def("structures_interior", []),
    "structures_exterior": tileset_def("structures_exterior", []),
}

# ---- layer definitions (editor stack, top first) ---------------------------------------------


def layer_def(identifier, kind, tileset=None, tags=(), int_values=()):
    return {
        "__type": kind, "identifier": identifier, "type": kind, "uid": UIDS.take(), "doc": None,
        "uiColor": None, "gridSize": GRID, "guideGridWid": 0, "guideGridHei": 0, "displayOpacity": 1,
        "inactiveOpacity": 0.6, "hideInList": False, "hideFieldsWhenInactive": True,
        "canSelectWhenInactive": True, "renderInWorldView": True, "pxOffsetX": 0, "pxOffsetY": 0,
        "parallaxFactorX": 0, "parallaxFactorY": 0, "parallaxScaling": True, "requiredTags": [],
        "excludedTags": [], "autoTilesKilledByOtherLayerUid": None, "uiFilterTags": list(tags),
        "useAsyncRender": False, "intGridValues": list(int_values), "intGridValuesGroups": [],
        "autoRuleGroups": [], "autoSourceLayerDefUid": None,
        "tilesetDefUid": TILESETS[tileset]["uid"] if tileset else None, "tilePivotX": 0, "tilePivotY": 0,
        "biomeFieldUid": None,
    }


HEIGHT_NAMES = ["One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"]
NAV_VALUES = [{"value": i + 1, "identifier": n, "color": "#%02X%02X40" % (40 + i * 20, 200 - i * 15), "tile": None,
               "groupUid": 0} for i, n in enumerate(HEIGHT_NAMES)]
NAV_VALUES.append({"value": BLOCKED, "identifier": "BLOCKED", "color": "#C02020", "tile": None, "groupUid": 0})

LAYERS = [
    layer_def("entities", "Entities"),
    layer_def("above", "Tiles", "duskmere_lands", ["above"]),
    layer_def("buildings", "Tiles", "structures_exterior"),
    layer_def("structures", "Tiles", "structures_interior"),
    layer_def("ground", "Tiles", "duskmere_lands"),
    layer_def("navigation", "IntGrid", None, ["utility", "navigation"], NAV_VALUES),
]
LAYER = {l["identifier"]: l for l in LAYERS}

# ---- entity definitions -----------------------------------------------------------------------


def field_def(identifier, kind):
    ref = kind == "Array<EntityRef>"
    return {
        "identifier": identifier, "doc": None, "__type": kind,
        "uid": UIDS.take(), "type": "F_EntityRef" if ref else "F_String", "isArray": ref, "canBeNull": False,
        "arrayMinLength": None, "arrayMaxLength": None, "editorDisplayMode": "RefLinkBetweenCenters" if ref else "ValueOnly",
        "editorDisplayScale": 1, "editorDisplayPos": "Above", "editorLinkStyle": "StraightArrow",
        "editorDisplayColor": None, "editorAlwaysShow": False, "editorShowInWorld": True,
        "editorCutLongValues": True, "editorTextSuffix": None, "editorTextPrefix": None,
        "useForSmartColor": False, "exportToToc": False, "searchable": False, "min": None, "max": None,
        "regex": None, "acceptFileTypes": None, "defaultOverride": None, "textLanguageMode": None,
        "symmetricalRef": False, "autoChainRef": True, "allowOutOfLevelRef": False, "allowedRefs": "OnlySame",
        "allowedRefsEntityUid": None, "allowedRefTags": [], "tilesetUid": None,
    }


def entity_def(identifier, color, fields=(), resizable=False):
    return {
        "identifier": identifier, "uid": UIDS.take(), "tags": [], "exportToToc": False,
        "allowOutOfBounds": False, "doc": None, "width": GRID, "height": GRID,
        "resizableX": resizable, "resizableY": resizable, "minWidth": None, "maxWidth": None,
        "minHeight": None, "maxHeight": None, "keepAspectRatio": False, "tileOpacity": 1,
        "fillOpacity": 0.08, "lineOpacity": 1, "hollow": False, "color": color, "renderMode": "Rectangle",
        "showName": True, "tilesetId": None, "tileRenderMode": "FitInside", "tileRect": None,
        "uiTileRect": None, "nineSliceBorders": [], "maxCount": 0, "limitScope": "PerLevel",
        "limitBehavior": "MoveLastOne", "pivotX": 0, "pivotY": 0,
        "fieldDefs": [field_def(name, kind) for name, kind in fields],
    }


ENTITIES = [
    entity_def("spawn_point", "#5FD35F"),
    entity_def("location", "#5F9FD3", [("name", "String")]),
    entity_def("transition", "#D3A35F", [("map_name", "String"), ("location", "String")], resizable=True),
    entity_def("spawn_template", "#D35F5F", [("name", "String")]),
    entity_def("entity_group", "#B05FD3", [("entities", "Array<EntityRef>")]),
    entity_def("collider", "#808080", resizable=True),
]
ENTITY = {e["identifier"]: e for e in ENTITIES}

WORLD_IID = iid("world")

# ---- levels -----------------------------------------------------------------------------------


class Plan:
    """A level being drawn: per-cell ground, structure and overlay tiles, heights and entities."""

    def __init__(self, name, w, h, seed):
        self.name, self.w, self.h = name, w, h
        self.rng = random.Random(seed)
        self.ground = [[None] * w for _ in range(h)]
        self.structures = [[None] * w for _ in range(h)]
        self.buildings = [[None] * w for _ in range(h)]
        self.above = [[None] * w for _ in range(h)]
        self.nav = [[1] * w for _ in range(h)]
        self.entities = []  # (def identifier, name key, cell x, cell y, w px, h px, fields)

    def fill_ground(self, x0, y0, x1, y1, tile):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.ground[y][x] = tile() if callable(tile) else tile

    def border(self, tile_layer, tile):
        for y in range(self.h):
            for x in range(self.w):
                if x in (0, self.w - 1) or y in (0, self.h - 1):
                    tile_layer[y][x] = tile
                    self.nav[y][x] = BLOCKED

    def entity(self, kind, key, x, y, fields=(), w=GRID, h=GRID):
        self.entities.append((kind, key, x, y, w, h, list(fields)))


def tree_border(p):
    for y in range(p.h):
        for x in range(p.w):
            if x in (0, p.w - 1) or y in (0, p.h - 1):
                p.above[y][x] = LANDS["crown"][(x + y) % 4]
                p.ground[y][x] = LANDS["trunk"]
                p.nav[y][x] = BLOCKED


def entrance():
    p = Plan("the_academy_of_tests_entrance", 100, 40, 1)
    p.fill_ground(0, 0, p.w, p.h, lambda: p.rng.choice(LANDS["grass"]) if p.rng.random() > 0.06 else LANDS["flowers"])
    p.fill_ground(1, 19, 99, 22, LANDS["road"])
    # A ring of trees: trunks block the way, their crowns draw above the actors.
    tree_border(p)
    # The gate of the hall in the north-west and the road east stay open.
    for x in (3, 4):
        p.above[0][x] = None
        p.ground[0][x] = LANDS["road"]
    for y in range(19, 22):
        p.above[y][p.w - 1] = None
        p.ground[y][p.w - 1] = LANDS["road"]
        p.nav[y][p.w - 1] = 1
    for x in (3, 4):
        p.nav[0][x] = 1
    # A pond with animated water.
    for y in range(27, 33):
        for x in range(20, 30):
            p.ground[y][x] = LANDS["water"]
            p.nav[y][x] = BLOCKED
    # A ramp rising east (heights 1 to 4) onto a plateau of height 4; the cliffs are drawn below.
    for y in range(6, 15):
        for i, x in enumerate(range(40, 44)):
            p.nav[y][x] = i + 1
            p.ground[y][x] = LANDS["ramp"]
        for x in range(44, 56):
            p.nav[y][x] = 4
            p.ground[y][x] = LANDS["plateau"]
    # A shed of stone walls under a roof.
    for y in range(30, 34):
        for x in range(60, 66):
            p.buildings[y][x] = EXTERIOR["roof_edge"] if y == 33 else EXTERIOR["roof"]
            p.nav[y][x] = BLOCKED
    for x in range(60, 66):
        p.buildings[34][x] = EXTERIOR["door"] if x == 62 else EXTERIOR["wall"]
        p.nav[34][x] = BLOCKED

    p.entity("spawn_point", "spawn", 6, 20)
    p.entity("location", "from_hall", 4, 3, [("name", "from_hall")])
    p.entity("location", "from_outskirts", 95, 20, [("name", "from_outskirts")])
    p.entity("transition", "to_hall", 3, 0, [("map_name", "the_academy_of_tests_hall"), ("location", "from_entrance")],
             w=16, h=8)
    p.entity("transition", "to_outskirts", 98, 19, [("map_name", "duskmere_outskirts"), ("location", "from_entrance")],
             w=8, h=24)
    p.entity("spawn_template", "chest", 12, 24, [("name", "town_chest")])
    p.entity("spawn_template", "aldric", 14, 16, [("name", "aldric")])
    p.entity("spawn_template", "ogre", 70, 8, [("name", "test_ogre")])
    # The first fight: two goblins astride the road, in sight from each of its rows well before the
    # ogre off to the north-east could see a walker; the warband waits on the next level.
    p.entity("spawn_template", "hunter", 34, 25, [("name", "test_swamp_orc_hunter")])
    p.entity("spawn_template", "blade", 38, 16, [("name", "test_swamp_orc_blade")])
    p.entity("entity_group", "orc_band", 36, 23, [("entities", ["hunter", "blade"])])
    p.entity("collider", "shed", 60, 30, w=48, h=40)
    return p


def hall():
    p = Plan("the_academy_of_tests_hall", 30, 20, 2)
    p.fill_ground(0, 0, p.w, p.h, LANDS["dirt"])
    for y in range(p.h):
        for x in range(p.w):
            p.structures[y][x] = INTERIOR["boards"] if (x + y) % 7 else INTERIOR["flags"]
    p.border(p.structures, INTERIOR["wall"])
    for x in (14, 15):
        p.structures[p.h - 1][x] = INTERIOR["door"]
        p.nav[p.h - 1][x] = 1
    for y in range(6, 9):
        for x in range(10, 20):
            p.structures[y][x] = INTERIOR["rug"]
    p.structures[4][5] = INTERIOR["table"]
    p.nav[4][5] = BLOCKED
    p.entity("spawn_point", "spawn", 15, 10)
    p.entity("location", "from_entrance", 15, 16, [("name", "from_entrance")])
    p.entity("transition", "to_entrance", 14, 19, [("map_name", "the_academy_of_tests_entrance"),
                                                   ("location", "from_hall")], w=16, h=8)
    p.entity("spawn_template", "beholder", 6, 3, [("name", "test_beholder")])
    return p


def outskirts():
    p = Plan("duskmere_outskirts", 50, 30, 3)
    p.fill_ground(0, 0, p.w, p.h, lambda: p.rng.choice(LANDS["grass"]))
    p.fill_ground(0, 13, 30, 16, LANDS["road"])
    p.fill_ground(30, 5, 48, 25, LANDS["sand"])
    tree_border(p)
    for y in range(13, 16):
        p.above[y][0] = None
        p.ground[y][0] = LANDS["road"]
        p.nav[y][0] = 1
    for x, y in ((20, 5), (21, 5), (22, 6), (12, 22)):
        p.ground[y][x] = LANDS["rock"]
        p.nav[y][x] = BLOCKED
    p.entity("spawn_point", "spawn", 4, 14)
    p.entity("location", "from_entrance", 4, 14, [("name", "from_entrance")])
    p.entity("transition", "to_entrance", 0, 13, [("map_name", "the_academy_of_tests_entrance"),
                                                  ("location", "from_outskirts")], w=8, h=24)
    p.entity("spawn_template", "shaman", 40, 10, [("name", "orc_shaman")])
    p.entity("spawn_template", "bow", 42, 20, [("name", "swamp_bow_orc")])
    p.entity("spawn_template", "blade", 38, 18, [("name", "swamp_blade_orc")])
    p.entity("spawn_template", "troll", 44, 14, [("name", "trollest")])
    p.entity("entity_group", "warband", 40, 15, [("entities", ["shaman", "bow", "blade"])])
    return p


def walkable(value):
    return 1 <= value <= 9


def draw_edges(p):
    """Gives road, plateau and ramp tiles their edges: a road's verge where the road ends inside the
    level, a cliff face wherever a walker standing on raised ground cannot step down (heights more
    than one apart). Every such drop must fall from ground that can show a face."""
    edged = [[0] * p.w for _ in range(p.h)]
    for y in range(p.h):
        for x in range(p.w):
            kind = family(p.ground[y][x])
            for bit, dx, dy in SIDES.values():
                nx, ny = x + dx, y + dy
                if not (0 <= nx < p.w and 0 <= ny < p.h):
                    continue
                if kind == "road" and family(p.ground[ny][nx]) != "road":
                    edged[y][x] |= bit
                h, lower = p.nav[y][x], p.nav[ny][nx]
                if walkable(h) and walkable(lower) and h - lower > 1:
                    if kind not in RAISED:
                        raise SystemExit(f"{p.name}: the drop at ({x}, {y}) falls from ground without cliffs")
                    edged[y][x] |= bit
    for y in range(p.h):
        for x in range(p.w):
            if family(p.ground[y][x]):
                p.ground[y][x] = LANDS[family(p.ground[y][x])] + edged[y][x]


# ---- serialising ------------------------------------------------------------------------------

RAW = {}


def raw(value):
    """A value written on one line inside the indented file."""
    key = f"@@RAW{len(RAW)}@@"
    RAW[key] = json.dumps(value, separators=(",", ":"))
    return key


def raw_items(values):
    """Items written on one line inside a list of the indented file."""
    key = f"@@RAW{len(RAW)}@@"
    RAW[key] = ",".join(json.dumps(v) for v in values)
    return key


def tiles_of(plan, grid, tileset, layer_iid):
    cols = TILESETS[tileset]["__cWid"]
    out = []
    for y in range(plan.h):
        for x in range(plan.w):
            t = grid[y][x]
            if t is None:
                continue
            out.append(raw({"px": [x * GRID, y * GRID], "src": [(t % cols) * GRID, (t // cols) * GRID], "f": 0,
                            "t": t, "d": [x + y * plan.w], "a": 1}))
    return out


def field_value(level, plan, kind, value, layer_iid):
    if kind == "Array<EntityRef>":
        refs = [{"entityIid": iid(f"{plan.name}/entity/{k}"), "layerIid": layer_iid, "levelIid": level,
                 "worldIid": WORLD_IID} for k in value]
        return refs, [{"id": "V_String", "params": [r["entityIid"]]} for r in refs]
    return value, [{"id": "V_String", "params": [value]}]


def level_json(plan, uid, world_x):
    level_iid = iid(f"{plan.name}/level")
    layer_iids = {l["identifier"]: iid(f"{plan.name}/layer/{l['identifier']}") for l in LAYERS}
    instances = []
    for ldef in LAYERS:
        name = ldef["identifier"]
        tileset = next((t for t in TILESETS.values() if t["uid"] == ldef["tilesetDefUid"]), None)
        inst = {
            "__identifier": name, "__type": ldef["type"], "__cWid": plan.w, "__cHei": plan.h,
            "__gridSize": GRID, "__opacity": 1, "__pxTotalOffsetX": 0, "__pxTotalOffsetY": 0,
            "__tilesetDefUid": tileset["uid"] if tileset else None,
            "__tilesetRelPath": tileset["relPath"] if tileset else None,
            "iid": layer_iids[name], "levelId": uid, "layerDefUid": ldef["uid"], "pxOffsetX": 0, "pxOffsetY": 0,
            "visible": True, "optionalRules": [], "intGridCsv": [], "autoLayerTiles": [], "seed": 1000 + uid,
            "overrideTilesetUid": None, "gridTiles": [], "entityInstances": [],
        }
        if name == "navigation":
            inst["intGridCsv"] = [raw_items(row) for row in plan.nav]
        elif name in ("above", "buildings", "structures", "ground"):
            grid = {"above": plan.above, "buildings": plan.buildings, "structures": plan.structures,
                    "ground": plan.ground}[name]
            inst["gridTiles"] = tiles_of(plan, grid, tileset["identifier"], layer_iids[name])
        elif name == "entities":
            for kind, key, x, y, w, h, fields in plan.entities:
                edef = ENTITY[kind]
                fdefs = {f["identifier"]: f for f in edef["fieldDefs"]}
                finsts = []
                for fname, fval in fields:
                    value, real = field_value(level_iid, plan, fdefs[fname]["__type"], fval, layer_iids["entities"])
                    finsts.append({"__identifier": fname, "__type": fdefs[fname]["__type"], "__value": value,
                                   "__tile": None, "defUid": fdefs[fname]["uid"], "realEditorValues": real})
                inst["entityInstances"].append({
                    "__identifier": kind, "__grid": [x, y], "__pivot": [0, 0], "__tags": [], "__tile": None,
                    "__smartColor": edef["color"], "iid": iid(f"{plan.name}/entity/{key}"), "width": w, "height": h,
                    "defUid": edef["uid"], "px": [x * GRID, y * GRID], "fieldInstances": finsts,
                    "__worldX": world_x + x * GRID, "__worldY": y * GRID,
                })
        instances.append(inst)
    return {
        "identifier": plan.name, "iid": level_iid, "uid": uid, "worldX": world_x, "worldY": 0, "worldDepth": 0,
        "pxWid": plan.w * GRID, "pxHei": plan.h * GRID, "__bgColor": "#696A79", "bgColor": None,
        "useAutoIdentifier": False, "bgRelPath": None, "bgPos": None, "bgPivotX": 0.5, "bgPivotY": 0.5,
        "__smartColor": "#ADADB5", "__bgPos": None, "externalRelPath": None, "fieldInstances": [],
        "layerInstances": instances, "__neighbours": [],
    }


def main():
    plans = [entrance(), hall(), outskirts()]
    levels = []
    world_x = 0
    for plan in plans:
        draw_edges(plan)
        levels.append(level_json(plan, UIDS.take(), world_x))
        world_x += plan.w * GRID + 64
    CLIFF_FACE["uid"] = UIDS.take()
    lands = TILESETS["duskmere_lands"]
    lands["tagsSourceEnumUid"] = CLIFF_FACE["uid"]
    lands["enumTags"] = cliff_tags()
    project = {
        "iid": iid("project"), "jsonVersion": "1.5.3", "appBuildId": 473703, "nextUid": UIDS.next,
        "identifierStyle": "Free", "toc": [], "worldLayout": "Free", "worldGridWidth": 256, "worldGridHeight": 256,
        "defaultLevelWidth": 256, "defaultLevelHeight": 256, "defaultPivotX": 0, "defaultPivotY": 0,
        "defaultGridSize": GRID, "defaultEntityWidth": GRID, "defaultEntityHeight": GRID, "bgColor": "#40465B",
        "defaultLevelBgColor": "#696A79", "minifyJson": False, "externalLevels": False, "exportTiled": False,
        "simplifiedExport": False, "imageExportMode": "None", "exportLevelBg": True, "pngFilePattern": None,
        "backupOnSave": False, "backupLimit": 10, "backupRelPath": None, "levelNamePattern": "Level_%idx",
        "tutorialDesc": None, "customCommands": [], "flags": [], "dummyWorldIid": WORLD_IID,
        "defs": {"layers": LAYERS, "entities": ENTITIES, "tilesets": list(TILESETS.values()), "enums": [CLIFF_FACE],
                 "externalEnums": [], "levelFields": []},
        "levels": levels, "worlds": [],
    }
    text = json.dumps(project, indent="\t")
    for key, value in RAW.items():
        text = text.replace(f'"{key}"', value)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
