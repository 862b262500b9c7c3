/*
 * Lays out a tree of nodes with flexbox rules, then derives window positions, clips, scroll
 * offsets and a drawing order. Edits only set dirty flags; compute() then lays out the dirty
 * roots, refreshes the window data and rebuilds the stacking, in that order, because each stage
 * reads the one before. compute_node is the centre of the recursion: it either measures a size or,
 * with perform set, lays the subtree out for good, and it answers repeated questions from caches.
 * Nested flex containers share items_ and lines_ as stacks. An unknown length is NaN throughout.
 */
#include "engine/ui/layout_tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::ui {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// Stands for a length that is auto or cannot be resolved. NaN is not equal to itself, so such
// values are tested with defined() and compared with same().
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float EPS = 1e-3f;

bool defined(float v) { return !std::isnan(v); }
float or_zero(float v) { return defined(v) ? v : 0.0f; }
// Lets cache keys match when both sides leave a size open; a plain == would miss every such entry.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// CSS clamping: the minimum wins over the maximum.
float clamp_size(float v, float lo, float hi) {
    // The order decides conflicts: v 100 with lo 80 and hi 60 becomes 60, then 80. Testing lo
    // first would end at 60.
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

// Negative, NaN and infinite factors become zero, which makes the item inflexible and keeps the
// sums in resolve_flexible finite.
float sanitize_factor(float f) { return std::isfinite(f) && f > 0.0f ? f : 0.0f; }

AlignSelf resolve_align(AlignSelf self, AlignItems items) {
    // A node's own choice wins; Auto takes the container's, whose Default means Stretch.
    if (self != AlignSelf::Auto) return self;
    switch (items) {
    case AlignItems::Default:
    case AlignItems::Stretch: return AlignSelf::Stretch;
    case AlignItems::Start: return AlignSelf::Start;
    case AlignItems::End: return AlignSelf::End;
    case AlignItems::FlexStart: return AlignSelf::FlexStart;
    case AlignItems::FlexEnd: return AlignSelf::FlexEnd;
    case AlignItems::Center: return AlignSelf::Center;
    case AlignItems::Baseline: return AlignSelf::Baseline;
    }
    return AlignSelf::Stretch;
}

// Offset of a box inside `free` spare space under a cross-axis alignment.
float cross_offset(AlignSelf a, float free, bool wrap_reverse) {
    // Wrap-reverse swaps only the flex-relative values. With 20 free, FlexStart gives 20 and
    // FlexEnd 0, while End still gives 20. Baseline falls to the default and sits at the start. A
    // negative free makes End and Center stick out over the start edge.
    switch (a) {
    case AlignSelf::End:
    case AlignSelf::FlexEnd: return wrap_reverse && a == AlignSelf::FlexEnd ? 0.0f : free;
    case AlignSelf::Center: return free * 0.5f;
    case AlignSelf::FlexStart: return wrap_reverse ? free : 0.0f;
    default: return 0.0f;
    }
}

// Leading offset and extra spacing between items for a main-axis justification.
void justify(JustifyContent j, float free, std::size_t count, float& offset, float& between) {
    // With 60 free and 3 items, SpaceBetween gives 30 between; SpaceAround gives 20 between and 10
    // in front; SpaceEvenly gives 15 for both. When free is zero or negative nothing is spread:
    // SpaceBetween packs at the start, and the other two centre the overflow. The container's gap
    // is not part of `between`; callers add it.
    offset = 0.0f;
    between = 0.0f;
    switch (j) {
    case JustifyContent::End:
    case JustifyContent::FlexEnd: offset = free; break;
    case JustifyContent::Center: offset = free * 0.5f; break;
    case JustifyContent::SpaceBetween:
        if (free > 0.0f && count > 1) between = free / float(count - 1);
        break;
    case JustifyContent::SpaceAround:
        if (free > 0.0f && count > 0) {
            between = free / float(count);
            offset = between * 0.5f;
        } else {
            offset = free * 0.5f;
        }
        break;
    case JustifyContent::SpaceEvenly:
        if (free > 0.0f && count > 0) {
            between = free / float(count + 1);
            offset = between;
        } else {
            offset = free * 0.5f;
        }
        break;
    default: break;
    }
}

// In a reversed direction, writing-mode start is flex end.
JustifyContent flip_for_reverse(JustifyContent j, bool reverse) {
    // Reversed positions are mirrored later, so offsets count from the far edge. Start must
    // therefore push the items by the whole free space to end up at the near edge.
    if (!reverse) return j;
    if (j == JustifyContent::Start) return JustifyContent::FlexEnd;
    if (j == JustifyContent::End) return JustifyContent::FlexStart;
    return j;
}

bool overflows(OverflowAxis a) { return a != OverflowAxis::Visible; }

// Half away from zero, as std::round, without a library call on the hot path.
float round_px(float v) {
    // From 2^23 up a float has no fraction left, so it is returned as it is, which also keeps the
    // integer cast below in range. The negated comparison is true for NaN as well, so NaN and
    // infinity become 0. Otherwise 2.5 gives 3 and -2.5 gives -3.
    if (!(std::fabs(v) < 8388608.0f)) return std::isfinite(v) ? v : 0.0f;
    return float(std::int32_t(v + (v >= 0.0f ? 0.5f : -0.5f)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Resolution of lengths

// Resolution runs tens of times per node and pass: keep it inlined.
[[gnu::always_inline]] inline float LayoutTree::resolve(Val v, float basis) const {
    // Gives physical pixels, or NaN for auto. A percentage of an unknown basis also becomes NaN
    // and so behaves as auto: 50 percent of 300 is 150, but 50 percent of NaN stays open. A result
    // that overflows is treated the same way.
    float r;
    switch (v.kind) {
    case Val::Auto: return NaN;
    case Val::Px: r = v.value * context_.scale; break;
    case Val::Percent:
        if (!defined(basis)) return NaN;
        r = basis * v.value * 0.01f;
        break;
    case Val::Vw: r = context_.viewport.x * v.value * 0.01f; break;
    case Val::Vh: r = context_.viewport.y * v.value * 0.01f; break;
    case Val::VMin: r = std::min(context_.viewport.x, context_.viewport.y) * v.value * 0.01f; break;
    case Val::VMax: r = std::max(context_.viewport.x, context_.viewport.y) * v.value * 0.01f; break;
    default: return NaN;
    }
    return std::isfinite(r) ? r : NaN;
}

// Auto sides count as 0, so callers that care about auto margins must look at the style itself.
// All four sides use one basis, for which callers pass a width, even for top and bottom. Only
// margins are allowed to be negative.
[[gnu::always_inline]] inline Edges LayoutTree::resolve_edges(const UiRect& r, float basis, bool allow_negative) const {
    Edges e{or_zero(resolve(r.left, basis)), or_zero(resolve(r.right, basis)), or_zero(resolve(r.top, basis)),
            or_zero(resolve(r.bottom, basis))};
    if (!allow_negative) {
        e.left = std::max(e.left, 0.0f);
        e.right = std::max(e.right, 0.0f);
        e.top = std::max(e.top, 0.0f);
        e.bottom = std::max(e.bottom, 0.0f);
    }
    return e;
}

// ---------------------------------------------------------------------------------------------
// Tree editing

LayoutTree::Id LayoutTree::create(const Node& style) {
    Id id;
    if (!free_.empty()) {
        // Ids are recycled, so an id kept after destroy may later name another node. The slot is
        // reset so that nothing of its former node remains.
        id = free_.back();
        free_.pop_back();
        nodes_[id] = NodeData{};
    } else {
        id = Id(nodes_.size());
        nodes_.emplace_back();
    }
    NodeData& n = nodes_[id];
    n.style = style;
    n.alive = true;
    // A node is listed in roots_ exactly while it has no parent; create, destroy and set_children
    // keep the two in step.
    roots_.push_back(id);
    ++live_count_;
    stacking_dirty_ = true;
    globals_dirty_ = true;
    return id;
}

bool LayoutTree::contains(Id id) const { return id < nodes_.size() && nodes_[id].alive; }

void LayoutTree::remove_root(Id id) {
    auto it = std::find(roots_.begin(), roots_.end(), id);
    if (it != roots_.end()) roots_.erase(it);
}

// Leaves the node without a parent but does not add it to roots_. destroy can use it that way
// because the slot is wiped straight afterwards; another caller would have to list the node
// itself.
void LayoutTree::detach(Id id) {
    NodeData& n = nodes_[id];
    if (n.parent == NONE) return;
    auto& siblings = nodes_[n.parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    mark_dirty_up(n.parent);
    n.parent = NONE;
}

void LayoutTree::destroy(Id id) {
    if (!contains(id)) return;
    if (nodes_[id].parent != NONE) {
        detach(id);
    } else {
        remove_root(id);
    }
    // Children outlive their parent: each becomes a root, with its layout and window data marked
    // stale because its basis is now the viewport.
    for (Id c : nodes_[id].children) {
        if (!contains(c)) continue;
        nodes_[c].parent = NONE;
        roots_.push_back(c);
        mark_dirty_up(c);
        mark_global(c);
    }
    nodes_[id] = NodeData{};
    free_.push_back(id);
    --live_count_;
    stacking_dirty_ = true;
    globals_dirty_ = true;
}

// Goes all the way up, since the size of any ancestor may depend on this node. Each node on the
// way loses its stored measurements and layout key, so compute_node cannot answer from them.
// Reaching the root matters: compute() looks only at the dirty flag of roots.
void LayoutTree::mark_dirty_up(Id id) {
    for (; id != NONE; id = nodes_[id].parent) {
        NodeData& n = nodes_[id];
        n.forget_measurements();
        n.has_layout_key = false;
        n.dirty = true;
    }
    globals_dirty_ = true;
}

void LayoutTree::mark_global(Id id) {
    nodes_[id].self_dirty = true;
    // path_dirty tells visit_global that something below needs a visit. The climb stops at the
    // first marked ancestor, relying on everything above that one being marked already.
    for (Id p = nodes_[id].parent; p != NONE && !nodes_[p].path_dirty; p = nodes_[p].parent) nodes_[p].path_dirty = true;
    globals_dirty_ = true;
}

void LayoutTree::mark_dirty(Id id) {
    if (contains(id)) mark_dirty_up(id);
}

void LayoutTree::set_style(Id id, const Node& style) {
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    // An equal style keeps all caches, so writing the same style again costs only the comparison.
    if (n.style == style) return;
    // Only nodes that are displayed take part in stacking, so a change of display also changes the
    // drawing order.
    if (n.style.display != style.display) stacking_dirty_ = true;
    n.style = style;
    mark_dirty_up(id);
}

const Node& LayoutTree::style(Id id) const { return nodes_.at(id).style; }

void LayoutTree::set_children(Id parent, std::span<const Id> children) {
    if (!contains(parent)) return;
    // The same list in the same order is no change and keeps the layout.
    if (std::equal(children.begin(), children.end(), nodes_[parent].children.begin(),
                   nodes_[parent].children.end()))
        return;
    // Old children that are not kept become roots.
    for (Id old : nodes_[parent].children) {
        if (std::find(children.begin(), children.end(), old) == children.end() && contains(old)) {
            nodes_[old].parent = NONE;
            roots_.push_back(old);
            mark_global(old);
        }
    }
    nodes_[parent].children.clear();
    for (Id c : children) {
        // Dead ids and the parent itself are skipped. A repeated id is caught further down, when
        // the list is searched before appending.
        if (!contains(c) || c == parent) continue;
        // Refuse cycles: a node may not become a child of its own descendant.
        bool cycle = false;
        // Climbs from the parent to its root. Meeting c there means c is an ancestor, and adopting
        // it would make every upward walk endless.
        for (Id a = parent; a != NONE; a = nodes_[a].parent) {
            if (a == c) {
                cycle = true;
                break;
            }
        }
        if (cycle) continue;
        if (nodes_[c].parent != NONE && nodes_[c].parent != parent) {
            // The child is taken out of its former parent, which must be laid out again without
            // it.
            auto& sib = nodes_[nodes_[c].parent].children;
            sib.erase(std::remove(sib.begin(), sib.end(), c), sib.end());
            mark_dirty_up(nodes_[c].parent);
        } else if (nodes_[c].parent == NONE) {
            remove_root(c);
        }
        nodes_[c].parent = parent;
        auto& list = nodes_[parent].children;
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
        mark_global(c);
    }
    mark_dirty_up(parent);
    stacking_dirty_ = true;
}

std::span<const LayoutTree::Id> LayoutTree::children(Id id) const {
    if (!contains(id)) return {};
    return nodes_[id].children;
}

LayoutTree::Id LayoutTree::parent(Id id) const { return contains(id) ? nodes_[id].parent : NONE; }

void LayoutTree::set_measure(Id id, MeasureFunc measure) {
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    // An empty function clears the content. There is no equality check as in set_image_size, so
    // every call marks the node for layout.
    n.content = measure ? Content::Measure : Content::None;
    n.measure = std::move(measure);
    mark_dirty_up(id);
}

void LayoutTree::set_image_size(Id id, Vec2 natural) {
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    // Cleaned before the comparison below; a NaN would never equal the stored size and would dirty
    // the node on each call.
    if (!std::isfinite(natural.x) || natural.x < 0.0f) natural.x = 0.0f;
    if (!std::isfinite(natural.y) || natural.y < 0.0f) natural.y = 0.0f;
    if (n.content == Content::Image && n.image_size == natural) return;
    n.content = Content::Image;
    n.measure = nullptr;
    n.image_size = natural;
    mark_dirty_up(id);
}

void LayoutTree::clear_content(Id id) {
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    if (n.content == Content::None) return;
    n.content = Content::None;
    n.measure = nullptr;
    mark_dirty_up(id);
}

void LayoutTree::set_scroll(Id id, Vec2 requested, bool refresh) {
    if (!contains(id)) return;
    if (nodes_[id].scroll_request == requested) return;
    // Scrolling moves only window positions, so no layout is redone. With refresh false the
    // request is stored but not applied until the node is recomputed for another reason.
    nodes_[id].scroll_request = requested;
    if (refresh) mark_global(id);
}

void LayoutTree::set_ignore_scroll(Id id, bool x, bool y) {
    // Only the window position depends on these flags: on an ignored axis, visit_global does not
    // subtract the parent's scroll.
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    if (n.ignore_scroll_x == x && n.ignore_scroll_y == y) return;
    n.ignore_scroll_x = x;
    n.ignore_scroll_y = y;
    mark_global(id);
}

void LayoutTree::set_z(Id id, int z_index, std::optional<int> global_z) {
    if (!contains(id)) return;
    NodeData& n = nodes_[id];
    // Z values affect nothing but the drawing order, so neither layout nor window positions are
    // marked.
    if (n.z_index == z_index && n.global_z == global_z) return;
    n.z_index = z_index;
    n.global_z = global_z;
    stacking_dirty_ = true;
}

void LayoutTree::set_hidden(Id id, bool hidden) {
    if (!contains(id) || nodes_[id].hidden == hidden) return;
    // Unlike Display::None, a hidden node keeps its layout and its room among its siblings; only
    // visibility and stacking follow.
    nodes_[id].hidden = hidden;
    mark_global(id);
    stacking_dirty_ = true;
}

// The position in here is relative to the parent's border-box corner. An id beyond the array
// throws, and the reference lasts only until create() grows the array.
const NodeLayout& LayoutTree::layout(Id id) const { return nodes_.at(id).layout; }
const NodeGlobal& LayoutTree::global(Id id) const { return nodes_.at(id).global; }

// ---------------------------------------------------------------------------------------------
// Layout

bool LayoutTree::compute(const LayoutContext& context) {
    // Works on a cleaned copy: a scale that is not finite and positive becomes 1, and a bad
    // viewport side becomes 0. Comparing cleaned values also means a NaN input does not count as a
    // new context every time.
    LayoutContext sane = context;
    if (!std::isfinite(sane.scale) || sane.scale <= 0.0f) sane.scale = 1.0f;
    if (!std::isfinite(sane.viewport.x) || sane.viewport.x < 0.0f) sane.viewport.x = 0.0f;
    if (!std::isfinite(sane.viewport.y) || sane.viewport.y < 0.0f) sane.viewport.y = 0.0f;
    // Scale and viewport enter lengths anywhere in the tree, so a new context invalidates every
    // live node: measurements, layout keys and window data.
    if (!has_context_ || !(sane == context_)) {
        context_ = sane;
        has_context_ = true;
        for (NodeData& n : nodes_) {
            if (!n.alive) continue;
            n.dirty = true;
            n.self_dirty = n.path_dirty = true;
            n.forget_measurements();
            n.has_layout_key = false;
        }
        globals_dirty_ = true;
    }
    changed_.clear();
    layout_count_ = 0;
    bool any = false;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        Id r = roots_[i];
        // Testing roots is enough, because mark_dirty_up carries the flag to the top. Clean
        // subtrees inside a dirty root are skipped later by the layout key.
        if (!nodes_[r].dirty) continue;
        layout_root(r);
        any = true;
    }
    // Read before update_globals, which clears the flag. changed_ can already hold nodes here, put
    // there by hide_subtree.
    const bool refresh = globals_dirty_ || !changed_.empty();
    if (globals_dirty_) update_globals();
    stacking_changed_ = stacking_dirty_;
    // Comes after the window data because the stacking skips nodes whose global.visible is false.
    if (stacking_dirty_) rebuild_stacking();
    if (refresh || stacking_changed_) ++generation_;
    return any;
}

void LayoutTree::hide_subtree(Id id) {
    NodeData& n = nodes_[id];
    // A node that is already hidden and clean ends the descent, so a large hidden subtree is not
    // walked again on every pass.
    if (!n.displayed && !n.dirty) return;
    if (n.global.visible || n.displayed) {
        // Reported only on the change from shown to hidden, so a subtree that stays hidden does
        // not show up as changed.
        changed_.push_back(id);
        stacking_dirty_ = true;
    }
    n.displayed = false;
    n.dirty = false;
    n.self_dirty = n.path_dirty = false;
    n.has_layout_key = false;
    n.forget_measurements();
    // Old sizes and positions are wiped, and the missing layout key forces a full layout when the
    // node is displayed again.
    n.layout = NodeLayout{};
    n.global.visible = false;
    for (Id c : n.children) hide_subtree(c);
}

void LayoutTree::layout_root(Id id) {
    NodeData& n = nodes_[id];
    const Node& s = n.style;
    if (s.display == Display::None) {
        hide_subtree(id);
        return;
    }
    const Vec2 vp = context_.viewport;
    float w = resolve(s.width, vp.x);
    float h = resolve(s.height, vp.y);
    if (s.aspect_ratio && std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 0.0f) {
        // With a ratio of 2, a width of 200 gives a height of 100. Limits are applied afterwards,
        // so they can break the ratio.
        if (defined(w) && !defined(h)) h = w / *s.aspect_ratio;
        else if (defined(h) && !defined(w)) w = h * *s.aspect_ratio;
    }
    const Edges margin = resolve_edges(s.margin, vp.x, true);
    const float min_w = or_zero(resolve(s.min_width, vp.x));
    const float min_h = or_zero(resolve(s.min_height, vp.y));
    float max_w = resolve(s.max_width, vp.x);
    float max_h = resolve(s.max_height, vp.y);
    if (!defined(max_w)) max_w = INF;
    if (!defined(max_h)) max_h = INF;
    if (defined(w)) w = clamp_size(w, min_w, max_w);
    if (defined(h)) h = clamp_size(h, min_h, max_h);
    // A side that is still open comes from the content: the tree is measured within the viewport
    // minus margins, the result is clamped, and the real pass below then gets both sides.
    if (!defined(w) || !defined(h)) {
        const float aw = std::max(0.0f, vp.x - margin.horizontal());
        const float ah = std::max(0.0f, vp.y - margin.vertical());
        const Vec2 m = compute_node(id, w, h, aw, ah, vp.x, vp.y, false);
        if (!defined(w)) w = clamp_size(m.x, min_w, max_w);
        if (!defined(h)) h = clamp_size(m.y, min_h, max_h);
    }
    // Copied before the real pass, which writes the size into the same layout; the comparison at
    // the end needs the old values.
    const NodeLayout before = nodes_[id].layout;
    const Vec2 size = compute_node(id, w, h, w, h, vp.x, vp.y, true);
    const float left = resolve(s.left, vp.x), right = resolve(s.right, vp.x);
    const float top = resolve(s.top, vp.y), bottom = resolve(s.bottom, vp.y);
    Vec2 pos;
    // Left wins when both offsets are set. With only right given, a viewport of 800, right 10,
    // size 100 and right margin 5 put the root at 685.
    pos.x = defined(left) ? left + margin.left
            : defined(right) ? vp.x - right - size.x - margin.right
                             : margin.left;
    pos.y = defined(top) ? top + margin.top : defined(bottom) ? vp.y - bottom - size.y - margin.bottom : margin.top;
    NodeData& nn = nodes_[id];
    nn.layout.position = pos;
    nn.layout.margin = margin;
    if (!(before == nn.layout)) mark_global(id);
}

// Returns the border-box size. kw and kh are sizes already decided, NaN where the node is to find
// its own; aw and ah are the room available; pw and ph are the basis for percentages. With perform
// set, the result is stored in the node and the children are placed too.
Vec2 LayoutTree::compute_node(Id id, float kw, float kh, float aw, float ah, float pw, float ph, bool perform) {
    NodeData& n = nodes_[id];
    const Node& s = n.style;
    // Caches are keyed by what the caller asked, before any adjustment.
    const float ask_w = kw, ask_h = kh;
    if (perform) {
        // A hit skips the whole subtree, so it requires a clean node. The available room is not
        // compared because callers that perform pass the known size for it as well.
        if (n.has_layout_key && !n.dirty) {
            const CacheEntry& k = n.layout_key;
            if (same(k.kw, kw) && same(k.kh, kh) && same(k.pw, pw) && same(k.ph, ph)) return n.layout.size;
        }
    } else if (!defined(kw) || !defined(kh)) {
        // A question with both sides known is not looked up or stored, since it is answered a few
        // lines down without visiting children.
        for (int i = 0; i < n.cache_count; ++i) {
            const CacheEntry& c = n.cache[i];
            if (same(c.kw, kw) && same(c.kh, kh) && same(c.aw, aw) && same(c.ah, ah) && same(c.pw, pw) &&
                same(c.ph, ph))
                return c.result;
        }
    }
    const Edges pad = resolve_edges(s.padding, pw, false);
    const Edges bor = resolve_edges(s.border, pw, false);
    // Padding and border are a floor: a known width of 10 with 8 of padding on each side becomes
    // 16. The cache key still uses the 10 that was asked.
    if (defined(kw)) kw = std::max(kw, pad.horizontal() + bor.horizontal());
    if (defined(kh)) kh = std::max(kh, pad.vertical() + bor.vertical());
    if (!perform && defined(kw) && defined(kh)) return {kw, kh};

    // Children with Display::None do not count, so a node with content whose children are all
    // hidden is still measured as a leaf. One displayed child is enough to make it a flex
    // container, and its own content is then not measured.
    bool has_children = false;
    for (Id c : n.children) {
        if (nodes_[c].style.display != Display::None) {
            has_children = true;
            break;
        }
    }
    Vec2 result;
    if (n.content != Content::None && !has_children) {
        result = compute_leaf(n, kw, kh, aw, ah, pw, ph, pad, bor);
        if (perform) {
            // compute_flex hides undisplayed children itself; the leaf path never gets there, so
            // it does it here.
            for (Id c : n.children) hide_subtree(c);
        }
    } else {
        result = compute_flex(id, kw, kh, aw, ah, pw, ph, perform, pad, bor);
    }

    NodeData& m = nodes_[id]; // the node array is never resized during layout, but stay explicit
    if (perform) {
        ++layout_count_;
        m.layout.size = result;
        m.layout.padding = pad;
        m.layout.border = bor;
        // A leaf's extent equals its padding box, which leaves it nothing to scroll. Containers
        // have already stored their own extent in compute_flex.
        if (m.content != Content::None && !has_children) {
            m.layout.content_size = {result.x - bor.horizontal(), result.y - bor.vertical()};
        }
        m.layout_key = CacheEntry{ask_w, ask_h, aw, ah, pw, ph, result};
        m.has_layout_key = true;
        // A node that appears, or reappears after hiding, needs window data and a place in the
        // stacking even if its layout happens to be the same as before.
        if (!m.displayed) {
            stacking_dirty_ = true;
            mark_global(id);
        }
        m.displayed = true;
        m.dirty = false;
    } else {
        // The slots form a ring: once all are filled, the oldest measurement is overwritten while
        // the count stays at CACHE_SLOTS.
        CacheEntry& slot = m.cache[m.cache_next];
        slot = CacheEntry{ask_w, ask_h, aw, ah, pw, ph, result};
        m.cache_next = std::uint8_t((m.cache_next + 1) % CACHE_SLOTS);
        if (m.cache_count < CACHE_SLOTS) ++m.cache_count;
    }
    return result;
}

Vec2 LayoutTree::measure_content(NodeData& n, float cw, float ch, float aw, float ah) {
    if (n.content == Content::Image) {
        // The natural size is in UI pixels and is scaled here. A natural 200 x 100 at scale 2 is
        // 400 x 200; with a known width of 300 the height follows as 150. If the side to divide by
        // is zero, the natural other side is used.
        const float nw = n.image_size.x * context_.scale;
        const float nh = n.image_size.y * context_.scale;
        if (defined(cw)) return {cw, nw > 0.0f ? cw * nh / nw : nh};
        if (defined(ch)) return {nh > 0.0f ? ch * nw / nh : nw, ch};
        return {nw, nh};
    }
    if (n.content == Content::Measure && n.measure) {
        // The callback works on the content box. The room is kept from going negative, since
        // padding may exceed it, and bad results count as 0 so they do not spread through the
        // tree.
        Vec2 r = n.measure(MeasureInput{cw, ch, std::max(0.0f, aw), std::max(0.0f, ah)});
        if (!std::isfinite(r.x) || r.x < 0.0f) r.x = 0.0f;
        if (!std::isfinite(r.y) || r.y < 0.0f) r.y = 0.0f;
        return r;
    }
    return {};
}

Vec2 LayoutTree::compute_leaf(NodeData& n, float kw, float kh, float aw, float ah, float pw, float ph,
                              const Edges& pad, const Edges& bor) {
    if (defined(kw) && defined(kh)) return {kw, kh};
    const Node& s = n.style;
    const float pbw = pad.horizontal() + bor.horizontal();
    const float pbh = pad.vertical() + bor.vertical();
    // Limits apply to the border box, so a minimum below padding plus border is raised to that
    // sum.
    const float min_w = std::max(or_zero(resolve(s.min_width, pw)), pbw);
    const float min_h = std::max(or_zero(resolve(s.min_height, ph)), pbh);
    float max_w = resolve(s.max_width, pw), max_h = resolve(s.max_height, ph);
    if (!defined(max_w)) max_w = INF;
    if (!defined(max_h)) max_h = INF;
    const float cw = defined(kw) ? std::max(0.0f, kw - pbw) : NaN;
    const float ch = defined(kh) ? std::max(0.0f, kh - pbh) : NaN;
    const float acw = aw - pbw, ach = ah - pbh;
    Vec2 c = measure_content(n, cw, ch, acw, ach);
    float w = defined(kw) ? kw : clamp_size(c.x + pbw, min_w, max_w);
    // A second measurement is needed only when both sides were open. If the width was given, the
    // content was measured at it already; if the height was given, it stands.
    if (!defined(kw) && !defined(kh) && std::fabs(w - (c.x + pbw)) > EPS) {
        // The width was clamped: the height follows the width the content really gets.
        c = measure_content(n, std::max(0.0f, w - pbw), NaN, acw, ach);
    }
    float h = defined(kh) ? kh : clamp_size(c.y + pbh, min_h, max_h);
    return {w, h};
}

float LayoutTree::auto_min_main(std::size_t i, bool row, float inner_w, float inner_h, float inner_cross,
                                bool wrap) {
    // A copy, not a reference: compute_node may run nested containers that append to items_ and
    // move its storage. Results go back through the index.
    FlexItem it = items_[i];
    if (!it.min_main_auto) return it.min_main;
    // resolve_flexible may ask in several rounds; the measured answer is kept for the rest of this
    // layout.
    if (it.auto_min_known) return it.auto_min;
    float m = 0.0f;
    // An item with non-visible overflow on the main axis may shrink below its content, so its
    // automatic minimum stays 0.
    if (!it.scroll_main) {
        float known_cross = it.size_cross;
        if (!defined(known_cross) && !wrap && defined(inner_cross) && it.align == AlignSelf::Stretch &&
            !it.auto_cross_start && !it.auto_cross_end)
            known_cross = clamp_size(inner_cross - it.margin_cross_start - it.margin_cross_end, it.min_cross,
                                     it.max_cross);
        // Zero room on the main axis asks for the smallest size the content accepts. A known or
        // stretched cross size is passed along because it can change that answer.
        const Vec2 r = row ? compute_node(it.id, NaN, known_cross, 0.0f, INF, inner_w, inner_h, false)
                           : compute_node(it.id, known_cross, NaN, INF, 0.0f, inner_w, inner_h, false);
        m = row ? r.x : r.y;
        // A given size caps the minimum: content needing 80 in an item of size 60 gives 60.
        // Padding and border remain the floor.
        if (defined(it.size_main)) m = std::min(m, it.size_main);
        m = std::min(m, it.max_main);
        m = std::max(m, it.pb_main);
    }
    items_[i].auto_min = m;
    items_[i].auto_min_known = true;
    return m;
}

void LayoutTree::resolve_flexible(std::size_t begin, std::size_t end, float space, float gap, bool row,
                                  float inner_w, float inner_h, float inner_cross, bool wrap) {
    const std::size_t count = end - begin;
    if (count == 0) return;
    // Three items with a gap of 10 use 20; the outer edges get none.
    const float gaps = gap * float(count - 1);
    float sum_hyp = gaps;
    for (std::size_t i = begin; i < end; ++i) {
        const FlexItem& it = items_[i];
        sum_hyp += it.hypothetical + it.margin_main_start + it.margin_main_end;
    }
    // Decided once from the hypothetical sizes: the whole line either grows or shrinks, never a
    // mix.
    const bool grow = sum_hyp < space;
    for (std::size_t i = begin; i < end; ++i) {
        FlexItem& it = items_[i];
        it.target = it.hypothetical;
        const float factor = grow ? it.grow : it.shrink;
        // Frozen items keep their hypothetical size. That covers a zero factor, and items whose
        // clamping already moved them against the direction of flexing, such as a growing item cut
        // down by its maximum.
        it.frozen = factor == 0.0f || (grow && it.basis > it.hypothetical) || (!grow && it.basis < it.hypothetical);
    }
    auto free_space = [&] {
        float used = gaps;
        for (std::size_t i = begin; i < end; ++i) {
            const FlexItem& it = items_[i];
            // Frozen items count with their settled size, the others with their basis, as each
            // round distributes anew from the basis.
            used += (it.frozen ? it.target : it.basis) + it.margin_main_start + it.margin_main_end;
        }
        return space - used;
    };
    const float initial_free = free_space();
    // Each round settles at least one item, so this many rounds are enough, and the bound also
    // keeps the loop finite.
    for (std::size_t round = 0; round <= count; ++round) {
        bool all_frozen = true;
        float sum_factor = 0.0f, sum_scaled = 0.0f;
        for (std::size_t i = begin; i < end; ++i) {
            const FlexItem& it = items_[i];
            if (it.frozen) continue;
            all_frozen = false;
            sum_factor += grow ? it.grow : it.shrink;
            sum_scaled += it.shrink * it.basis;
        }
        if (all_frozen) break;
        float free = free_space();
        // Factors that add up to less than 1 claim only that part of the room: a single item with
        // grow 0.5 and 100 free takes 50.
        if (sum_factor < 1.0f) {
            const float f = initial_free * sum_factor;
            if (std::fabs(f) < std::fabs(free)) free = f;
        }
        for (std::size_t i = begin; i < end; ++i) {
            FlexItem& it = items_[i];
            if (it.frozen) continue;
            if (grow) {
                // With 90 free, grow factors 1 and 2 add 30 and 60.
                it.target = sum_factor > 0.0f ? it.basis + free * it.grow / sum_factor : it.basis;
            } else {
                // Shrinking is weighted by the basis so that large items give up more. With 60 too
                // much and equal factors, bases of 100 and 200 lose 20 and 40.
                it.target = sum_scaled > 0.0f ? it.basis + free * (it.shrink * it.basis) / sum_scaled : it.basis;
            }
        }
        float total_violation = 0.0f;
        for (std::size_t i = begin; i < end; ++i) {
            if (items_[i].frozen) continue;
            float lo = 0.0f;
            if (items_[i].min_main_auto) {
                if (items_[i].target < items_[i].basis)
                    lo = auto_min_main(i, row, inner_w, inner_h, inner_cross, wrap);
            } else {
                lo = items_[i].min_main;
            }
            // Taken only now, because auto_min_main may measure nested containers, which can move
            // the storage of items_.
            FlexItem& it = items_[i];
            lo = std::max(lo, it.pb_main);
            const float clamped = clamp_size(it.target, lo, it.max_main);
            it.violation = clamped - it.target;
            total_violation += it.violation;
            it.target = clamped;
        }
        for (std::size_t i = begin; i < end; ++i) {
            FlexItem& it = items_[i];
            if (it.frozen) continue;
            // A positive total means minimums took room, so the items raised by them are fixed; a
            // negative one fixes those held by maximums. Two items of basis 200 in 200 of space,
            // with minimums 150 and 0, first get 100 each. The first is raised to 150 and fixed,
            // and the next round gives the second 50.
            if (std::fabs(total_violation) < EPS) it.frozen = true;
            else if (total_violation > 0.0f && it.violation > 0.0f) it.frozen = true;
            else if (total_violation < 0.0f && it.violation < 0.0f) it.frozen = true;
        }
    }
}

// Steps 1 to 6 find the container's size and serve both modes; a measurement returns there. Steps
// 7 to 11 place the children. Main and cross stand for width and height in a row, and the reverse
// in a column. Nested calls append to items_ and lines_ above this call's entries, so every exit
// must shrink both back to where this call began.
Vec2 LayoutTree::compute_flex(Id id, float kw, float kh, float aw, float ah, float pw, float ph, bool perform,
                              const Edges& pad, const Edges& bor) {
    // The node array is never resized during layout, so the style stays put while children recurse.
    const Node& s = nodes_[id].style;
    if (nodes_[id].children.empty()) {
        // A plain box: its size is given, or its padding and border, within its limits.
        const float pbw = pad.horizontal() + bor.horizontal(), pbh = pad.vertical() + bor.vertical();
        float w = kw, h = kh;
        if (!defined(w)) {
            float max_w = resolve(s.max_width, pw);
            w = clamp_size(pbw, std::max(or_zero(resolve(s.min_width, pw)), pbw), defined(max_w) ? max_w : INF);
        }
        if (!defined(h)) {
            float max_h = resolve(s.max_height, ph);
            h = clamp_size(pbh, std::max(or_zero(resolve(s.min_height, ph)), pbh), defined(max_h) ? max_h : INF);
        }
        if (perform) nodes_[id].layout.content_size = {w - bor.horizontal(), h - bor.vertical()};
        return {w, h};
    }
    const bool row = is_row(s.flex_direction);
    const bool reverse = is_reverse(s.flex_direction);
    const bool wrap = s.flex_wrap != FlexWrap::NoWrap;
    const bool wrap_reverse = s.flex_wrap == FlexWrap::WrapReverse;
    const float pbw = pad.horizontal() + bor.horizontal();
    const float pbh = pad.vertical() + bor.vertical();

    // NaN while the container's own size is open, which makes the children's percentages on that
    // axis behave as auto.
    const float inner_w = defined(kw) ? std::max(0.0f, kw - pbw) : NaN;
    const float inner_h = defined(kh) ? std::max(0.0f, kh - pbh) : NaN;
    const float avail_inner_w = defined(kw) ? inner_w : std::max(0.0f, aw - pbw);
    const float avail_inner_h = defined(kh) ? inner_h : std::max(0.0f, ah - pbh);
    const float inner_main = row ? inner_w : inner_h;
    const float inner_cross = row ? inner_h : inner_w;
    const float avail_inner_main = row ? avail_inner_w : avail_inner_h;
    const float avail_inner_cross = row ? avail_inner_h : avail_inner_w;
    // The gap between items of a row is the column gap. A percentage of an inner size that is
    // still open counts as no gap.
    const float gap_main = or_zero(resolve(row ? s.column_gap : s.row_gap, inner_main));
    const float gap_cross = or_zero(resolve(row ? s.row_gap : s.column_gap, inner_cross));

    // Own limits, for sizes that come from the content.
    const float own_min_main = or_zero(resolve(row ? s.min_width : s.min_height, row ? pw : ph));
    const float own_min_cross = or_zero(resolve(row ? s.min_height : s.min_width, row ? ph : pw));
    float own_max_main = resolve(row ? s.max_width : s.max_height, row ? pw : ph);
    float own_max_cross = resolve(row ? s.max_height : s.max_width, row ? ph : pw);
    if (!defined(own_max_main)) own_max_main = INF;
    if (!defined(own_max_cross)) own_max_cross = INF;
    const float pb_main = row ? pbw : pbh;
    const float pb_cross = row ? pbh : pbw;

    // 1. Collect the in-flow items.
    const std::size_t base = items_.size();
    for (Id c : nodes_[id].children) {
        const Node& cs = nodes_[c].style;
        if (cs.display == Display::None) {
            // A measurement must not hide anything; only the real pass may change what is
            // displayed.
            if (perform) hide_subtree(c);
            continue;
        }
        // Absolute children take no room and have no influence on the container's size; step 10
        // places them.
        if (cs.position_type == PositionType::Absolute) continue;
        FlexItem& it = items_.emplace_back();
        it.id = c;
        float w = resolve(cs.width, inner_w);
        float h = resolve(cs.height, inner_h);
        if (cs.aspect_ratio && std::isfinite(*cs.aspect_ratio) && *cs.aspect_ratio > 0.0f) {
            if (defined(w) && !defined(h)) h = w / *cs.aspect_ratio;
            else if (defined(h) && !defined(w)) w = h * *cs.aspect_ratio;
        }
        const Edges cpad = resolve_edges(cs.padding, inner_w, false);
        const Edges cbor = resolve_edges(cs.border, inner_w, false);
        const float cpbw = cpad.horizontal() + cbor.horizontal();
        const float cpbh = cpad.vertical() + cbor.vertical();
        const Edges m = resolve_edges(cs.margin, inner_w, true);
        // NaN marks an automatic minimum. A minimum that is set but cannot be resolved, such as a
        // percentage of an open size, becomes 0 instead.
        const float min_w = cs.min_width.is_auto() ? NaN : or_zero(resolve(cs.min_width, inner_w));
        const float min_h = cs.min_height.is_auto() ? NaN : or_zero(resolve(cs.min_height, inner_h));
        float max_w = resolve(cs.max_width, inner_w), max_h = resolve(cs.max_height, inner_h);
        if (!defined(max_w)) max_w = INF;
        if (!defined(max_h)) max_h = INF;
        // Padding and border have the last word, even over the maximum.
        if (defined(w)) w = std::max(clamp_size(w, or_zero(min_w), max_w), cpbw);
        if (defined(h)) h = std::max(clamp_size(h, or_zero(min_h), max_h), cpbh);
        it.size_main = row ? w : h;
        it.size_cross = row ? h : w;
        it.min_main_auto = row ? cs.min_width.is_auto() : cs.min_height.is_auto();
        it.min_main = row ? or_zero(min_w) : or_zero(min_h);
        it.min_cross = std::max(row ? or_zero(min_h) : or_zero(min_w), row ? cpbh : cpbw);
        it.max_main = row ? max_w : max_h;
        it.max_cross = row ? max_h : max_w;
        it.pb_main = row ? cpbw : cpbh;
        it.pb_cross = row ? cpbh : cpbw;
        // Any overflow other than Visible counts, not just Scroll.
        it.scroll_main = overflows(row ? cs.overflow.x : cs.overflow.y);
        it.margin_main_start = row ? m.left : m.top;
        it.margin_main_end = row ? m.right : m.bottom;
        it.margin_cross_start = row ? m.top : m.left;
        it.margin_cross_end = row ? m.bottom : m.right;
        // Remembered separately because resolve_edges turned auto into 0; step 8 hands these sides
        // the spare room.
        it.auto_main_start = (row ? cs.margin.left : cs.margin.top).is_auto();
        it.auto_main_end = (row ? cs.margin.right : cs.margin.bottom).is_auto();
        it.auto_cross_start = (row ? cs.margin.top : cs.margin.left).is_auto();
        it.auto_cross_end = (row ? cs.margin.bottom : cs.margin.right).is_auto();
        it.grow = sanitize_factor(cs.flex_grow);
        it.shrink = sanitize_factor(cs.flex_shrink);
        it.align = resolve_align(cs.align_self, s.align_items);
        const float left = resolve(cs.left, inner_w), right = resolve(cs.right, inner_w);
        const float top = resolve(cs.top, inner_h), bottom = resolve(cs.bottom, inner_h);
        // A shift relative to the normal place: left wins, and right 10 becomes -10. It is added
        // only when positions are stored, so siblings do not move.
        it.offset_x = defined(left) ? left : defined(right) ? -right : 0.0f;
        it.offset_y = defined(top) ? top : defined(bottom) ? -bottom : 0.0f;
        nodes_[c].layout.margin = m;
    }
    const std::size_t count = items_.size() - base;

    auto stretched_cross = [&](const FlexItem& it, float line_cross) {
        return clamp_size(line_cross - it.margin_cross_start - it.margin_cross_end, it.min_cross, it.max_cross);
    };
    auto stretches = [&](const FlexItem& it) {
        return it.align == AlignSelf::Stretch && !defined(it.size_cross) && !it.auto_cross_start &&
               !it.auto_cross_end;
    };

    // 2. Flex base sizes and hypothetical main sizes.
    for (std::size_t i = base; i < base + count; ++i) {
        // Worked on as a copy because measuring a child can reallocate items_.
        FlexItem it = items_[i];
        const Node& cs = nodes_[it.id].style;
        float basis = resolve(cs.flex_basis, inner_main);
        if (defined(basis)) {
            it.explicit_basis = true;
        } else if (defined(it.size_main)) {
            basis = it.size_main;
        } else {
            // A child that will be stretched gets that cross size before it is measured, so that,
            // in a column, the height of a text is found at its final width.
            float known_cross = it.size_cross;
            if (!defined(known_cross) && !wrap && defined(inner_cross) && stretches(it))
                known_cross = stretched_cross(it, inner_cross);
            const float margins_main = it.margin_main_start + it.margin_main_end;
            const float margins_cross = it.margin_cross_start + it.margin_cross_end;
            const float am = std::isfinite(avail_inner_main) ? avail_inner_main - margins_main : INF;
            const float ac = (defined(inner_cross) ? inner_cross : avail_inner_cross) - margins_cross;
            const Vec2 r = row ? compute_node(it.id, NaN, known_cross, am, ac, inner_w, inner_h, false)
                               : compute_node(it.id, known_cross, NaN, ac, am, inner_w, inner_h, false);
            basis = row ? r.x : r.y;
        }
        basis = std::max(basis, it.pb_main);
        it.basis = basis;
        // Written back before auto_min_main runs, which reads this entry and stores its answer in
        // it. After that only the hypothetical size is set, so the stored answer is not
        // overwritten.
        items_[i] = it;
        float lo = it.min_main_auto ? 0.0f : it.min_main;
        // With an explicit basis the content may need more than the basis: basis 0 and a content
        // minimum of 40 give a hypothetical size of 40.
        if (it.min_main_auto && it.explicit_basis) lo = auto_min_main(i, row, inner_w, inner_h, inner_cross, wrap);
        items_[i].hypothetical = std::max(clamp_size(basis, lo, it.max_main), it.pb_main);
    }

    // 3. Lines.
    const std::size_t lbase = lines_.size();
    const float line_limit = defined(inner_main) ? inner_main : avail_inner_main;
    if (count > 0) {
        // Without wrapping, or without a finite limit to wrap at, all items share one line.
        if (!wrap || !std::isfinite(line_limit)) {
            lines_.push_back({base, base + count, 0.0f, 0.0f});
        } else {
            std::size_t begin = base;
            float used = 0.0f;
            for (std::size_t i = base; i < base + count; ++i) {
                const FlexItem& it = items_[i];
                const float outer = it.hypothetical + it.margin_main_start + it.margin_main_end;
                // The first item of a line is always accepted, however wide, so no line is empty.
                // With a limit of 100 and a gap of 10, two items of 50 need 110 and go to separate
                // lines. EPS keeps rounding noise from breaking a line that just fits.
                if (i > begin && used + gap_main + outer > line_limit + EPS) {
                    lines_.push_back({begin, i, 0.0f, 0.0f});
                    begin = i;
                    used = outer;
                } else {
                    used += (i > begin ? gap_main : 0.0f) + outer;
                }
            }
            lines_.push_back({begin, base + count, 0.0f, 0.0f});
        }
    }
    const std::size_t line_count = lines_.size() - lbase;

    auto line_outer_main = [&](const FlexLine& l, bool use_target) {
        float sum = gap_main * float(l.end - l.begin > 0 ? l.end - l.begin - 1 : 0);
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const FlexItem& it = items_[i];
            sum += (use_target ? it.target : it.hypothetical) + it.margin_main_start + it.margin_main_end;
        }
        return sum;
    };

    // 4. The container's main size, when its content decides it.
    float container_main = inner_main;
    if (!defined(container_main)) {
        float longest = 0.0f;
        for (std::size_t l = lbase; l < lbase + line_count; ++l)
            longest = std::max(longest, line_outer_main(lines_[l], false));
        if (std::isfinite(avail_inner_main)) longest = std::min(longest, avail_inner_main);
        // The limits are for the border box, so padding and border are added for the clamp and
        // taken off again: content 90 with 20 of padding and a minimum of 150 gives an inner size
        // of 130.
        container_main = clamp_size(longest + pb_main, std::max(own_min_main, pb_main), own_max_main) - pb_main;
    }

    // 5. Flexible lengths.
    for (std::size_t l = lbase; l < lbase + line_count; ++l) {
        const FlexLine line = lines_[l];
        resolve_flexible(line.begin, line.end, container_main, gap_main, row, inner_w, inner_h, inner_cross, wrap);
    }
    if (!defined(inner_main)) {
        // Content that cannot shrink to the available space widens the container instead.
        float longest = 0.0f;
        for (std::size_t l = lbase; l < lbase + line_count; ++l)
            longest = std::max(longest, line_outer_main(lines_[l], true));
        container_main = std::max(container_main, longest);
        container_main = clamp_size(container_main + pb_main, std::max(own_min_main, pb_main), own_max_main) - pb_main;
    }

    // 6. Cross sizes (a measurement with a known cross size needs none).
    const float cw_for_children = row ? container_main : inner_w;
    const float ch_for_children = row ? inner_h : container_main;
    const bool need_cross = perform || !defined(inner_cross);
    for (std::size_t i = base; need_cross && i < base + count; ++i) {
        FlexItem it = items_[i];
        float cross;
        if (defined(it.size_cross)) {
            cross = it.size_cross;
        } else if (!wrap && defined(inner_cross) && stretches(it)) {
            cross = stretched_cross(it, inner_cross);
        } else {
            const float margins_cross = it.margin_cross_start + it.margin_cross_end;
            const float ac = (defined(inner_cross) ? inner_cross : avail_inner_cross) - margins_cross;
            // The flexed main size is passed as known, since the cross size depends on it: a
            // narrowed text becomes taller.
            const Vec2 r = row ? compute_node(it.id, it.target, NaN, it.target, ac, cw_for_children, ch_for_children, false)
                               : compute_node(it.id, NaN, it.target, ac, it.target, cw_for_children, ch_for_children, false);
            cross = clamp_size(row ? r.y : r.x, it.min_cross, it.max_cross);
        }
        items_[i].cross = std::max(cross, it.pb_cross);
    }
    for (std::size_t l = lbase; l < lbase + line_count; ++l) {
        FlexLine& line = lines_[l];
        // A single-line container with a given cross size makes its line fill it, whatever the
        // items measure.
        if (!wrap && defined(inner_cross)) {
            line.cross = inner_cross;
            continue;
        }
        float m = 0.0f;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& it = items_[i];
            m = std::max(m, it.cross + it.margin_cross_start + it.margin_cross_end);
        }
        line.cross = m;
    }
    float container_cross = inner_cross;
    if (!defined(container_cross)) {
        float total = gap_cross * float(line_count > 0 ? line_count - 1 : 0);
        for (std::size_t l = lbase; l < lbase + line_count; ++l) total += lines_[l].cross;
        container_cross = clamp_size(total + pb_cross, std::max(own_min_cross, pb_cross), own_max_cross) - pb_cross;
        // The line takes over the container's clamped size, so stretched items fill it: a tallest
        // item of 30 under a minimum of 50, without padding, gives a line of 50.
        if (!wrap && line_count == 1) lines_[lbase].cross = container_cross;
    }

    if (!perform) {
        const float main_size = container_main + pb_main;
        const float cross_size = container_cross + pb_cross;
        // Drops this call's entries before returning to a caller that may have its own below them.
        items_.resize(base);
        lines_.resize(lbase);
        Vec2 r = row ? Vec2{main_size, cross_size} : Vec2{cross_size, main_size};
        // A size the caller fixed is returned unchanged, even when the content overflows it.
        if (defined(kw)) r.x = kw;
        if (defined(kh)) r.y = kh;
        return r;
    }

    // 7. Lines across the cross axis.
    if (line_count > 0) {
        float offset = 0.0f, between = 0.0f;
        // Lines are distributed only in wrapping containers; a single-line one keeps its line at
        // offset 0.
        if (wrap) {
            float total = gap_cross * float(line_count - 1);
            for (std::size_t l = lbase; l < lbase + line_count; ++l) total += lines_[l].cross;
            const float free = container_cross - total;
            switch (s.align_content) {
            case AlignContent::Default:
            case AlignContent::Stretch:
                if (free > 0.0f)
                    for (std::size_t l = lbase; l < lbase + line_count; ++l) lines_[l].cross += free / float(line_count);
                break;
            case AlignContent::End:
            case AlignContent::FlexEnd: offset = free; break;
            case AlignContent::Center: offset = free * 0.5f; break;
            case AlignContent::SpaceBetween:
                if (free > 0.0f && line_count > 1) between = free / float(line_count - 1);
                break;
            case AlignContent::SpaceAround:
                if (free > 0.0f) {
                    between = free / float(line_count);
                    offset = between * 0.5f;
                } else {
                    offset = free * 0.5f;
                }
                break;
            case AlignContent::SpaceEvenly:
                if (free > 0.0f) {
                    between = free / float(line_count + 1);
                    offset = between;
                } else {
                    offset = free * 0.5f;
                }
                break;
            default: break;
            }
        }
        float pos = offset;
        for (std::size_t l = lbase; l < lbase + line_count; ++l) {
            FlexLine& line = lines_[l];
            line.pos = wrap_reverse ? container_cross - pos - line.cross : pos;
            pos += line.cross + gap_cross + between;
        }
    }

    // 8. Stretching, then placement along both axes.
    for (std::size_t l = lbase; l < lbase + line_count; ++l) {
        const FlexLine line = lines_[l];
        const std::size_t n = line.end - line.begin;
        float used = gap_main * float(n > 0 ? n - 1 : 0);
        std::size_t auto_margins = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            // Repeated for stretched items because only now is the line's final thickness known;
            // step 6 could merely measure them when the line depended on its content.
            if (stretches(it)) it.cross = std::max(stretched_cross(it, line.cross), it.pb_cross);
            used += it.target + it.margin_main_start + it.margin_main_end;
            auto_margins += std::size_t(it.auto_main_start) + std::size_t(it.auto_main_end);
        }
        float free = container_main - used;
        // Auto margins take the spare room before justification sees any. With 60 free and one
        // item with both sides auto, each side gets 30, which centres it. If the line overflows
        // they stay 0.
        if (free > 0.0f && auto_margins > 0) {
            const float share = free / float(auto_margins);
            for (std::size_t i = line.begin; i < line.end; ++i) {
                FlexItem& it = items_[i];
                if (it.auto_main_start) it.margin_main_start += share;
                if (it.auto_main_end) it.margin_main_end += share;
            }
            free = 0.0f;
        }
        float offset, between;
        justify(flip_for_reverse(s.justify_content, reverse), free, n, offset, between);
        float pos = offset;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            FlexItem& it = items_[i];
            pos += it.margin_main_start;
            // Positions are counted from the main start and mirrored for reversed directions: the
            // first item, 100 long in a container of 300, lands at 200.
            it.pos_main = reverse ? container_main - pos - it.target : pos;
            pos += it.target + it.margin_main_end + gap_main + between;

            const float outer = it.cross + it.margin_cross_start + it.margin_cross_end;
            const float cfree = line.cross - outer;
            float coff;
            // An auto margin replaces the alignment: both sides centre the item, a start margin
            // pushes it to the end, and an end margin keeps it at the start. An item thicker than
            // its line gets no negative share.
            if (it.auto_cross_start || it.auto_cross_end) {
                const float f = std::max(cfree, 0.0f);
                coff = it.auto_cross_start && it.auto_cross_end ? f * 0.5f : it.auto_cross_start ? f : 0.0f;
            } else {
                coff = cross_offset(it.align, cfree, wrap_reverse);
            }
            it.pos_cross = line.pos + coff + it.margin_cross_start;
        }
    }

    // 9. Lay the items out for real.
    const float final_w = row ? container_main + pbw : container_cross + pbw;
    const float final_h = row ? container_cross + pbh : container_main + pbh;
    const float final_inner_w = final_w - pbw, final_inner_h = final_h - pbh;
    for (std::size_t i = base; i < base + count; ++i) {
        // Copied because the real pass below recurses and may move items_.
        const FlexItem it = items_[i];
        const float w = row ? it.target : it.cross;
        const float h = row ? it.cross : it.target;
        // The old layout is kept for comparison, so only children that moved or changed size have
        // their window data recomputed.
        const NodeLayout before = nodes_[it.id].layout;
        const Vec2 size = compute_node(it.id, w, h, w, h, final_inner_w, final_inner_h, true);
        NodeData& cn = nodes_[it.id];
        cn.layout.position = {bor.left + pad.left + (row ? it.pos_main : it.pos_cross) + it.offset_x,
                              bor.top + pad.top + (row ? it.pos_cross : it.pos_main) + it.offset_y};
        cn.layout.size = size;
        if (!(before == cn.layout)) mark_global(it.id);
    }
    // The items are finished with, so their places are free for the containers nested in absolute
    // children.
    items_.resize(base);
    lines_.resize(lbase);

    // 10. Absolutely positioned children, inside the padding box.
    const float kw_final = defined(kw) ? kw : final_w;
    const float kh_final = defined(kh) ? kh : final_h;
    for (Id c : nodes_[id].children) {
        const Node& cs = nodes_[c].style;
        if (cs.display == Display::None || cs.position_type != PositionType::Absolute) continue;
        layout_absolute(c, s, kw_final, kh_final, pad, bor);
    }

    // 11. Scrollable extent.
    float ext_x = 0.0f, ext_y = 0.0f;
    for (Id c : nodes_[id].children) {
        const NodeData& cn = nodes_[c];
        if (cn.style.display == Display::None) continue;
        ext_x = std::max(ext_x, cn.layout.position.x - bor.left + cn.layout.size.x + cn.layout.margin.right);
        ext_y = std::max(ext_y, cn.layout.position.y - bor.top + cn.layout.size.y + cn.layout.margin.bottom);
    }
    const float box_w = kw_final - bor.horizontal(), box_h = kh_final - bor.vertical();
    nodes_[id].layout.content_size = {std::max(box_w, ext_x + pad.right), std::max(box_h, ext_y + pad.bottom)};

    return {kw_final, kh_final};
}

void LayoutTree::layout_absolute(Id c, const Node& ps, float kw, float kh, const Edges& pad, const Edges& bor) {
    const Node& cs = nodes_[c].style;
    // Offsets and percentages refer to the parent's padding box, its size without the border, and
    // not to the content box that in-flow items use.
    const float cb_w = std::max(0.0f, kw - bor.horizontal());
    const float cb_h = std::max(0.0f, kh - bor.vertical());
    float w = resolve(cs.width, cb_w), h = resolve(cs.height, cb_h);
    if (cs.aspect_ratio && std::isfinite(*cs.aspect_ratio) && *cs.aspect_ratio > 0.0f) {
        if (defined(w) && !defined(h)) h = w / *cs.aspect_ratio;
        else if (defined(h) && !defined(w)) w = h * *cs.aspect_ratio;
    }
    const Edges m = resolve_edges(cs.margin, cb_w, true);
    const Edges cpad = resolve_edges(cs.padding, cb_w, false);
    const Edges cbor = resolve_edges(cs.border, cb_w, false);
    const float cpbw = cpad.horizontal() + cbor.horizontal(), cpbh = cpad.vertical() + cbor.vertical();
    const float min_w = std::max(or_zero(resolve(cs.min_width, cb_w)), cpbw);
    const float min_h = std::max(or_zero(resolve(cs.min_height, cb_h)), cpbh);
    float max_w = resolve(cs.max_width, cb_w), max_h = resolve(cs.max_height, cb_h);
    if (!defined(max_w)) max_w = INF;
    if (!defined(max_h)) max_h = INF;
    const float left = resolve(cs.left, cb_w), right = resolve(cs.right, cb_w);
    const float top = resolve(cs.top, cb_h), bottom = resolve(cs.bottom, cb_h);
    // Opposite offsets fix an open size: a width of 400 with left 10, right 30 and no margins
    // gives 360. A width that is set is not overridden by them.
    if (!defined(w) && defined(left) && defined(right)) w = cb_w - left - right - m.horizontal();
    if (!defined(h) && defined(top) && defined(bottom)) h = cb_h - top - bottom - m.vertical();
    if (defined(w)) w = clamp_size(w, min_w, max_w);
    if (defined(h)) h = clamp_size(h, min_h, max_h);
    // As CSS does: the width shrinks to fit the room beside the offsets, then the content decides
    // the height at that final width. The room below `top` is no limit: an absolute box may
    // overflow its parent, and capping it would squeeze its children instead.
    if (!defined(w)) {
        const float aw = std::max(0.0f, cb_w - or_zero(left) - or_zero(right) - m.horizontal());
        const Vec2 r = compute_node(c, NaN, h, aw, defined(h) ? h : INF, cb_w, cb_h, false);
        w = clamp_size(r.x, min_w, max_w);
    }
    if (!defined(h)) {
        const Vec2 r = compute_node(c, w, NaN, w, INF, cb_w, cb_h, false);
        h = clamp_size(r.y, min_h, max_h);
    }
    const NodeLayout before = nodes_[c].layout;
    const Vec2 size = compute_node(c, w, h, w, h, cb_w, cb_h, true);

    // Without offsets a box sits where it would as the container's only item.
    const bool row = is_row(ps.flex_direction);
    const float inner_w = std::max(0.0f, kw - bor.horizontal() - pad.horizontal());
    const float inner_h = std::max(0.0f, kh - bor.vertical() - pad.vertical());
    // Treats the box as a line of one item: a 100 wide box in 300 under Center starts at 100.
    // Reversed directions mirror the result, as in step 8.
    auto static_main = [&](float inner, float outer) {
        float offset, between;
        justify(flip_for_reverse(ps.justify_content, is_reverse(ps.flex_direction)), inner - outer, 1, offset, between);
        if (ps.justify_content == JustifyContent::SpaceBetween) offset = 0.0f;
        return is_reverse(ps.flex_direction) ? inner - offset - outer : offset;
    };
    auto static_cross = [&](float inner, float outer) {
        return cross_offset(resolve_align(cs.align_self, ps.align_items), inner - outer,
                            ps.flex_wrap == FlexWrap::WrapReverse);
    };
    Vec2 pos;
    // An offset counts from the inside of the border and ignores the padding, while the fallback
    // position includes it. With both sides set, left wins.
    if (defined(left)) pos.x = bor.left + left + m.left;
    else if (defined(right)) pos.x = bor.left + cb_w - right - m.right - size.x;
    else {
        const float outer = size.x + m.horizontal();
        pos.x = bor.left + pad.left + m.left + (row ? static_main(inner_w, outer) : static_cross(inner_w, outer));
    }
    if (defined(top)) pos.y = bor.top + top + m.top;
    else if (defined(bottom)) pos.y = bor.top + cb_h - bottom - m.bottom - size.y;
    else {
        const float outer = size.y + m.vertical();
        pos.y = bor.top + pad.top + m.top + (row ? static_cross(inner_h, outer) : static_main(inner_h, outer));
    }
    NodeData& cn = nodes_[c];
    cn.layout.position = pos;
    // Stored because step 11 adds the far margins to the scrollable extent.
    cn.layout.margin = m;
    if (!(before == cn.layout)) mark_global(c);
}

// ---------------------------------------------------------------------------------------------
// Window positions, clipping, scrolling

void LayoutTree::update_globals() {
    // Roots start at the window origin with no scroll and no clip.
    for (Id r : roots_) visit_global(r, {}, {}, Rect{}, false, false, false);
    globals_dirty_ = false;
}

// Visits only what changed: a node whose own position, scroll or visibility changed is recomputed,
// and so is its subtree when that moved its window position, clip or visibility.
void LayoutTree::visit_global(Id id, Vec2 parent_pos, Vec2 parent_scroll, Rect clip, bool clipped,
                              bool hidden_above, bool force) {
    NodeData& n = nodes_[id];
    // Nothing below an undisplayed node is displayed either, so the walk ends and only the flags
    // are cleared.
    if (!n.displayed) {
        n.self_dirty = n.path_dirty = false;
        return;
    }
    const bool recompute = force || n.self_dirty;
    // Neither this node nor anything below it is marked, so the whole subtree keeps its window
    // data.
    if (!recompute && !n.path_dirty) return;
    n.self_dirty = n.path_dirty = false;
    const NodeLayout& l = n.layout;
    NodeGlobal& g = n.global;
    bool moved = false;
    if (recompute) {
        const NodeGlobal before = g;
        Vec2 pos = parent_pos + l.position;
        if (!n.ignore_scroll_x) pos.x -= parent_scroll.x;
        if (!n.ignore_scroll_y) pos.y -= parent_scroll.y;
        g.position = pos;
        // The corners are rounded, not the size, so neighbours share an edge: a box at 10.4 with
        // width 20.3 ends at 30.7 and rounds to 31, just where a box starting at 30.7 begins.
        g.rect = Rect{{round_px(pos.x), round_px(pos.y)}, {round_px(pos.x + l.size.x), round_px(pos.y + l.size.y)}};
        g.clip = clip;
        g.clipped = clipped;
        g.visible = !(hidden_above || n.hidden);
        const Overflow ov = n.style.overflow;
        const Vec2 box{l.size.x - l.border.horizontal(), l.size.y - l.border.vertical()};
        // Only Scroll axes can scroll; clipping alone leaves the range at 0.
        g.max_scroll = {ov.x == OverflowAxis::Scroll ? std::max(0.0f, l.content_size.x - box.x) : 0.0f,
                        ov.y == OverflowAxis::Scroll ? std::max(0.0f, l.content_size.y - box.y) : 0.0f};
        // Requests are in UI pixels. The stored request is left as it was, so a scroll that is too
        // far now takes effect again once the content grows.
        Vec2 req = n.scroll_request * context_.scale;
        if (!std::isfinite(req.x)) req.x = 0.0f;
        if (!std::isfinite(req.y)) req.y = 0.0f;
        g.scroll = {std::clamp(req.x, 0.0f, g.max_scroll.x), std::clamp(req.y, 0.0f, g.max_scroll.y)};
        moved = !(before == g);
        // Reported even if the window data came out equal, because the node may have been marked
        // for a change in its layout.
        changed_.push_back(id);
    }

    Rect child_clip = g.clip;
    bool child_clipped = g.clipped;
    const Overflow ov = n.style.overflow;
    if (overflows(ov.x) || overflows(ov.y)) {
        const Vec2 pos = g.position;
        const Rect pbox{{round_px(pos.x + l.border.left), round_px(pos.y + l.border.top)},
                        {round_px(pos.x + l.size.x - l.border.right), round_px(pos.y + l.size.y - l.border.bottom)}};
        // An axis that does not clip gets infinite bounds, so it restricts nothing when the clips
        // are intersected.
        const float inf = INF;
        Rect own{{overflows(ov.x) ? pbox.min.x : -inf, overflows(ov.y) ? pbox.min.y : -inf},
                 {overflows(ov.x) ? pbox.max.x : inf, overflows(ov.y) ? pbox.max.y : inf}};
        // Clips only ever get tighter on the way down. If the two boxes do not overlap, a max ends
        // up below its min.
        if (child_clipped) {
            own.min.x = std::max(own.min.x, g.clip.min.x);
            own.min.y = std::max(own.min.y, g.clip.min.y);
            own.max.x = std::min(own.max.x, g.clip.max.x);
            own.max.y = std::min(own.max.y, g.clip.max.y);
        }
        child_clip = own;
        child_clipped = true;
    }
    const Vec2 pos = g.position, scroll = g.scroll;
    const bool hidden = !g.visible;
    // The children are forced only if something they inherit may have changed; otherwise only
    // marked branches are followed.
    for (Id c : n.children) visit_global(c, pos, scroll, child_clip, child_clipped, hidden, moved);
}

// ---------------------------------------------------------------------------------------------
// Stacking: every root and every node with a global z starts a stacking context; contexts are
// ordered by global z, then local z, then tree order. Inside a context a node draws before its
// children, and siblings draw in local z order (ties keep child order).

void LayoutTree::rebuild_stacking() {
    stacking_.clear();
    struct Context {
        int global_z;
        int z;
        std::size_t order;
        Id id;
    };
    std::vector<Context> contexts;
    std::vector<Id> stack;
    std::size_t order = 0;
    for (Id r : roots_) {
        // Visibility passes down, so nothing under an invisible node is visible and the subtree
        // can be skipped whole.
        if (!nodes_[r].global.visible) continue;
        stack.push_back(r);
        while (!stack.empty()) {
            Id id = stack.back();
            stack.pop_back();
            const NodeData& n = nodes_[id];
            if (!n.global.visible) continue;
            // A node without a parent or with a global z opens a context; without a global z it
            // counts as 0, so a node with global z -1 draws before ordinary roots.
            if (n.parent == NONE || n.global_z) contexts.push_back({n.global_z.value_or(0), n.z_index, order++, id});
            // Pushed in reverse so that children come off the stack in their own order, which
            // makes `order` follow the tree.
            for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
        }
    }
    std::stable_sort(contexts.begin(), contexts.end(), [](const Context& a, const Context& b) {
        if (a.global_z != b.global_z) return a.global_z < b.global_z;
        if (a.z != b.z) return a.z < b.z;
        return a.order < b.order;
    });
    std::vector<Id> buffer;
    for (const Context& c : contexts) stack_context(c.id, buffer);
    stacking_dirty_ = false;
}

void LayoutTree::stack_context(Id id, std::vector<Id>& buffer) {
    stacking_.push_back(id);
    const NodeData& n = nodes_[id];
    const std::size_t start = buffer.size();
    for (Id c : n.children) {
        const NodeData& cn = nodes_[c];
        // A child with a global z is left out together with its subtree; it is drawn by the
        // context it started.
        if (!cn.global.visible || cn.global_z) continue;
        buffer.push_back(c);
    }
    auto by_z = [this](Id a, Id b) { return nodes_[a].z_index < nodes_[b].z_index; };
    // Children with equal z, the common case, are already in order, and the test avoids the sort.
    if (!std::is_sorted(buffer.begin() + std::ptrdiff_t(start), buffer.end(), by_z))
        std::stable_sort(buffer.begin() + std::ptrdiff_t(start), buffer.end(), by_z);
    // The end is fixed before the recursion, since nested calls append their own children behind
    // it and trim them again. Indexes are used because the buffer may be reallocated meanwhile.
    const std::size_t end = buffer.size();
    for (std::size_t i = start; i < end; ++i) stack_context(buffer[i], buffer);
    buffer.resize(start);
}

} // namespace engine::ui
