#include "engine/ecs/transform.hpp"

#include <cmath>

namespace engine::ecs {

GlobalTransform GlobalTransform::from(const Transform& t) {
    float cs = std::cos(t.rotation), sn = std::sin(t.rotation);
    GlobalTransform g;
    g.a = cs * t.scale.x;
    g.b = sn * t.scale.x;
    g.c = -sn * t.scale.y;
    g.d = cs * t.scale.y;
    g.translation = t.translation;
    g.scale_z = t.scale.z;
    return g;
}

GlobalTransform GlobalTransform::mul(const GlobalTransform& k) const {
    GlobalTransform g;
    g.a = a * k.a + c * k.b;
    g.b = b * k.a + d * k.b;
    g.c = a * k.c + c * k.d;
    g.d = b * k.c + d * k.d;
    auto p = transform_point(k.translation.xy());
    g.translation = {p.x, p.y, translation.z + scale_z * k.translation.z};
    g.scale_z = scale_z * k.scale_z;
    return g;
}

math::Vec2 GlobalTransform::scale_xy() const { return {std::sqrt(a * a + b * b), std::sqrt(c * c + d * d)}; }

void propagate_transforms(World& world) {
    // Walk every tree from its roots; a tree is recomputed when any transform in it changed or
    // the hierarchy changed. Simple and exact; trees are small in this game.
    // Disabled trees too (naming Disabled in a term includes them), so they are current when enabled.
    std::vector<Entity> roots;
    for (auto [e, disabled] : Query<Entity, Has<Disabled>, With<Transform>, Without<ChildOf>>(world, 0, world.change_tick()))
        roots.push_back(e);
    std::vector<std::pair<Entity, GlobalTransform>> stack;
    for (Entity root : roots) {
        stack.emplace_back(root, GlobalTransform{});
        while (!stack.empty()) {
            auto [cur, parent] = stack.back();
            stack.pop_back();
            const Transform* local = world.get<Transform>(cur);
            GlobalTransform g = local ? parent.mul(GlobalTransform::from(*local)) : parent;
            if (const auto* old = world.get<GlobalTransform>(cur); old && !(*old == g)) *world.get_mut<GlobalTransform>(cur) = g;
            if (const auto* children = world.get<Children>(cur))
                for (auto it = children->entities.rbegin(); it != children->entities.rend(); ++it)
                    stack.emplace_back(*it, g);
        }
    }
}

} // namespace engine::ecs
