#pragma once
// Texture-atlas layout files (".atlas.json"): the sheet's pixel size and its frames in index order.
//
//     {"size": [64, 32], "textures": [{"min": [0, 0], "max": [16, 16]}, ...]}
#include "engine/app/fwd.hpp"
#include "engine/asset/loader.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/json/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::assets::texture_atlas_loader {

// Rectangles are taken as written: outside the sheet, empty or inverted ones are kept.
std::expected<engine::asset::TextureAtlasLayout, engine::json::Error> parse_atlas_layout(std::string_view text);

// What is wrong with a layout that loads but cannot draw some frame: no frames at all, or frames
// that are empty, inverted or reach outside the sheet (the first one named, the others counted).
std::optional<std::string> layout_warning(const engine::asset::TextureAtlasLayout& layout);

// Loads layouts as written, with a warning naming the file when layout_warning finds fault.
struct TextureAtlasLayoutLoader {
    using Asset = engine::asset::TextureAtlasLayout;
    std::vector<std::string> extensions() const { return {"atlas.json"}; }
    std::expected<engine::asset::TextureAtlasLayout, engine::json::Error>
    load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const;
};

void plugin(engine::app::App& app);

} // namespace duskmere::assets::texture_atlas_loader
