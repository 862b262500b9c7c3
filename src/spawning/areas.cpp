/*
 * Tracks which players stand inside which areas and turns crossings into effects. A player's move
 * is compared with the area's list of entered entities; a difference updates the list and, if the
 * area's edge matches, writes a TriggerAreaEffect. A second system reads those messages and,
 * outside combat, turns map transitions into the NextLevel and TargetSpawn resources.
 */
#include "src/spawning/areas.hpp"

#include "engine/log/log.hpp"
#include "src/world/definitions.hpp"

#include <algorithm>

namespace duskmere::spawning::areas {

namespace {
// Widened so that areas at the edge of the 32-bit range do not wrap.
bool contains(const norrick_gridcore::components::GridArea& area, engine::math::IVec2 tile) {
    const std::int64_t x = area.x, y = area.y;
    // The far edges are exclusive: x = 3 with width 2 covers tiles 3 and 4 but not 5, and a width
    // or height of 0 contains nothing.
    return x <= tile.x && tile.x < x + area.width && y <= tile.y && tile.y < y + area.height;
}
} // namespace

void manage_area_entities(
    engine::ecs::MessageReader<gameplay::explore_mode::MovedToTile> moves,
    engine::ecs::Query<engine::ecs::Mut<AreaEnteredEntities>, const norrick_gridcore::components::GridArea&,
                       const AreaTriggerEdge&, const AreaEffect&, const AreaStatus&>
        areas,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::MessageWriter<TriggerAreaEffect> triggers) {
    for (const auto* move : moves.read()) {
        if (!players.contains(move->entity)) continue;
        for (auto [entered, area, edge, effect, status] : areas) {
            // An inactive area is passed over entirely, so its list keeps what it held before.
            if (!status.is_active()) continue;
            const bool inside = contains(area, move->tile);
            const auto& list = entered.get().entities;
            const bool listed = std::find(list.begin(), list.end(), move->entity) != list.end();
            // Only a change of side counts. A step from one inside tile to another finds the
            // player already listed and fires nothing.
            if (inside == listed) continue;
            if (inside) {
                entered->entities.push_back(move->entity);
                if (edge != AreaTriggerEdge::Leave) triggers.write(TriggerAreaEffect{move->entity, effect});
            } else {
                std::erase(entered->entities, move->entity);
                if (edge != AreaTriggerEdge::Enter) triggers.write(TriggerAreaEffect{move->entity, effect});
            }
        }
    }
}

void area_transition(engine::ecs::MessageReader<TriggerAreaEffect> triggers,
                     std::optional<engine::ecs::Res<gameplay::mode_manager::GameplayMode>> mode,
                     engine::ecs::Commands commands) {
    // Without a GameplayMode resource the game counts as not fighting, and transitions go through.
    const bool fighting = mode && (*mode)->value == gameplay::mode_manager::GameplayModeKind::Combat;
    for (const auto* trigger : triggers.read()) {
        if (const auto* transition = std::get_if<MapTransition>(&trigger->effect.value)) {
            if (fighting) {
                engine::log::debug("duskmere::spawning::areas", "Ignoring transition to {} during combat",
                                   transition->map_name);
                continue;
            }
            commands.insert_resource(world::definitions::NextLevel{transition->map_name});
            commands.insert_resource(world::definitions::TargetSpawn{transition->location});
        }
    }
}

void plugin(engine::app::App& app) {
    app.add_message<TriggerAreaEffect>();
    app.add_message<gameplay::explore_mode::MovedToTile>();
    app.add_systems(engine::app::Update, engine::app::systems(&manage_area_entities, &area_transition));
}

} // namespace duskmere::spawning::areas
