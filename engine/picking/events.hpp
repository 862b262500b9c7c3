#pragma once
// Pointer events. Each is triggered on the entity it concerns and bubbles up ChildOf to the root;
// global observers see it at every step. On<Pointer<Press>>::original_target() is the entity hit.

#include <cstdint>
#include <optional>

#include "engine/ecs/core.hpp"
#include "engine/input/mouse.hpp"
#include "engine/math/vec.hpp"

namespace engine::picking {

using engine::ecs::Entity;

struct PointerId {
    enum class Kind : std::uint8_t { Mouse, Custom };
    Kind kind = Kind::Mouse;
    std::uint64_t id = 0;
    static const PointerId MOUSE;
    bool operator==(const PointerId&) const = default;
};
inline constexpr PointerId PointerId::MOUSE{PointerId::Kind::Mouse, 0};

// Where a pointer is: a window and a position in its logical pixels (origin top-left, y down).
struct Location {
    Entity window = Entity::PLACEHOLDER;
    math::Vec2 position;
    bool operator==(const Location&) const = default;
};

struct HitData {
    Entity camera = Entity::PLACEHOLDER;
    float depth = 0.0f;                   // larger is nearer the viewer (a sprite's z)
    std::optional<math::Vec3> position;   // world position of the hit, when the backend knows it
    bool operator==(const HitData&) const = default;
};

struct Over {
    HitData hit;
};
struct Out {
    HitData hit;
};
struct Press {
    input::MouseButton button;
    HitData hit;
};
struct Release {
    input::MouseButton button;
    HitData hit;
};
// Press and release of the same button on the same entity.
struct Click {
    input::MouseButton button;
    HitData hit;
    float duration_secs = 0.0f; // from press to release
};

template <class E>
struct Pointer {
    PointerId pointer_id = PointerId::MOUSE;
    Entity entity = Entity::PLACEHOLDER; // the entity the pointer hit
    Location pointer_location;
    E event;
    static constexpr bool auto_propagate = true;
};

} // namespace engine::picking
