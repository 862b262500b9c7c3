#pragma once
// The whole entity-component-system vocabulary in one include.
#include "engine/ecs/commands.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/core.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"
