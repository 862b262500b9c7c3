#pragma once
// Local and world transforms for 2D: translation (z orders drawing), rotation about z, scale.
// GlobalTransform is computed down the hierarchy once per frame.
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/math/vec.hpp"

namespace engine::ecs {

struct GlobalTransform;

struct Transform {
    math::Vec3 translation{};
    float rotation = 0; // radians about z
    math::Vec3 scale{1, 1, 1};
    using required = std::tuple<GlobalTransform>;

    static Transform from_xyz(float x, float y, float z) { return Transform{{x, y, z}, 0, {1, 1, 1}}; }
    static Transform from_translation(math::Vec3 t) { return Transform{t, 0, {1, 1, 1}}; }
    Transform with_scale(math::Vec3 s) const {
        auto t = *this;
        t.scale = s;
        return t;
    }
    bool operator==(const Transform&) const = default;
};

// A 2D affine map (2x2 linear part and translation) plus the z depth.
struct GlobalTransform {
    float a = 1, b = 0, c = 0, d = 1; // columns (a, b) and (c, d)
    math::Vec3 translation{};
    float scale_z = 1;

    static GlobalTransform from(const Transform& t);
    GlobalTransform mul(const GlobalTransform& child) const;
    math::Vec2 transform_point(math::Vec2 p) const { return {a * p.x + c * p.y + translation.x, b * p.x + d * p.y + translation.y}; }
    math::Vec3 translation_vec() const { return translation; }
    math::Vec2 scale_xy() const;
    bool operator==(const GlobalTransform&) const = default;
};

// Recomputes GlobalTransform for every tree whose transforms changed.
void propagate_transforms(World& world);

// Pushes a value down entity trees: each entity's computed value is its own source (when it has
// one) combined with its parent's computed value. Used for tree-wide values such as opacity.
template <class Source, class Computed, class Combine>
void propagate_down(World& world, Combine combine) {
    std::vector<Entity> roots;
    for (auto e : Query<Entity, With<Source>>(world, 0, world.change_tick())) {
        Entity root = root_ancestor(world, e);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    std::vector<std::pair<Entity, Computed>> stack;
    for (auto r : roots) stack.emplace_back(r, Computed{});
    while (!stack.empty()) {
        auto [e, parent_value] = stack.back();
        stack.pop_back();
        Computed value = parent_value;
        if (const Source* s = world.get<Source>(e)) value = combine(parent_value, *s);
        if (auto* c = world.get<Computed>(e)) {
            if (!(*c == value)) *world.get_mut<Computed>(e) = value;
        } else {
            world.insert(e, value);
        }
        if (const auto* children = world.get<Children>(e))
            for (auto child : children->entities) stack.emplace_back(child, value);
    }
}

} // namespace engine::ecs
