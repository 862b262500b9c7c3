#pragma once
// Turns the world into a RenderFrame: the "extract + sort + batch" step, with no GL. The GL
// backend draws the result; the benchmark measures it headless.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "engine/asset/ids.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/render_frame.hpp"
#include "engine/render/sprite_chunks.hpp"
#include "engine/render/text/glyph_atlas.hpp"
#include "engine/render/ui_batch.hpp"

namespace engine::render {

// Texture ids of the images the renderer has seen, and what still has to be uploaded.
class TextureRegistry {
public:
    static constexpr TextureId GLYPH_PAGE_BASE = 0x80000000u;

    struct Entry {
        TextureId id = 0;
        const std::uint8_t* data = nullptr; // the pixels last uploaded; a different buffer re-uploads
        UVec2 size;
        bool uploaded = false;
    };
    // The id of an image, queueing its upload in `frame` when new or changed.
    TextureId resolve(engine::asset::AssetIndex key, const engine::asset::Image& image, RenderFrame& frame);
    void invalidate(engine::asset::AssetIndex key);
    void release(engine::asset::AssetIndex key, RenderFrame& frame);
    static TextureId glyph_page(std::uint32_t page) { return GLYPH_PAGE_BASE + page; }

private:
    std::unordered_map<engine::asset::AssetIndex, Entry> entries_;
    TextureId next_ = 1;
};

// Layout of one world text, kept while its inputs stay the same.
struct CachedTextLayout {
    std::string text;
    std::uint64_t font = 0;
    float size = 0.0f;
    text::FontSmoothing smoothing{};
    text::Justify justify{};
    std::optional<float> max_width;
    text::TextLayout layout;
    std::uint64_t frame_seen = 0;
};

// A camera's sorted sprites of the last frame and what they were made from.
struct ViewCache {
    SpriteBatcher sprites;
    bool held = false;          // `sprites` was taken back from the frame and may be drawn again
    std::uint64_t revision = 0; // of the sprites handed out with the frame
    std::uint64_t generation = 0;
    std::uint64_t layout = 0; // of the blocks the sprites point into
    Rect area{};
    float camera_z = 0.0f, near = 0.0f, far = 0.0f;
};

// A chunk's run of sorted quads as one camera takes it.
struct ViewRun {
    std::uint64_t key = 0;   // depth, then texture
    std::uint32_t order = 0; // the chunk's place: equal keys draw in chunk order
    std::uint32_t first = 0; // in the blocks
    std::uint32_t count = 0;
};

// Everything extraction keeps between frames.
struct RenderCache {
    TextureRegistry textures;
    text::GlyphAtlas glyphs;
    UiBatcher ui_batcher;
    SpriteChunks sprites;
    // Sprites whose image or atlas layout has not arrived yet: looked at again every frame.
    std::unordered_set<engine::ecs::Entity> waiting_sprites;
    bool sprites_synced = false;
    engine::ecs::Tick sprite_tick = 0;
    std::size_t removed_sprite_cursor = 0;
    std::size_t removed_transform_cursor = 0;
    std::size_t removed_visibility_cursor = 0;
    std::size_t removed_disabled_cursor = 0;
    std::vector<SpriteChunks::Entry> text_quads, last_text_quads;
    std::vector<ViewCache> views;
    std::vector<ViewRun> view_runs;
    std::vector<DrawBatch> view_draws;
    std::unordered_map<engine::ecs::Entity, CachedTextLayout> texts;
    std::size_t image_event_cursor = 0;
    std::size_t layout_event_cursor = 0;
    std::uint64_t frame_number = 0;
};

struct ExtractTarget {
    UVec2 physical{1280, 720};
    float scale_factor = 1.0f;
};

// Fills `frame` (cleared first) from the world's cameras, sprites, texts, lights, debug lines and UI.
void extract_frame(engine::ecs::World& world, RenderFrame& frame, RenderCache& cache, ExtractTarget target);

} // namespace engine::render
