// Only inline parts of the UI headers are used here, so picking needs no link to the UI library.
#include "engine/picking/ui_picking.hpp"

#include "engine/ecs/hierarchy.hpp"
#include "engine/picking/hits.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/math.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/window/window.hpp"

namespace engine::picking {

using engine::ecs::Entity;
using engine::ecs::World;

namespace {

// A Pickable with both flags off takes its entity out of picking: it is neither reported nor stops
// the search.
bool counts(const Pickable& p) { return p.is_hoverable || p.should_block_lower; }

// A span is hit-tested when it, or a span between it and its text node, carries Pickable.
bool span_is_pickable(const World& world, Entity span, Entity text_node) {
    // Climbs the ChildOf links towards the text node. The nearest Pickable decides, even when it
    // says no. The depth limit ends the walk if the links form a loop.
    for (int depth = 0; depth < 1024 && span != text_node && world.contains(span); ++depth) {
        if (const Pickable* p = world.get<Pickable>(span)) return counts(*p);
        const engine::ecs::ChildOf* parent = world.get<engine::ecs::ChildOf>(span);
        if (!parent) return false;
        span = parent->parent;
    }
    return false;
}

} // namespace

std::vector<UiHit> ui_hits_at(const World& world, math::Vec2 p) {
    std::vector<UiHit> hits;
    const ui::UiTree* tree = world.get_resource<ui::UiTree>();
    if (!tree) return hits;
    const auto stack = tree->stack();
    // The stack runs from back to front, so it is walked from the end. Testing before decrementing
    // keeps the unsigned index from wrapping on an empty stack.
    for (std::size_t i = stack.size(); i-- > 0;) {
        const Entity e = stack[i];
        const ui::ComputedNode* c = world.get<ui::ComputedNode>(e);
        if (!c || !c->visible) continue;
        if (c->clip && !render::rect_contains_half_open(*c->clip, p)) continue;

        if (const ui::TextLayoutInfo* info = world.get<ui::TextLayoutInfo>(e); info && world.has<ui::Text>(e)) {
            // Span rectangles are relative to the content box, so the point is moved into that
            // space first.
            const math::Vec2 local = p - c->content_rect().min;
            for (const auto& r : info->rects) {
                if (r.section == 0 || r.section >= info->spans.size()) continue; // the node's own run is the node
                if (!render::rect_contains_half_open(r.rect, local)) continue;
                const Entity span = info->spans[r.section];
                // This leaves only the rectangle loop; the text node itself is still tested below.
                if (!span_is_pickable(world, span, e)) break;
                const Pickable* sp = world.get<Pickable>(span);
                const Pickable pick = sp ? *sp : Pickable{};
                // The half step puts a span between its node and the next one: for stack index 3
                // the node gets 3, the span 3.5 and the node above 4.
                if (counts(pick)) hits.push_back({span, float(i) + 0.5f});
                // A blocking span ends the whole search, so its own text node is not reported
                // either.
                if (pick.should_block_lower) return hits;
                break;
            }
        }

        if (!render::rect_contains_half_open(c->rect(), p)) continue;
        const Pickable* pk = world.get<Pickable>(e);
        const Pickable pick = pk ? *pk : Pickable{};
        if (!counts(pick)) continue;
        hits.push_back({e, float(i)});
        if (pick.should_block_lower) break;
    }
    return hits;
}

void ui_picking_backend(World& world) {
    const ui::UiTree* tree = world.get_resource<ui::UiTree>();
    if (!tree || !world.has_resource<engine::ecs::Messages<PointerHits>>()) return;
    std::vector<PointerHits> out;
    for (const PickingPlace& place : places_to_pick(world)) {
        // Pointer positions are multiplied into physical pixels, the unit of ui_hits_at: 100 at a
        // factor of 2 becomes 200. A target without a Window component uses the tree's factor.
        float factor = tree->window_scale_factor();
        if (const window::Window* win = world.get<window::Window>(place.location.window)) factor = win->scale_factor();
        PointerHits hits{place.pointer, {}, UI_PICKING_ORDER, place.tested};
        for (const UiHit& h : ui_hits_at(world, place.location.position * factor))
            hits.picks.emplace_back(h.entity, HitData{Entity::PLACEHOLDER, h.depth, std::nullopt});
        // A pointer over nothing still gets a message, with an empty pick list.
        out.push_back(std::move(hits));
    }
    // Messages are written only after the loop, so the world is not changed while the tree and
    // places are being read.
    for (auto& h : out) world.write_message(std::move(h));
}

void UiPickingPlugin::build(engine::app::App& app) {
    app.add_systems(engine::app::PreUpdate,
                    engine::app::SystemConfigs(&ui_picking_backend).in_set(PickingSystems::Backend));
}

} // namespace engine::picking
