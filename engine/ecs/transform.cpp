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
    auto* transforms = world.typed_storage<Transform>();
    if (!transforms) return;
    std::vector<std::pair<Entity, GlobalTransform>> stack;
    for (std::size_t i = 0; i < transforms->size(); ++i) {
        Entity e = transforms->entities[i];
        if (world.has<ChildOf>(e)) continue;
        stack.emplace_back(e, GlobalTransform{});
        while (!stack.empty()) {
            auto [cur, parent] = stack.back();
            stack.pop_back();
            const Transform* local = world.get<Transform>(cur);
            GlobalTransform g = local ? parent.mul(GlobalTransform::from(*local)) : parent;
            if (auto* storage = world.typed_storage<GlobalTransform>()) {
                auto d = storage->find(cur);
                if (d != ComponentStorage::npos) {
                    if (!(storage->values[d] == g)) {
                        storage->values[d] = g;
                        storage->changed[d] = world.change_tick();
                    }
                }
            }
            if (const auto* children = world.get<Children>(cur))
                for (auto it = children->entities.rbegin(); it != children->entities.rend(); ++it)
                    stack.emplace_back(*it, g);
        }
    }
}

} // namespace engine::ecs
