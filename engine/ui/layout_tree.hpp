#pragma once
// The flexible-box layout engine over a plain tree of node styles. It knows nothing of entities:
// the UI plugin mirrors the node entities into it, and tests build trees by hand.
//
// All results are physical pixels: `Px` lengths are multiplied by the scale of the context,
// viewport units are fractions of the viewport.

#include "engine/render/math.hpp"
#include "engine/ui/edges.hpp"
#include "engine/ui/node.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace engine::ui {

using render::Rect;
using render::Vec2;

struct LayoutContext {
    Vec2 viewport{};     // physical pixels
    float scale = 1.0f;  // physical pixels per UI pixel
    constexpr bool operator==(const LayoutContext&) const = default;
};

// What a leaf's content is asked: sizes of its content box. Unknown sizes are NaN; an unbounded
// available size is +infinity, and 0 asks for the narrowest the content can be.
struct MeasureInput {
    float known_width;
    float known_height;
    float available_width;
    float available_height;
};
using MeasureFunc = std::function<Vec2(const MeasureInput&)>;

struct NodeLayout {
    Vec2 position{};      // border-box corner relative to the parent's border-box corner, before scrolling
    Vec2 size{};          // border box
    Vec2 content_size{};  // scrollable extent measured from the padding-box corner (at least the padding box)
    Edges margin{};
    Edges padding{};
    Edges border{};
    bool operator==(const NodeLayout&) const = default;
};

struct NodeGlobal {
    Rect rect{};          // border box in window pixels, rounded to whole pixels
    Vec2 position{};      // unrounded border-box corner in window pixels
    Rect clip{};          // what ancestors let through; `clipped` says whether it applies
    bool clipped = false;
    Vec2 scroll{};        // this node's scroll offset after clamping, physical pixels
    Vec2 max_scroll{};    // the largest offset its content allows
    bool visible = false; // displayed and not hidden; only visible nodes are drawn and picked
    bool operator==(const NodeGlobal&) const = default;
};

class LayoutTree {
public:
    using Id = std::uint32_t;
    static constexpr Id NONE = 0xffffffffu;

    Id create(const Node& style = {});
    // Children of a destroyed node become roots.
    void destroy(Id id);
    bool contains(Id id) const;
    std::size_t size() const { return live_count_; }

    void set_style(Id id, const Node& style);
    const Node& style(Id id) const;
    // Replaces the ordered children of `parent`, detaching them from any earlier parent.
    void set_children(Id parent, std::span<const Id> children);
    std::span<const Id> children(Id id) const;
    Id parent(Id id) const;
    // Roots in the order they became roots; later roots stack above earlier ones at equal z.
    std::span<const Id> roots() const { return roots_; }

    // Leaf content. A node with displayed children is sized by them instead.
    void set_measure(Id id, MeasureFunc measure);
    // An image of this natural size in UI pixels, scaled keeping its aspect ratio.
    void set_image_size(Id id, Vec2 natural);
    void clear_content(Id id);
    // The content behind a measure function changed.
    void mark_dirty(Id id);

    // UI pixels. `refresh` false records a request that changes nothing on screen (the clamped
    // value written back) without scheduling a new pass.
    void set_scroll(Id id, Vec2 requested, bool refresh = true);
    void set_ignore_scroll(Id id, bool x, bool y);
    void set_z(Id id, int z_index, std::optional<int> global_z);
    void set_hidden(Id id, bool hidden); // hides from drawing and picking, keeps the layout

    // Lays out every root whose tree changed (all of them when the context changed), then
    // refreshes positions, clipping, scrolling and stacking where needed. Returns whether any
    // layout was recomputed.
    bool compute(const LayoutContext& context);

    const NodeLayout& layout(Id id) const;
    const NodeGlobal& global(Id id) const;
    // Visible nodes back to front.
    std::span<const Id> stacking_order() const { return stacking_; }

    // How many nodes the last `compute` laid out (a measure of skipped work for benchmarks).
    std::size_t last_layout_count() const { return layout_count_; }
    // Moves on whenever window positions, clipping, scrolling or stacking were refreshed.
    std::uint64_t generation() const { return generation_; }
    // Nodes whose layout or window position the last `compute` touched (they may be unchanged),
    // and whether it rebuilt the stacking order (then every node's place in it may have moved).
    std::span<const Id> changed_nodes() const { return changed_; }
    bool stacking_changed() const { return stacking_changed_; }

private:
    struct CacheEntry {
        float kw, kh, aw, ah, pw, ph;
        Vec2 result;
    };
    static constexpr int CACHE_SLOTS = 6;
    enum class Content : std::uint8_t { None, Measure, Image };

    struct NodeData {
        Node style{};
        Id parent = NONE;
        std::vector<Id> children;
        Content content = Content::None;
        MeasureFunc measure;
        Vec2 image_size{};
        NodeLayout layout{};
        NodeGlobal global{};
        Vec2 scroll_request{};
        int z_index = 0;
        std::optional<int> global_z;
        bool ignore_scroll_x = false;
        bool ignore_scroll_y = false;
        bool hidden = false;
        bool displayed = false;
        bool alive = false;
        bool dirty = true;
        bool self_dirty = true; // window position to recompute, and the subtree's if it moved
        bool path_dirty = true; // a descendant has self_dirty
        bool has_layout_key = false;
        std::uint8_t cache_count = 0;
        std::uint8_t cache_next = 0;
        // Lookups read the first `cache_count` slots, so the next entry must go to slot 0 again:
        // otherwise a stale entry of the same key would answer before the fresh one.
        void forget_measurements() {
            cache_count = 0;
            cache_next = 0;
        }
        CacheEntry layout_key{};
        CacheEntry cache[CACHE_SLOTS]{};
    };

    // Scratch state of one flex item while its container is laid out.
    struct FlexItem {
        Id id;
        float margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
        bool auto_main_start, auto_main_end, auto_cross_start, auto_cross_end;
        float size_main, size_cross; // definite style sizes or NaN
        float min_main, max_main, min_cross, max_cross;
        bool min_main_auto, auto_min_known, scroll_main, explicit_basis;
        float auto_min;
        float pb_main, pb_cross;
        float grow, shrink;
        AlignSelf align;
        float basis, hypothetical, target, cross;
        float violation;
        bool frozen;
        float pos_main, pos_cross;
        float offset_x, offset_y;
    };
    struct FlexLine {
        std::size_t begin, end;
        float cross, pos;
    };

    void mark_dirty_up(Id id);
    void mark_global(Id id);
    void detach(Id id);
    void remove_root(Id id);

    float resolve(Val v, float basis) const;
    Edges resolve_edges(const UiRect& r, float basis, bool allow_negative) const;

    void layout_root(Id id);
    Vec2 compute_node(Id id, float kw, float kh, float aw, float ah, float pw, float ph, bool perform);
    Vec2 compute_leaf(NodeData& n, float kw, float kh, float aw, float ah, float pw, float ph,
                      const Edges& pad, const Edges& bor);
    Vec2 compute_flex(Id id, float kw, float kh, float aw, float ah, float pw, float ph, bool perform,
                      const Edges& pad, const Edges& bor);
    Vec2 measure_content(NodeData& n, float cw, float ch, float aw, float ah);
    float auto_min_main(std::size_t item, bool row, float inner_w, float inner_h, float inner_cross, bool wrap);
    void resolve_flexible(std::size_t begin, std::size_t end, float space, float gap, bool row, float inner_w,
                          float inner_h, float inner_cross, bool wrap);
    void layout_absolute(Id child, const Node& parent_style, float kw, float kh, const Edges& pad,
                         const Edges& bor);
    void hide_subtree(Id id);

    void update_globals();
    void visit_global(Id id, Vec2 parent_pos, Vec2 parent_scroll, Rect clip, bool clipped, bool hidden_above,
                      bool force);
    void rebuild_stacking();
    void stack_context(Id id, std::vector<Id>& sort_buffer);

    std::vector<NodeData> nodes_;
    std::vector<Id> free_;
    std::vector<Id> roots_;
    std::vector<Id> stacking_;
    std::vector<Id> changed_;
    std::vector<FlexItem> items_;
    std::vector<FlexLine> lines_;
    std::size_t live_count_ = 0;
    std::size_t layout_count_ = 0;
    std::uint64_t generation_ = 0;
    LayoutContext context_{};
    bool has_context_ = false;
    bool globals_dirty_ = true;
    bool stacking_dirty_ = true;
    bool stacking_changed_ = false;
};

} // namespace engine::ui
