#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::interface {

// The screens and the UI toolkit.
struct InterfacePluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::interface
