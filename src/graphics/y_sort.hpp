#pragma once
// Top-level sprites whose depth follows their height on the map.

namespace duskmere::graphics::y_sort {

struct YSort {};

} // namespace duskmere::graphics::y_sort
