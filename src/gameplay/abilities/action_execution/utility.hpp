#pragma once
// What the utility actions of a phase reach: the level on screen and the effect sprites.

#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::gameplay::abilities::action_execution::utility {

struct UtilityHandler {
    engine::ecs::Commands commands;
    engine::ecs::Res<assets::setup::AssetHandles> handles;
    engine::ldtk::MapQuery map;
};
ENGINE_SYSTEM_PARAM(UtilityHandler, commands, handles, map)

} // namespace duskmere::gameplay::abilities::action_execution::utility
