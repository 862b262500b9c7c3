#pragma once

#include "engine/app/app.hpp"
#include "src/app.hpp"

#include <utility>

namespace test_support {

// The whole game, built as the executable builds it, without a window.
inline engine::app::App headless_game() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    return duskmere::build_app(std::move(defaults));
}

} // namespace test_support
