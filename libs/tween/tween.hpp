#pragma once
// The tween library in one include: components, systems, commands, the built-in kinds and the plugin.
#include "libs/tween/commands.hpp"
#include "libs/tween/components.hpp"
#include "libs/tween/easing.hpp"
#include "libs/tween/plugin.hpp"
#include "libs/tween/systems.hpp"
#include "libs/tween/tweenables.hpp"
