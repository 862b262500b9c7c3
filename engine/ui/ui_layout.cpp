// The layout pass: mirrors node entities into the layout tree, lays out what changed and writes
// the results back. A frame in which nothing UI-related changed costs a few change-tick scans.
#include "engine/asset/assets.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/log/log.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/z_index.hpp"
#include "engine/window/window.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

using ecs::Added;
using ecs::Changed;
using ecs::ChildOf;
using ecs::Children;
using ecs::Entity;
using ecs::Mut;
using ecs::Or;
using ecs::Query;
using ecs::Tick;
using ecs::With;
using ecs::World;

namespace {

constexpr std::string_view LOG_TARGET = "engine::ui";

// Returns the entities that lost a T since the last call with this slot. The slot holds the
// reading position, so each component type needs its own number, the same in every frame. An
// entity in the list may have gained the component again or be gone altogether, so callers check
// its present state.
template <class T>
std::vector<Entity> read_removed(World& w, std::vector<std::size_t>& cursors, std::size_t slot) {
    if (cursors.size() <= slot) cursors.resize(slot + 1, 0);
    std::vector<Entity> out;
    w.removed_components(ecs::type_index<T>()).read_from(cursors[slot], [&](Entity e) { out.push_back(e); });
    return out;
}

// The natural size of an image node's picture in texels, and whether it is still loading.
Vec2 natural_image_size(const ImageNode& img, const World& w, bool& pending) {
    pending = false;
    // An explicit rectangle gives the size without the picture, so such a node does not wait for
    // loading. The absolute values match the drawing, which puts inverted corners in order.
    if (img.rect) return {std::fabs(img.rect->width()), std::fabs(img.rect->height())};
    if (img.texture_atlas) {
        const auto* layouts = w.get_resource<asset::Assets<asset::TextureAtlasLayout>>();
        const asset::TextureAtlasLayout* layout = layouts ? layouts->get(img.texture_atlas->layout.id()) : nullptr;
        if (!layout) {
            // A node that names no layout is not waited for; otherwise it would be looked at again
            // in every frame.
            pending = img.texture_atlas->layout.id().is_valid();
            return {};
        }
        const auto frame = layout->texture(img.texture_atlas->index);
        // Atlas files may hold inverted frames; the unsigned width would make a node of 2^32 px.
        if (!frame || frame->max.x < frame->min.x || frame->max.y < frame->min.y) return {};
        return {float(frame->width()), float(frame->height())};
    }
    const auto* images = w.get_resource<asset::Assets<asset::Image>>();
    const asset::Image* image = images ? images->get(img.image.id()) : nullptr;
    if (!image) {
        pending = img.image.id().is_valid();
        return {};
    }
    return {float(image->width), float(image->height)};
}

// The text node a span belongs to: the first ancestor with Text along a chain of spans.
std::optional<Entity> text_root_of(const World& w, Entity e) {
    // The bound ends the walk even if the parent links form a loop.
    for (int depth = 0; depth < 4096 && w.contains(e); ++depth) {
        if (w.has<Text>(e)) return e;
        // Something other than a span between a span and a Text cuts the connection, just as
        // rebuild_text does not descend through it.
        if (!w.has<TextSpan>(e)) return std::nullopt;
        const ChildOf* parent = w.get<ChildOf>(e);
        if (!parent) return std::nullopt;
        e = parent->parent;
    }
    return std::nullopt;
}

} // namespace

LayoutTree::Id UiTree::id_of(Entity e) const {
    auto it = ids_.find(e);
    return it == ids_.end() ? LayoutTree::NONE : it->second;
}

// Layout ids serve as indices into `entities_`; ids out of range or forgotten give the
// placeholder.
Entity UiTree::entity_of(LayoutTree::Id id) const {
    return id < entities_.size() ? entities_[id] : Entity::PLACEHOLDER;
}

// The block is owned by the tree, so the pointer holds until the text is removed, not beyond.
const TextBlock* UiTree::text(Entity e) const {
    auto it = texts_.find(e);
    return it == texts_.end() ? nullptr : it->second.get();
}

// The steps of the layout pass that change UiTree, with the world at hand to read components from.
// It holds references and lives for one run of the system.
struct UiTreeAccess {
    UiTree& ui;
    World& w;

    // Gives the entity's layout node, creating it on first use. `ids_` and `entities_` map in
    // opposite directions and must be updated together.
    LayoutTree::Id ensure(Entity e) {
        auto it = ui.ids_.find(e);
        if (it != ui.ids_.end()) return it->second;
        const LayoutTree::Id id = ui.layout.create();
        ui.ids_.emplace(e, id);
        if (ui.entities_.size() <= id) ui.entities_.resize(std::size_t(id) + 1, Entity::PLACEHOLDER);
        ui.entities_[id] = e;
        return id;
    }

    // Undoes ensure and drops everything else kept for the entity. The layout node goes before the
    // text block, because its measure function points into that block.
    void forget(Entity e) {
        auto it = ui.ids_.find(e);
        if (it == ui.ids_.end()) return;
        ui.layout.destroy(it->second);
        ui.entities_[it->second] = Entity::PLACEHOLDER;
        ui.ids_.erase(it);
        ui.texts_.erase(e);
        ui.pending_images_.erase(e);
        ui.pending_texts_.erase(e);
    }

    // Hands over the complete list in hierarchy order, so children that left simply drop out.
    // Children without a layout node, such as text spans, are skipped; new nodes must therefore
    // have been through ensure first.
    void sync_children(Entity e) {
        const LayoutTree::Id id = ui.id_of(e);
        if (id == LayoutTree::NONE) return;
        std::vector<LayoutTree::Id> kids;
        if (const Children* children = w.get<Children>(e)) {
            kids.reserve(children->size());
            for (Entity c : children->entities) {
                const LayoutTree::Id cid = ui.id_of(c);
                if (cid != LayoutTree::NONE) kids.push_back(cid);
            }
        }
        ui.layout.set_children(id, kids);
    }

    void update_image(Entity e) {
        const LayoutTree::Id id = ui.id_of(e);
        // Text takes precedence over a picture on the same entity: setting an image size here
        // would compete with the text's measure function.
        if (id == LayoutTree::NONE || w.has<Text>(e)) return;
        const ImageNode* img = w.get<ImageNode>(e);
        if (!img) {
            ui.pending_images_.erase(e);
            ui.layout.clear_content(id);
            return;
        }
        bool pending = false;
        const Vec2 size = natural_image_size(*img, w, pending);
        // The pending set makes the system ask again in each frame until the picture or atlas
        // layout arrives; until then the size is 0.
        if (pending) ui.pending_images_.insert(e);
        else ui.pending_images_.erase(e);
        ui.layout.set_image_size(id, size);
    }

    // Reads the runs of a text node again; their fonts are loaded into the font source on the way.
    void rebuild_text(Entity root) {
        const LayoutTree::Id id = ui.id_of(root);
        const Text* text = w.get<Text>(root);
        if (id == LayoutTree::NONE || !text) {
            // The measure function points into the block: drop it first.
            if (id != LayoutTree::NONE && ui.texts_.contains(root)) ui.layout.clear_content(id);
            ui.texts_.erase(root);
            ui.pending_texts_.erase(root);
            return;
        }
        auto& slot = ui.texts_[root];
        // The block is allocated once and refilled on later rebuilds. Its address must stay the
        // same, as the measure function keeps a pointer to it.
        const bool fresh = !slot;
        if (fresh) slot = std::make_unique<TextBlock>();
        TextBlock& block = *slot;
        block.runs.clear();
        block.clear_cache();
        // NaN equals no width, which forces step 8 of the system to place the glyphs again even if
        // the node keeps its size.
        block.laid_width = NAN;
        block.scale = ui.context_.scale;
        if (const TextLayout* tl = w.get<TextLayout>(root)) block.settings = *tl;
        bool missing_font = false;
        auto add_run = [&](Entity e, const std::string& s) {
            TextBlock::Run run;
            run.entity = e;
            run.text = s;
            if (const TextFont* f = w.get<TextFont>(e)) {
                run.font = font_id(f->font);
                run.size = clamp_font_size(f->font_size);
                run.smoothing = f->font_smoothing == FontSmoothing::AntiAliased;
                // A run without a font is not counted as missing, as there is nothing to wait for.
                if (run.font != 0 && !load_font(f->font)) missing_font = true;
            }
            if (const FontWeight* weight = w.get<FontWeight>(e)) run.bold = weight->value >= 600;
            block.runs.push_back(std::move(run));
        };
        // The text node's own run comes first even when its string is empty, so entry 0 of the
        // layout info's spans is the node itself.
        add_run(root, text->text);
        // Spans in depth-first order; nested spans (a link around its words) follow their parent.
        std::vector<Entity> stack;
        // Children are pushed in reverse so that the first one is popped first. For children A and
        // B, with A1 inside A, the stack gives A, A1, B.
        auto push_children = [&](Entity e) {
            if (const Children* ch = w.get<Children>(e))
                for (auto it = ch->entities.rbegin(); it != ch->entities.rend(); ++it)
                    if (w.has<TextSpan>(*it)) stack.push_back(*it);
        };
        push_children(root);
        // Bounds the walk to 99,999 spans, so a loop in the hierarchy cannot keep it running.
        std::size_t guard = 0;
        while (!stack.empty() && ++guard < 100000) {
            const Entity e = stack.back();
            stack.pop_back();
            add_run(e, w.get<TextSpan>(e)->text);
            push_children(e);
        }
        // A text with a missing font stays listed and is rebuilt in every frame until the font is
        // there.
        if (missing_font) ui.pending_texts_.insert(root);
        else ui.pending_texts_.erase(root);

        if (fresh) {
            TextBlock* b = &block;
            UiFontSource* fonts = &ui.fonts;
            // The function captures plain pointers to the block and the font source. It is
            // installed once per block, and whoever erases the block must clear the node's content
            // or destroy the node first.
            ui.layout.set_measure(id, [b, fonts](const MeasureInput& in) {
                // A NaN known width means the layout has not fixed it; the text then wraps at the
                // available width.
                const float max_width = !std::isnan(in.known_width) ? in.known_width : in.available_width;
                return b->measure(*fonts, max_width);
            });
        } else {
            // The measure function is unchanged but its answer may not be, so the layout has to be
            // told to ask again.
            ui.layout.mark_dirty(id);
        }
    }

    // Makes a font's face available to the text layout; false while the font is not loaded.
    // The faces are the renderer's, so a font is parsed once for measuring and drawing.
    bool load_font(const asset::Handle<asset::Font>& handle) {
        const std::uint64_t id = font_id(handle);
        // True means there is nothing to wait for, which includes the id 0 of a run without a
        // font.
        if (id == 0 || ui.fonts.contains(id)) return true;
        const auto* store = w.get_resource<asset::Assets<asset::Font>>();
        if (!store || !store->contains(handle.id())) return false;
        w.init_resource<render::text::FontFaces>();
        // An unreadable font is reported by the face cache and then measures as nothing.
        ui.fonts.insert(id, w.resource<render::text::FontFaces>().get(handle.id(), *store));
        return true;
    }
};

// Runs in numbered steps whose order matters: layout nodes must exist before children are linked,
// content must be up to date before the layout is computed, and results are written last. Each
// step looks at components changed since the previous run. As change filters do not report
// removals, those are read separately.
void ui_layout_system(World& w) {
    w.init_resource<UiScale>();
    w.init_resource<UiTree>();
    UiTree& ui = w.resource<UiTree>();
    UiTreeAccess access{ui, w};
    const Tick now = w.increment_change_tick();
    // On the first run the range reaches so far back that components already present count as
    // changed.
    const Tick last = ui.ran_ ? ui.last_run_ : Tick(now - 0x7fffffffu);

    // The surface: the primary window, or a default-sized one when running without windows.
    window::WindowResolution resolution;
    for (const window::Window& win : Query<const window::Window&, With<window::PrimaryWindow>>(w, last, now)) {
        resolution = win.resolution;
        break;
    }
    float ui_scale = w.resource<UiScale>().value;
    // A scale of zero, a negative or a non-finite one would break the division by the scale
    // further down, so it falls back to 1.
    if (!std::isfinite(ui_scale) || ui_scale <= 0.0f) ui_scale = 1.0f;
    const float window_factor = resolution.scale_factor();
    ui.window_scale_factor_ = window_factor;
    LayoutContext ctx{{float(resolution.physical_width()), float(resolution.physical_height())},
                      ui_scale * window_factor};
    // The context is stored before any text is rebuilt, because rebuild_text takes the scale from
    // it. Existing texts are rescaled when the scale changes; a new window size alone leaves their
    // blocks as they are.
    if (!(ctx == ui.context_) || !ui.ran_) {
        if (ctx.scale != ui.context_.scale) {
            for (auto& [e, block] : ui.texts_) block->rescale(ctx.scale);
        }
        ui.context_ = ctx;
    }

    // 1. Nodes that went away.
    for (Entity e : read_removed<Node>(w, ui.removed_cursors_, 0))
        if (!w.has<Node>(e)) access.forget(e);

    // 2. New and changed nodes.
    std::vector<Entity> added;
    for (auto [e, node] : Query<Entity, const Node&, Changed<Node>>(w, last, now)) {
        // Must be asked before ensure, which creates the id. `added` collects the nodes whose
        // other components may be older than the Node and so escape the change filters below.
        if (ui.id_of(e) == LayoutTree::NONE) added.push_back(e);
        ui.layout.set_style(access.ensure(e), node);
    }

    // 3. Hierarchy.
    std::vector<Entity> resync;
    for (auto e : Query<Entity, With<Node>, Changed<Children>>(w, last, now)) resync.push_back(e);
    for (auto [e, parent] : Query<Entity, const ChildOf&, With<Node>, Changed<ChildOf>>(w, last, now))
        resync.push_back(parent.parent);
    // Entities whose last child left; a text among them lost its last span.
    const std::vector<Entity> childless = read_removed<Children>(w, ui.removed_cursors_, 1);
    // Removed Children do not show up in the query above, yet the layout node still holds the old
    // list.
    for (Entity e : childless) resync.push_back(e);
    for (Entity e : added) {
        // A new node needs two links: its own children, which may have had layout nodes already,
        // and its place in the parent's list. Its ChildOf may be old and unchanged.
        resync.push_back(e);
        if (const ChildOf* p = w.get<ChildOf>(e)) resync.push_back(p->parent);
    }
    // A parent can be listed once for each of its children; sorting and removing duplicates
    // rebuilds each list once.
    std::sort(resync.begin(), resync.end());
    resync.erase(std::unique(resync.begin(), resync.end()), resync.end());
    for (Entity e : resync) access.sync_children(e);

    // 4. Stacking, scrolling and visibility.
    auto update_z = [&](Entity e) {
        const LayoutTree::Id id = ui.id_of(e);
        if (id == LayoutTree::NONE) return;
        const ZIndex* z = w.get<ZIndex>(e);
        const GlobalZIndex* g = w.get<GlobalZIndex>(e);
        ui.layout.set_z(id, z ? z->value : 0, g ? std::optional<int>(g->value) : std::nullopt);
    };
    for (auto e : Query<Entity, With<Node>, Or<Changed<ZIndex>, Changed<GlobalZIndex>>>(w, last, now)) update_z(e);
    for (Entity e : read_removed<ZIndex>(w, ui.removed_cursors_, 2)) update_z(e);
    for (Entity e : read_removed<GlobalZIndex>(w, ui.removed_cursors_, 3)) update_z(e);

    // Sets offset and ignore flags together, so one function serves changes and removals of either
    // component; what is missing counts as zero or false.
    auto update_scroll = [&](Entity e) {
        const LayoutTree::Id id = ui.id_of(e);
        if (id == LayoutTree::NONE) return;
        const ScrollPosition* s = w.get<ScrollPosition>(e);
        ui.layout.set_scroll(id, s ? Vec2{s->offset.x, s->offset.y} : Vec2{});
        const IgnoreScroll* ig = w.get<IgnoreScroll>(e);
        ui.layout.set_ignore_scroll(id, ig && ig->x, ig && ig->y);
    };
    for (auto e : Query<Entity, With<Node>, Or<Changed<ScrollPosition>, Changed<IgnoreScroll>>>(w, last, now))
        update_scroll(e);
    for (Entity e : read_removed<ScrollPosition>(w, ui.removed_cursors_, 4)) update_scroll(e);
    for (Entity e : read_removed<IgnoreScroll>(w, ui.removed_cursors_, 5)) update_scroll(e);
    // A node component added to an entity that already had these reads them now.
    for (Entity e : added) {
        update_z(e);
        update_scroll(e);
        if (const auto* vis = w.get<render::InheritedVisibility>(e)) ui.layout.set_hidden(ui.id_of(e), !vis->visible);
    }

    for (auto [e, vis] : Query<Entity, const render::InheritedVisibility&, With<Node>,
                               Changed<render::InheritedVisibility>>(w, last, now)) {
        if (const LayoutTree::Id id = ui.id_of(e); id != LayoutTree::NONE) ui.layout.set_hidden(id, !vis.visible);
    }

    // 5. Content: pictures and texts.
    for (auto e : Query<Entity, With<Node>, Changed<ImageNode>>(w, last, now)) access.update_image(e);
    // Covers nodes whose ImageNode was there before the Node and has not changed since.
    for (Entity e : added) access.update_image(e);
    for (Entity e : read_removed<ImageNode>(w, ui.removed_cursors_, 6)) access.update_image(e);
    if (!ui.pending_images_.empty()) {
        // Works on a copy, because update_image inserts into and erases from the set.
        const std::vector<Entity> waiting(ui.pending_images_.begin(), ui.pending_images_.end());
        for (Entity e : waiting) access.update_image(e);
    }

    // Collects text nodes, not spans: a change in any span rebuilds the whole text it belongs to.
    std::vector<Entity> texts;
    // TextColor and the decorations are absent on purpose of cost: drawing reads them from the
    // world, so a new colour needs no layout.
    for (auto e : Query<Entity, With<Text>, Or<Changed<Text>, Changed<TextFont>, Changed<FontWeight>,
                                               Changed<TextLayout>, Changed<Children>>>(w, last, now))
        texts.push_back(e);
    for (Entity e : added)
        if (w.has<Text>(e)) texts.push_back(e);
    // A childless entity may be the text itself or a span inside it; in both cases the walk
    // upwards finds the text to rebuild.
    for (Entity e : childless)
        if (auto root = text_root_of(w, e)) texts.push_back(*root);
    for (auto e : Query<Entity, With<TextSpan>, Or<Changed<TextSpan>, Changed<TextFont>, Changed<FontWeight>,
                                                   Changed<Children>, Changed<ChildOf>>>(w, last, now))
        if (auto root = text_root_of(w, e)) texts.push_back(*root);
    // The entity is no longer a span, so the walk has to start at its parent; starting at the
    // entity would stop at once.
    for (Entity e : read_removed<TextSpan>(w, ui.removed_cursors_, 7))
        if (w.contains(e))
            if (const ChildOf* p = w.get<ChildOf>(e))
                if (auto root = text_root_of(w, p->parent)) texts.push_back(*root);
    for (Entity e : read_removed<Text>(w, ui.removed_cursors_, 8)) {
        // Text that was removed and added again keeps its block and is rebuilt with the others.
        if (w.has<Text>(e)) continue;
        if (const LayoutTree::Id id = ui.id_of(e); id != LayoutTree::NONE) {
            ui.layout.clear_content(id); // before the block its measure function points into goes
            // With the Text gone, an ImageNode on the same entity now decides the content.
            access.update_image(e);
        }
        ui.texts_.erase(e);
        ui.pending_texts_.erase(e);
    }
    // Copied into the list first, since rebuild_text changes the pending set while it runs.
    for (Entity e : ui.pending_texts_) texts.push_back(e);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (Entity e : texts) access.rebuild_text(e);

    // 6. Layout.
    ui.layout.compute(ctx);

    // 7. Results back to the world: for the nodes the pass touched, or all of them when the
    // stacking order was rebuilt. Only values that differ are marked changed.
    const bool stacking_changed = ui.layout.stacking_changed();
    const auto touched = ui.layout.changed_nodes();
    const bool globals_changed = stacking_changed || !touched.empty();
    if (stacking_changed) {
        ui.stack_.clear();
        const auto order = ui.layout.stacking_order();
        ui.stack_.reserve(order.size());
        // Indexed by layout id, whereas `stack_` is indexed by position. An id outside the
        // stacking order keeps 0.
        ui.stack_index_.assign(ui.entities_.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            ui.stack_.push_back(ui.entity_of(order[i]));
            ui.stack_index_[order[i]] = std::uint32_t(i);
        }
    }
    // Layout nodes may have been created since the last rebuild of the order; write_back indexes
    // this array by id and must not run past its end.
    if (ui.stack_index_.size() < ui.entities_.size()) ui.stack_index_.resize(ui.entities_.size(), 0);
    const float inverse = 1.0f / ctx.scale;
    // Builds the complete value and stores it if it differs, so systems watching ComputedNode are
    // not woken by a layout that changed nothing for the node.
    auto write_back = [&](LayoutTree::Id id, Mut<ComputedNode>& computed) {
        const NodeLayout& l = ui.layout.layout(id);
        const NodeGlobal& g = ui.layout.global(id);
        ComputedNode c;
        c.size = l.size;
        c.position = g.rect.min;
        c.content_size = l.content_size;
        c.padding = l.padding;
        c.border = l.border;
        c.scroll_position = g.scroll;
        // A node that is not clipped leaves `clip` empty, which the drawing takes as no limit.
        if (g.clipped) c.clip = g.clip;
        c.stack_index = ui.stack_index_[id];
        c.inverse_scale_factor = inverse;
        c.visible = g.visible;
        computed.set_if_neq(c);
    };
    // Scroll offsets past the content are pulled back, so scrolling further does not pile up.
    auto clamp_scroll = [&](LayoutTree::Id id, Mut<ScrollPosition>& scroll) {
        // The layout tree keeps the clamped scroll in physical pixels, the component in UI pixels.
        // At scale 2 a clamped 300 is 150, so an offset of 400 is pulled back to 150.
        const Vec2 clamped = ui.layout.global(id).scroll * inverse;
        const math::Vec2 old = scroll.get().offset;
        math::Vec2 next = old;
        // Axes that do not scroll keep the offset they were given. The tolerance stops rounding in
        // the unit conversion from rewriting the component.
        if (ui.layout.style(id).overflow.x == OverflowAxis::Scroll && std::fabs(clamped.x - old.x) > 1e-3f)
            next.x = clamped.x;
        if (ui.layout.style(id).overflow.y == OverflowAxis::Scroll && std::fabs(clamped.y - old.y) > 1e-3f)
            next.y = clamped.y;
        if (!(next == old)) {
            scroll.set_if_neq(ScrollPosition{next});
            // The tree gets the corrected offset too, so it does not go on holding the excessive
            // one.
            ui.layout.set_scroll(id, next, false);
        }
    };
    // A new stacking order can change the stack index of nodes whose layout stayed the same, so
    // all of them are written back.
    if (stacking_changed) {
        for (auto [e, computed] : Query<Entity, Mut<ComputedNode>>(w, last, now))
            if (const LayoutTree::Id id = ui.id_of(e); id != LayoutTree::NONE) write_back(id, computed);
        for (auto [e, scroll] : Query<Entity, Mut<ScrollPosition>, With<Node>>(w, last, now))
            if (const LayoutTree::Id id = ui.id_of(e); id != LayoutTree::NONE) clamp_scroll(id, scroll);
    } else if (!touched.empty()) {
        // Otherwise the touched nodes are looked up one by one, which keeps a small change cheap
        // in a large tree.
        Query<Mut<ComputedNode>> computed_nodes(w, last, now);
        Query<Mut<ScrollPosition>> scrolls(w, last, now);
        for (LayoutTree::Id id : touched) {
            const Entity e = ui.entity_of(id);
            if (e == Entity::PLACEHOLDER) continue;
            if (auto computed = computed_nodes.get(e)) write_back(id, *computed);
            if (auto scroll = scrolls.get(e)) clamp_scroll(id, *scroll);
        }
    }

    // 8. Where the glyphs and runs of changed texts landed.
    if (globals_changed || !texts.empty())
    for (auto [e, info] : Query<Entity, Mut<TextLayoutInfo>, With<Text>>(w, last, now)) {
        auto it = ui.texts_.find(e);
        const LayoutTree::Id id = ui.id_of(e);
        if (it == ui.texts_.end() || id == LayoutTree::NONE) continue;
        const NodeLayout& l = ui.layout.layout(id);
        // The width inside padding and border: 200 wide with 10 of padding and 1 of border on each
        // side leaves 178. Padding may exceed the size, hence the floor at 0.
        const float content_w = std::max(0.0f, l.size.x - l.padding.horizontal() - l.border.horizontal());
        TextBlock& block = *it->second;
        // Skips texts whose wrapping cannot have changed. Rebuilt ones get through because
        // rebuild_text set the stored width to NaN.
        if (block.laid_width == content_w && block.laid_scale == ctx.scale) continue;
        block.laid_width = content_w;
        block.laid_scale = ctx.scale;
        // Compared and copied in place, reusing the buffers of both sides: a new scale lays out
        // every text again.
        TextLayoutResult& r = ui.text_scratch_;
        // The small extra width keeps a node sized to fit its text from wrapping the last word
        // through rounding; justification still uses the exact width.
        block.layout(ui.fonts, content_w + 0.01f, content_w, r);
        const TextLayoutInfo& old = info.get();
        // Entities are compared in order as well: replacing a span by another with the same text
        // leaves the glyphs equal but the section owners different.
        const bool same_spans = std::ranges::equal(block.runs, old.spans, {}, &TextBlock::Run::entity);
        if (same_spans && old.glyphs == r.glyphs && old.rects == r.rects && old.lines == r.lines && old.size == r.size)
            continue;
        TextLayoutInfo& next = *info; // marks it changed
        if (!same_spans) {
            next.spans.clear();
            for (const auto& run : block.runs) next.spans.push_back(run.entity);
        }
        next.glyphs = r.glyphs;
        next.rects = r.rects;
        next.lines = r.lines;
        next.size = r.size;
    }

    // The next run compares change ticks against this one.
    ui.last_run_ = now;
    ui.ran_ = true;
}

} // namespace engine::ui
