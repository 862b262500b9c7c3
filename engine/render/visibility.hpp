#pragma once
// Whether things are drawn (and picked). Inherited follows the parent; the computed result of the
// whole chain is InheritedVisibility, refreshed in PostUpdate.

#include <cstdint>
#include <tuple>

#include "engine/ecs/world.hpp"

namespace engine::render {

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

struct InheritedVisibility {
    bool visible = true;
    bool get() const { return visible; }
    bool operator==(const InheritedVisibility&) const = default;
};

// Recomputes InheritedVisibility of every entity with Visibility, when any visibility or parent
// link changed since the last run. An entity is visible when it is not Hidden and, for Inherited,
// when its parent is visible (a parent without Visibility counts as visible).
void propagate_visibility(engine::ecs::World& world);

} // namespace engine::render
