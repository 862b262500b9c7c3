/*
 * Exposes the field-of-view template for the navigation map as a plain function.
 */
#include "src/gameplay/vision/fov.hpp"

namespace duskmere::gameplay::vision::fov {

TileSet compute_field_of_view(std::int32_t ox, std::int32_t oy, std::int32_t radius,
                              const world::interaction::navigation::NavigationMap& map) {
    // The explicit template argument is needed: without it, overload resolution would prefer this
    // non-template function, which would call itself without end.
    return compute_field_of_view<world::interaction::navigation::NavigationMap>(ox, oy, radius, map);
}

} // namespace duskmere::gameplay::vision::fov
