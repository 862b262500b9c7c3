#pragma once
// Fonts as file bytes; rasterising them belongs to the text layer. Embedded fonts are not
// copied: the bytes stay where the program image holds them.
#include "engine/asset/bytes.hpp"
#include "engine/asset/loader.hpp"

#include <expected>
#include <string>
#include <vector>

namespace engine::asset {

struct Font {
    AssetBytes data;
};

// Reads TrueType and OpenType files (and collections); refuses anything that does not start
// like one, so a mislabelled file fails at load time rather than in the text layer.
struct FontLoader {
    using Asset = Font;
    std::vector<std::string> extensions() const { return {"ttf", "otf", "ttc"}; }
    std::expected<Font, std::string> load(Reader& reader, LoadContext& context) const;
};

} // namespace engine::asset
