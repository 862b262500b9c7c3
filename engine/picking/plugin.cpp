/*
 * Turns the mouse's cursor and buttons into pointer events within one PreUpdate pass. Places and
 * button changes are gathered first, the backend hit-tests sprites at those places and sends
 * PointerHits, the hover step resolves them into lists, and the dispatch replays the lists as Out,
 * Over, Press, Release and Click. The stages talk through world resources and messages, so they
 * must run in that order. Hits find their way back to a place by pointer and `tested`, where none
 * stands for the resting place. Only PointerState and the reader cursors carry knowledge from
 * earlier frames.
 */
#include "engine/picking/plugin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/input/events.hpp"
#include "engine/input/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/window.hpp"

namespace engine::picking {

using namespace engine::ecs;
using engine::app::App;
using engine::render::Affine2;
using engine::render::Camera;
using engine::render::Projection;
using engine::render::Sprite;

namespace {

// Carries the translation's z beside the 2D part, because the sprite backend subtracts the
// camera's z from the sprite's for its depth check.
Affine2 affine_of(const GlobalTransform& g) {
    return Affine2{{g.a, g.b}, {g.c, g.d}, {g.translation.x, g.translation.y}, g.translation.z};
}

// Reading positions kept as resources so they outlive a single run of a system. Each reader has
// its own type, since resources are looked up by type and a shared one would mix the two
// positions.
struct HitReaderState {
    std::size_t cursor = 0;
};
struct ButtonReaderState {
    std::size_t cursor = 0;
};

} // namespace

// Rebuilds the mouse's resting place and this frame's button changes. Must run before the
// backends, which take their places from both.
void update_pointer_locations(World& world) {
    world.init_resource<PointerLocations>();
    world.init_resource<PointerButtons>();
    world.init_resource<ButtonReaderState>();
    auto& locs = world.resource<PointerLocations>();
    // Only the mouse entry is rebuilt, so other pointers keep theirs. If the cursor has no
    // position now, the mouse stays absent and the dispatch later sends Out for what it was over.
    std::erase_if(locs.pointers, [](const auto& p) { return p.first == PointerId::MOUSE; });
    Entity primary = Entity::PLACEHOLDER;
    for (auto [e, win] : Query<Entity, const window::Window&, With<window::PrimaryWindow>>(world, 0, world.change_tick())) {
        // Remembered even when the cursor has no position: a button message may still bring its
        // own position and need a window to go with it.
        primary = e;
        if (auto pos = win.cursor_position()) locs.pointers.emplace_back(PointerId::MOUSE, Location{e, *pos});
        break;
    }

    // The mouse's buttons, each at the place it changed; one that came without a place is taken
    // where the pointer rests, and one with no place at all presses nothing.
    std::vector<PointerButtons::Change> changes;
    // Points into `locs.pointers`, so that vector must not grow or shrink until the messages below
    // have been read.
    const Location* resting = locs.find(PointerId::MOUSE);
    if (const auto* msgs = world.get_resource<Messages<input::MouseButtonInput>>())
        msgs->read_from(world.resource<ButtonReaderState>().cursor, [&](const input::MouseButtonInput& b) {
            std::optional<Location> at;
            if (b.position) {
                // A placeholder, or an entity that no longer has a Window, falls back to the
                // primary window. With no primary window either, `at` stays empty and the change
                // is dropped.
                const bool known = b.window != Entity::PLACEHOLDER && world.has<window::Window>(b.window);
                const Entity win = known ? b.window : primary;
                if (win != Entity::PLACEHOLDER) at = Location{win, *b.position};
            } else if (resting) {
                at = *resting;
            }
            if (!at) return;
            // The comparison is exact, window and position. A press at (10, 10) with the cursor
            // now at (50, 10) gets `tested` = (10, 10) and its own hit test; a press at (50, 10)
            // gets none and shares the resting hits.
            const bool at_rest = resting && *resting == *at;
            changes.push_back({PointerId::MOUSE, b.button, b.state, *at, at_rest ? std::nullopt : at, {}});
        });
    // Replaces last frame's list even when nothing changed, so old presses are not dispatched
    // again.
    world.resource<PointerButtons>().changes = std::move(changes);
}

std::vector<PickingPlace> places_to_pick(const World& world) {
    std::vector<PickingPlace> places;
    const auto* locs = world.get_resource<PointerLocations>();
    if (locs)
        for (const auto& [pointer, loc] : locs->pointers) places.push_back({pointer, loc, std::nullopt});
    if (const auto* buttons = world.get_resource<PointerButtons>())
        for (const auto& change : buttons->changes) {
            if (!change.tested) continue; // where the pointer rests, tested above
            // Press and release at one spot share a single test. The hover step gathers all hits
            // whose place matches, so testing a place twice would hand it the same picks twice.
            const bool seen = std::any_of(places.begin(), places.end(), [&](const PickingPlace& p) {
                return p.pointer == change.pointer && p.tested == change.tested;
            });
            if (!seen) places.push_back({change.pointer, change.location, change.tested});
        }
    return places;
}

// Tests each place against the sprites through each usable camera, and writes one PointerHits per
// pair whose position maps into the world, even if nothing was hit. Picks are left unsorted; the
// hover step orders them.
void sprite_picking_backend(World& world) {
    const std::vector<PickingPlace> places = places_to_pick(world);
    if (places.empty()) return;
    world.init_resource<SpritePickingSettings>();
    const SpritePickingSettings settings = world.resource<SpritePickingSettings>();
    const auto* images = world.get_resource<engine::asset::Assets<engine::asset::Image>>();
    const auto* layouts = world.get_resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
    const Tick now = world.change_tick();

    struct Cam {
        Entity entity;
        int order;
        // These pointers refer to components inside the world, so entities and components must
        // stay put until the loops below are done.
        const Camera* camera;
        const Projection* projection;
        Affine2 transform;
    };
    std::vector<Cam> cams;
    for (auto [e, camera, projection, gt] : Query<Entity, const Camera&, const Projection&, const GlobalTransform&>(world, 0, now))
        if (camera.is_active && projection.orthographic()) cams.push_back({e, camera.order, &camera, &projection, affine_of(gt)});

    std::vector<PointerHits> out;
    for (const PickingPlace& place : places) {
        for (const Cam& cam : cams) {
            auto world_pos = cam.camera->viewport_to_world_2d(*cam.projection, cam.transform, place.location.position);
            if (!world_pos) continue;
            PointerHits hits{place.pointer, {}, float(cam.order), place.tested};
            for (auto [e, sprite, gt, pickable, iv, area] :
                 Query<Entity, const Sprite&, const GlobalTransform&, const Pickable*,
                       const render::InheritedVisibility*, const PickingArea*>(world, 0, now)) {
                // A sprite that is not hoverable but blocks must still be reported, or the hover
                // step could not stop at it.
                if (pickable && !pickable->is_hoverable && !pickable->should_block_lower) continue;
                if (!pickable && settings.require_markers) continue;
                // A sprite without InheritedVisibility counts as visible.
                if (iv && !iv->visible) continue;
                // Depth is relative to the camera: a sprite at z 5 under a camera at z 10 is
                // checked as -5. Dereferencing the projection relies on `cams` holding
                // orthographic ones only.
                if (!cam.projection->orthographic()->depth_visible(gt.translation.z - cam.transform.z)) continue;
                const auto hit = [&] {
                    hits.picks.emplace_back(
                        e, HitData{cam.entity, gt.translation.z,
                                   math::Vec3{world_pos->x, world_pos->y, gt.translation.z}});
                };
                // Tested in world space, so rotation, scale, image and alpha play no part. A size
                // of 32 by 32 at (100, 50) covers x 84 to 116 and y 34 to 66. A miss ends here
                // too, without trying the drawn rectangle.
                if (area) {
                    const math::Rect ground =
                        math::Rect::from_center_size({gt.translation.x, gt.translation.y}, area->size);
                    if (render::rect_contains_half_open(ground, *world_pos)) hit();
                    continue;
                }

                const engine::asset::Image* img = images ? images->get(sprite.image.id()) : nullptr;
                std::optional<render::PixelRect> cell;
                std::optional<render::SpriteGeometry> geo;
                if (img) {
                    if (sprite.texture_atlas) {
                        const auto* layout = layouts ? layouts->get(sprite.texture_atlas->layout.id()) : nullptr;
                        // An atlas sprite whose layout is not available, or whose index has no
                        // cell, cannot be hit; using the whole image instead would give the wrong
                        // rectangle.
                        if (!layout) continue;
                        cell = layout->texture(sprite.texture_atlas->index);
                        if (!cell) continue;
                    }
                    geo = render::sprite_geometry(img->size().as_vec2(), cell, sprite.rect, sprite.custom_size,
                                                  sprite.anchor, sprite.flip_x, sprite.flip_y);
                } else if (!sprite.image.id().is_valid() && sprite.custom_size) {
                    // No image handle but a custom size: the rectangle alone is tested. A valid
                    // handle whose image is not available does not come here, so it leaves `geo`
                    // empty and is skipped.
                    geo = render::sprite_geometry({1, 1}, std::nullopt, std::nullopt, sprite.custom_size, sprite.anchor,
                                                  false, false);
                }
                if (!geo) continue;
                render::Vec2 local;
                // Moving the pointer into the sprite's own space lets one upright rectangle test
                // serve rotated and scaled sprites.
                if (!affine_of(gt).inverse_transform_point(*world_pos, local)) continue; // squashed to nothing
                if (!render::rect_contains_half_open(geo->local, local)) continue;
                if (img && settings.picking_mode == SpritePickingMode::AlphaThreshold) {
                    // Which texel is under the pointer, following the same uv mapping as drawing.
                    const float fx = (local.x - geo->local.min.x) / geo->local.width();
                    // Measured from the top edge, because local y grows upwards while image rows
                    // count down. For a rectangle from -16 to 16, a local y of 8 gives (16 - 8) /
                    // 32 = 0.25.
                    const float fy = (geo->local.max.y - local.y) / geo->local.height();
                    const float u = geo->uv.min.x + (geo->uv.max.x - geo->uv.min.x) * fx;
                    const float v = geo->uv.min.y + (geo->uv.max.y - geo->uv.min.y) * fy;
                    // The clamp keeps the far edge inside the image: with a width of 64, u = 1
                    // gives 64, which becomes column 63.
                    const auto px = std::uint32_t(std::clamp(u * float(img->width), 0.0f, float(img->width - 1)));
                    const auto py = std::uint32_t(std::clamp(v * float(img->height), 0.0f, float(img->height - 1)));
                    const auto texel = img->pixel(px, py);
                    // Alpha must be strictly above the threshold. At 0.1, a byte of 25 (about
                    // 0.098) lets the pointer through and 26 (about 0.102) is a hit.
                    if (!texel || float((*texel)[3]) / 255.0f <= settings.alpha_threshold) continue;
                }
                hit();
            }
            out.push_back(std::move(hits));
        }
    }
    // Sent only after the loops, so the world is not written to while queries and camera pointers
    // are in use.
    for (auto& h : out) world.write_message(std::move(h));
}

// Resolves this frame's hits into one list per resting pointer and one per button change. Needs
// the backends to have finished, since hits are matched to places only here.
void update_hover_map(World& world) {
    world.init_resource<HoverMap>();
    world.init_resource<HitReaderState>();
    world.init_resource<PickingSettings>();
    world.init_resource<PointerButtons>();
    const PickingSettings settings = world.resource<PickingSettings>();
    std::vector<PointerHits> frame_hits;
    if (const auto* msgs = world.get_resource<Messages<PointerHits>>())
        msgs->read_from(world.resource<HitReaderState>().cursor, [&](const PointerHits& h) { frame_hits.push_back(h); });

    // What lies under `pointer` at `loc`, nearest first: the hits tested there (`tested`: none for
    // the resting place), down to the first that blocks, then the window for empty space.
    const auto hover_at = [&](PointerId pointer, const Location& loc, const std::optional<Location>& tested) {
        // Points into `frame_hits`, which is complete by now and is not changed while these lists
        // are resolved.
        std::vector<const PointerHits*> mine;
        for (const PointerHits& h : frame_hits)
            if (h.pointer == pointer && h.location == tested) mine.push_back(&h);
        bool blocked = false;
        auto hovered = resolve_hover(
            mine,
            [&](Entity e) {
                const Pickable* p = world.get<Pickable>(e);
                return p ? *p : Pickable{};
            },
            blocked);
        // Empty space under the pointer belongs to the window, so presses there still arrive.
        if (!blocked && settings.fallback_to_window && world.contains(loc.window)) {
            // The window goes last at infinite depth, which keeps the list nearest first. A
            // blocker that is not hoverable still sets `blocked`, so a press on it reaches neither
            // the sprites behind it nor the window.
            const Pickable* p = world.get<Pickable>(loc.window);
            if (!p || p->is_hoverable)
                hovered.emplace_back(loc.window, HitData{Entity::PLACEHOLDER, -std::numeric_limits<float>::infinity(), std::nullopt});
        }
        return hovered;
    };

    HoverMap map;
    auto& buttons = world.resource<PointerButtons>().changes;
    if (settings.is_enabled) {
        if (const auto* locs = world.get_resource<PointerLocations>())
            for (const auto& [pointer, loc] : locs->pointers)
                map.pointers.emplace_back(pointer, hover_at(pointer, loc, std::nullopt));
        for (auto& change : buttons) change.hovered = hover_at(change.pointer, change.location, change.tested);
    } else {
        // With picking off, the map stays empty and no buttons remain, so the dispatch sends no
        // presses and only Out for what was hovered.
        buttons.clear();
    }
    world.resource<HoverMap>() = std::move(map);
}

namespace {

// The existence check matters because an observer of an earlier event in the same frame may have
// despawned the target.
template <class E>
void fire(World& world, PointerId pointer, Entity target, const Location& loc, E ev) {
    if (!world.contains(target)) return;
    world.trigger_targets(Pointer<E>{pointer, target, loc, std::move(ev)}, target);
}

} // namespace

void dispatch_pointer_events(World& world) {
    world.init_resource<PointerState>();
    world.init_resource<HoverMap>();
    world.init_resource<PointerButtons>();
    // Copies: observers may change the world (and these resources) while we iterate.
    const HoverMap hover = world.resource<HoverMap>();
    const PointerButtons buttons = world.resource<PointerButtons>();
    const PointerLocations locs = world.get_resource<PointerLocations>() ? world.resource<PointerLocations>() : PointerLocations{};
    // Worked on as a copy and written back at the end, so changes an observer makes to
    // PointerState during the dispatch are overwritten.
    PointerState state = world.resource<PointerState>();
    const double now_secs = world.get_resource<engine::app::Time>() ? world.resource<engine::app::Time>().elapsed_secs_f64() : 0.0;

    using HoverList = std::vector<std::pair<Entity, HitData>>;
    // What each pointer is over as the frame's events are replayed: what it hovered last frame,
    // then each button's place in turn, then where it rests.
    auto& current = state.hovered_before;
    // Adds an empty list for a new pointer. That may move the others, so the returned reference
    // holds only until the next pointer is added.
    const auto current_of = [&](PointerId p) -> HoverList& {
        for (auto& [q, list] : current)
            if (q == p) return list;
        return current.emplace_back(p, HoverList{}).second;
    };
    // Out before Over, so a handler that reacts to both sees the old target leave first.
    const auto move_over = [&](PointerId p, const HoverList& now, const Location& loc) {
        HoverList& before = current_of(p);
        auto contains = [](const HoverList& list, Entity e) {
            return std::any_of(list.begin(), list.end(), [&](const auto& x) { return x.first == e; });
        };
        // The new list is stored before anything fires. Going from {A, B} to {B, C} sends Out to A
        // with its old hit, then Over to C with its new one; B gets nothing.
        const HoverList was = std::exchange(before, now);
        for (const auto& [e, hit] : was)
            if (!contains(now, e)) fire(world, p, e, loc, Out{hit});
        for (const auto& [e, hit] : now)
            if (!contains(was, e)) fire(world, p, e, loc, Over{hit});
    };

    for (const PointerButtons::Change& b : buttons.changes) {
        // Moving first means an entity gets Over before its Press, even when the pointer reached
        // it and left again within the frame.
        move_over(b.pointer, b.hovered, b.location);
        if (b.state == input::ButtonState::Pressed) {
            PointerState::PressRecord rec{b.pointer, b.button, {}, now_secs};
            for (const auto& [e, hit] : b.hovered) {
                rec.entities.push_back(e);
                fire(world, b.pointer, e, b.location, Press{b.button, hit});
            }
            // A press whose release did not arrive is replaced here, leaving at most one record
            // per pointer and button.
            std::erase_if(state.presses, [&](const auto& r) { return r.pointer == b.pointer && r.button == b.button; });
            state.presses.push_back(std::move(rec));
        } else {
            // Points into `state.presses`, so the record may be erased only after the loop below
            // has used it.
            const PointerState::PressRecord* rec = nullptr;
            for (const auto& r : state.presses)
                if (r.pointer == b.pointer && r.button == b.button) rec = &r;
            for (const auto& [e, hit] : b.hovered) {
                fire(world, b.pointer, e, b.location, Release{b.button, hit});
                // Pressed on {A, W} and released on {B, W}, B and W get Release but only W gets
                // Click. A press at 2.0 s released at 2.5 s reports 0.5; both in one frame report
                // 0, as they share `now_secs`.
                if (rec && std::find(rec->entities.begin(), rec->entities.end(), e) != rec->entities.end())
                    fire(world, b.pointer, e, b.location, Click{b.button, hit, float(now_secs - rec->at_secs)});
            }
            std::erase_if(state.presses, [&](const auto& r) { return r.pointer == b.pointer && r.button == b.button; });
        }
    }

    // Where each pointer rests at the frame's end; a pointer no longer anywhere leaves all it was over.
    std::vector<PointerId> pointers;
    // Collected up front because `move_over` may add to `current`, which would upset a loop
    // running over it.
    for (const auto& [p, _] : current) pointers.push_back(p);
    for (const auto& [p, _] : hover.pointers)
        if (std::find(pointers.begin(), pointers.end(), p) == pointers.end()) pointers.push_back(p);
    for (PointerId p : pointers) {
        const HoverList* now = hover.find(p);
        const Location* loc = locs.find(p);
        move_over(p, now ? *now : HoverList{}, loc ? *loc : Location{});
    }
    // Drops pointers that are over nothing; `current_of` makes a fresh entry if they come back.
    std::erase_if(current, [](const auto& entry) { return entry.second.empty(); });
    world.resource<PointerState>() = std::move(state);
}

void PickingPlugin::build(App& app) {
    app.init_resource<PointerLocations>()
        .init_resource<HoverMap>()
        .init_resource<PickingSettings>()
        .init_resource<PointerState>()
        .add_message<PointerHits>();
    using engine::app::SystemConfigs;
    app.add_systems(engine::app::PreUpdate, SystemConfigs(&update_pointer_locations)
                                                .in_set(PickingSystems::Input)
                                                .after(input::InputSystems::Devices));
    app.add_systems(engine::app::PreUpdate,
                    SystemConfigs(&update_hover_map).in_set(PickingSystems::Hover).after(PickingSystems::Backend));
    app.add_systems(engine::app::PreUpdate,
                    SystemConfigs(&dispatch_pointer_events).in_set(PickingSystems::Events).after(PickingSystems::Hover));
    // Ordering the set rather than a system lets any backend placed in it run after Input.
    // Together with the two `after` calls above this gives Input, Backend, Hover, Events.
    app.configure_sets(engine::app::PreUpdate, engine::app::SetConfigs(PickingSystems::Backend).after(PickingSystems::Input));
}

// Sets no order itself: the backend's place between Input and Hover comes from PickingPlugin.
void SpritePickingPlugin::build(App& app) {
    app.init_resource<SpritePickingSettings>();
    app.add_systems(engine::app::PreUpdate,
                    engine::app::SystemConfigs(&sprite_picking_backend).in_set(PickingSystems::Backend));
}

} // namespace engine::picking
