/*
 * Builds the JSON text of a level project for the loader and parser tests, which parse it, write
 * it to disk, or first swap pieces of it by searching for exact text. Spelling, spacing and order
 * therefore matter: a search takes the first match, so moving a tileset or layer can redirect an
 * edit to another one. Layers are listed from the top down.
 */
#pragma once
// A small level project written in code: two levels, the second with every kind of layer.
#include <string>

namespace ldtk_test {

// `tileset_path` is the first tileset's relPath; `extra_root` is spliced into the root object.
inline std::string project_text(const std::string& tileset_path = "../sheets/lands.png",
                                const std::string& extra_root = "") {
    // Both arguments are pasted in unescaped. A non-empty extra_root has to end with a comma,
    // because "defs" follows it directly. tileset_path changes the definition of "Lands" alone;
    // the layers go on naming "../sheets/lands.png". The numbers agree with each other: the six
    // IntGrid values fill 3 x 2 cells, and 24 x 16 pixels are 3 x 2 cells of 8. The "not json"
    // entry is deliberate, as custom data may be free text.
    return R"({
  "jsonVersion": "1.5.3", "externalLevels": false, "worlds": [], )" + extra_root + R"(
  "defs": {
    "layers": [
      {"uid": 1, "identifier": "entities", "uiFilterTags": []},
      {"uid": 2, "identifier": "decor", "uiFilterTags": ["above"]},
      {"uid": 3, "identifier": "ground", "uiFilterTags": []},
      {"uid": 4, "identifier": "navigation", "uiFilterTags": ["utility", "navigation"]}
    ],
    "tilesets": [
      {"uid": 10, "identifier": "Lands", "relPath": ")" + tileset_path + R"(", "pxWid": 16, "pxHei": 8,
       "tileGridSize": 8,
       "customData": [{"tileId": 1, "data": "{\"animation\": {\"frames\": [1, 0], \"frame_secs\": 0.5}}"},
                      {"tileId": 0, "data": "not json"}]},
      {"uid": 11, "identifier": "Icons", "relPath": null, "pxWid": 8, "pxHei": 8, "tileGridSize": 8,
       "customData": []}
    ]
  },
  "levels": [
    {"identifier": "first", "iid": "l1", "pxWid": 16, "pxHei": 8, "layerInstances": []},
    {"identifier": "second", "iid": "l2", "pxWid": 24, "pxHei": 16, "layerInstances": [
      {"__identifier": "entities", "__type": "Entities", "__cWid": 3, "__cHei": 2, "__gridSize": 8,
       "__tilesetRelPath": null, "layerDefUid": 1, "intGridCsv": [], "gridTiles": [], "autoLayerTiles": [],
       "entityInstances": [
         {"__identifier": "spawn_point", "iid": "e1", "__grid": [1, 0], "px": [8, 0], "width": 8, "height": 8,
          "fieldInstances": []},
         {"__identifier": "location", "iid": "e2", "__grid": [2, 1], "px": [16, 8], "width": 8, "height": 8,
          "fieldInstances": [{"__identifier": "name", "__value": "door"}]}
       ]},
      {"__identifier": "decor", "__type": "Tiles", "__cWid": 3, "__cHei": 2, "__gridSize": 8,
       "__tilesetRelPath": "../sheets/lands.png", "layerDefUid": 2, "intGridCsv": [],
       "gridTiles": [{"px": [16, 8], "t": 1}], "autoLayerTiles": [], "entityInstances": []},
      {"__identifier": "ground", "__type": "AutoLayer", "__cWid": 3, "__cHei": 2, "__gridSize": 8,
       "__tilesetRelPath": "../sheets/lands.png", "layerDefUid": 3, "intGridCsv": [],
       "gridTiles": [], "autoLayerTiles": [{"px": [0, 0], "t": 0}, {"px": [8, 8], "t": 1}], "entityInstances": []},
      {"__identifier": "navigation", "__type": "IntGrid", "__cWid": 3, "__cHei": 2, "__gridSize": 8,
       "__tilesetRelPath": null, "layerDefUid": 4, "intGridCsv": [1, 1, 10, 0, 2, 1],
       "gridTiles": [], "autoLayerTiles": [], "entityInstances": [
         {"__identifier": "collider", "iid": "e3", "__grid": [0, 0], "px": [0, 0], "width": 16, "height": 8,
          "fieldInstances": []}
       ]}
    ]}
  ]
})";
}

} // namespace ldtk_test
