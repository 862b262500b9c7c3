#include "src/interface/components/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/interface/components/element_map.hpp"

namespace duskmere::interface::components {

void plugin(engine::app::App& app) {
    // Created at build time, before any Startup system can spawn a node with an id.
    app.init_resource<ElementMap>();
    app.add_observer(&track_element_id);
    app.add_observer(&remove_element_id);
}

} // namespace duskmere::interface::components
