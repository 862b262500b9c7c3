#pragma once
// The seam between picking backends and the hover logic. Each backend writes, every frame in
// PreUpdate (set PickingSystems::Backend), one PointerHits per place it tested (places_to_pick)
// and camera, listing what lies there. The hover step merges them: higher `order` first (UI
// backends use UI_PICKING_ORDER so UI nodes win over sprites), then nearer depth first.

#include <optional>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/input/events.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"

namespace engine::picking {

inline constexpr float UI_PICKING_ORDER = 1.0e6f;

struct PointerHits {
    PointerId pointer = PointerId::MOUSE;
    std::vector<std::pair<Entity, HitData>> picks;
    float order = 0.0f; // the camera's order for world backends
    // The place tested: where one of this frame's buttons changed (see PointerButtons). None: where
    // the pointer rests (PointerLocations).
    std::optional<Location> location;
};

enum class PickingSystems { Input, Backend, Hover, Events };

// Pointer positions for this frame, refreshed from the primary window's cursor (or set by tests).
struct PointerLocations {
    std::vector<std::pair<PointerId, Location>> pointers;
    const Location* find(PointerId id) const {
        for (const auto& [p, l] : pointers)
            if (p == id) return &l;
        return nullptr;
    }
};

// This frame's button changes of the pointers, in the order they arrived, each at the place it
// happened. A press and a release count on what lay under the pointer then, not where the pointer
// went afterwards. Filled in PickingSystems::Input; `hovered` by the hover step.
struct PointerButtons {
    struct Change {
        PointerId pointer = PointerId::MOUSE;
        input::MouseButton button = input::MouseButton::Left;
        input::ButtonState state = input::ButtonState::Pressed;
        Location location;
        // Where the backends tested for it: none when it changed where the pointer rests, whose
        // own hits serve, else its own place.
        std::optional<Location> tested;
        std::vector<std::pair<Entity, HitData>> hovered; // nearest first, as in HoverMap
    };
    std::vector<Change> changes;
};

// A place a backend tests this frame: each pointer where it rests, then each place of this frame's
// button changes that lies elsewhere (a change's `tested`). A backend copies `tested` into the
// PointerHits it writes.
struct PickingPlace {
    PointerId pointer = PointerId::MOUSE;
    Location location;
    std::optional<Location> tested;
};
std::vector<PickingPlace> places_to_pick(const engine::ecs::World& world);

// What each pointer hovers this frame, nearest first, and what it hovered before.
struct HoverMap {
    std::vector<std::pair<PointerId, std::vector<std::pair<Entity, HitData>>>> pointers;
    const std::vector<std::pair<Entity, HitData>>* find(PointerId id) const {
        for (const auto& [p, h] : pointers)
            if (p == id) return &h;
        return nullptr;
    }
};

// Turns one frame's hits into the hover list of a pointer: sorted by (order, depth) descending,
// hoverable entities taken until a blocking one. `pickable_of` returns the entity's switches.
template <class PickableOf>
std::vector<std::pair<Entity, HitData>> resolve_hover(std::vector<const PointerHits*> hits, PickableOf&& pickable_of,
                                                      bool& blocked);

// Where the engine sends presses that hit nothing: the window under the pointer, unless set.
struct PickingSettings {
    bool fallback_to_window = true;
    bool is_enabled = true;
};

} // namespace engine::picking

#include "engine/picking/hits.inl"
