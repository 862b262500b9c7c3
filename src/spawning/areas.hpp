#pragma once
// Areas of a level: rectangles of tiles whose effect fires when the player walks in or out. The
// one effect the game places is the map transition, which asks for the next level.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/explore_mode/transition.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

namespace duskmere::spawning::areas {

using gameplay::explore_mode::transition::MapTransition;

enum class AreaTriggerEdge : std::uint8_t { Enter = 0, Leave = 1 };

// Any value other than Active (0) makes the area ignore movement.
struct AreaStatus {
    std::uint8_t value = 0;
    static constexpr std::uint8_t Active = 0;
    static constexpr std::uint8_t Inactive = 1;
    bool is_active() const { return value == Active; }
};

// The entities inside the area, in the order they entered.
struct AreaEnteredEntities {
    std::vector<engine::ecs::Entity> entities;
};

struct AreaEffect {
    std::variant<MapTransition> value;
    using required = std::tuple<AreaTriggerEdge, AreaStatus, AreaEnteredEntities>;
};

struct TriggerAreaEffect {
    engine::ecs::Entity entity;
    AreaEffect effect;
};

void manage_area_entities(
    engine::ecs::MessageReader<gameplay::explore_mode::MovedToTile> moves,
    engine::ecs::Query<engine::ecs::Mut<AreaEnteredEntities>, const norrick_gridcore::components::GridArea&,
                       const AreaTriggerEdge&, const AreaEffect&, const AreaStatus&>
        areas,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::MessageWriter<TriggerAreaEffect> triggers);

// A fight stays on its level: in combat mode a transition is ignored (the player is still counted
// inside, so it has to step off and back on once the fight is over).
void area_transition(engine::ecs::MessageReader<TriggerAreaEffect> triggers,
                     std::optional<engine::ecs::Res<gameplay::mode_manager::GameplayMode>> mode,
                     engine::ecs::Commands commands);

void plugin(engine::app::App& app);

} // namespace duskmere::spawning::areas
