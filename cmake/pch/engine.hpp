// Precompiled for the game and its tests: the application, the ECS and the reflection declarations,
// which nearly every game source includes (their parsing was a large share of each file's time).
#pragma once
#include "cmake/pch/std.hpp"

#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/log/log.hpp"
#include "engine/reflect/declare.hpp"
