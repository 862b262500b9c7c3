/*
 * Formats an entity as the same text Entity::to_string gives: index 7, generation 2 becomes 7v2.
 */
#include "engine/ecs/core.hpp"

fmt::format_context::iterator fmt::formatter<engine::ecs::Entity>::format(const engine::ecs::Entity& e,
                                                                          fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
}
