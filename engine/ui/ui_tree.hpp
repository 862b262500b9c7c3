#pragma once
// The UI's mirror of the node entities: the layout tree, the measured texts and the loaded font
// faces. The layout system keeps it in step with the world each frame (PostUpdate); drawing and
// picking read it. Other code reads node results from ComputedNode and TextLayoutInfo instead.

#include "engine/ecs/core.hpp"
#include "engine/ui/font_source.hpp"
#include "engine/ui/layout_tree.hpp"
#include "engine/ui/text.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine::ui {

// The runs of one text node, kept between frames so that measuring it again is cheap.
struct TextBlock {
    struct Run {
        ecs::Entity entity;
        std::string text;
        std::uint64_t font = 0; // font id, 0 = none
        float size = 0.0f;      // UI pixels, clamped
        bool bold = false;
        bool smoothing = true;
    };
    std::vector<Run> runs;
    TextLayout settings{};
    float scale = 1.0f; // physical pixels per UI pixel the cache was made for
    // The box the glyph positions (TextLayoutInfo) were last laid out for; NaN = not yet.
    float laid_width = NAN;
    float laid_scale = 0.0f;

    std::vector<TextSection> sections() const;
    Vec2 measure(FontSource& fonts, float max_width);
    TextLayoutResult layout(FontSource& fonts, float max_width, float box_width);
    void layout(FontSource& fonts, float max_width, float box_width, TextLayoutResult& out);
    // Forgets the shaped glyphs and measurements, after the runs or the scale changed.
    void clear_cache() {
        cache_.clear();
        shaped_valid_ = false;
        resized_ = false;
    }
    // The same after the scale alone changed: the decoded characters are kept for shaping again.
    void rescale(float new_scale) {
        scale = new_scale;
        cache_.clear();
        resized_ = shaped_valid_;
    }

private:
    void sections(std::vector<TextSection>& out) const;
    const ShapedText& shaped(FontSource& fonts);

    struct Cached {
        float max_width;
        Vec2 size;
    };
    std::vector<Cached> cache_;
    ShapedText shaped_;
    bool shaped_valid_ = false;
    bool resized_ = false; // shaped_ holds the right characters, measured at another size
};

// Extra thickness of synthetic bold, physical pixels.
float embolden_width(float physical_size);
// Font ids as the font source knows them; 0 for a handle to nothing.
std::uint64_t font_id(const asset::Handle<asset::Font>& font);

class UiTree {
public:
    LayoutTree layout;
    UiFontSource fonts;

    LayoutTree::Id id_of(ecs::Entity e) const;
    ecs::Entity entity_of(LayoutTree::Id id) const;
    // Visible nodes, back to front.
    std::span<const ecs::Entity> stack() const { return stack_; }
    const TextBlock* text(ecs::Entity e) const;
    const LayoutContext& context() const { return context_; }
    // Physical pixels of the window the UI was laid out in, and its logical scale factor.
    float window_scale_factor() const { return window_scale_factor_; }

    // How many layouts the last run of the layout system recomputed; 0 when it skipped the work.
    std::size_t last_layout_count() const { return layout.last_layout_count(); }

private:
    friend void ui_layout_system(ecs::World& world);
    friend struct UiTreeAccess;

    std::unordered_map<ecs::Entity, LayoutTree::Id> ids_;
    std::vector<ecs::Entity> entities_; // by layout id
    std::unordered_map<ecs::Entity, std::unique_ptr<TextBlock>> texts_;
    std::unordered_set<ecs::Entity> pending_images_;
    std::unordered_set<ecs::Entity> pending_texts_;
    std::vector<ecs::Entity> stack_;
    std::vector<std::uint32_t> stack_index_; // by layout id
    LayoutContext context_{};
    float window_scale_factor_ = 1.0f;
    ecs::Tick last_run_ = 0;
    std::vector<std::size_t> removed_cursors_;
    TextLayoutResult text_scratch_; // kept so that laying texts out again does not allocate
    bool ran_ = false;
};

} // namespace engine::ui
