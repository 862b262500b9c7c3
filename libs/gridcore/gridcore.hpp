#pragma once
// The whole grid library in one include.
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/offset_tween.hpp"
#include "libs/gridcore/plugin.hpp"
#include "libs/gridcore/render.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/gridcore/tracking.hpp"
