/*
 * Looks up the parsed face for a font asset, parsing its bytes on the first request and again
 * whenever the asset's data pointer differs from the cached one.
 */
#include "engine/render/text/font_faces.hpp"

#include "engine/asset/ids.hpp"
#include "engine/log/log.hpp"

namespace engine::render::text {

std::shared_ptr<FontFace> FontFaces::get(engine::asset::AssetId<engine::asset::Font> id,
                                         const engine::asset::Assets<engine::asset::Font>& fonts) {
    const engine::asset::Font* font = fonts.get(id);
    if (!font) return nullptr;
    auto it = faces_.find(id);
    if (it != faces_.end() && it->second.bytes == font->data.data()) return it->second.face;
    Entry e;
    e.bytes = font->data.data();
    if (auto face = FontFace::from_bytes(font->data.span()))
        e.face = std::move(*face);
    else
        engine::log::error("engine::render::text", "Font {} cannot be used: {}", engine::asset::to_string(id),
                           face.error());
    // A failed parse is stored too, with a null face, so later calls return null without parsing
    // or logging again.
    auto [pos, _] = faces_.insert_or_assign(id, std::move(e));
    return pos->second.face;
}

} // namespace engine::render::text
