#pragma once
// Parsed font faces per font asset, shared by the renderer and by UI layout (which measures text
// headless). A font whose bytes FreeType refuses is reported once and then draws nothing.

#include <memory>
#include <unordered_map>

#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/render/text/font.hpp"

namespace engine::render::text {

class FontFaces {
public:
    // The face of a loaded font, or nothing when the font is not loaded (yet) or unreadable.
    std::shared_ptr<FontFace> get(engine::asset::AssetId<engine::asset::Font> id,
                                  const engine::asset::Assets<engine::asset::Font>& fonts);
    // Key for glyph caches: stable per font asset id.
    static std::uint64_t key(engine::asset::AssetId<engine::asset::Font> id) {
        return (std::uint64_t(id.index.generation) << 32) | id.index.index;
    }
    void forget(engine::asset::AssetId<engine::asset::Font> id) { faces_.erase(id); }

private:
    struct Entry {
        std::shared_ptr<FontFace> face; // null when parsing failed
        const void* bytes = nullptr;    // the data the face was made from; a new value reparses
    };
    std::unordered_map<engine::asset::AssetId<engine::asset::Font>, Entry> faces_;
};

} // namespace engine::render::text
