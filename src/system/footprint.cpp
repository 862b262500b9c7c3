#include "src/system/footprint.hpp"

namespace duskmere::system::footprint {

CellSet footprint_anchor_cells(const CellSet& cells, std::int32_t size) {
    const std::int64_t k = size == 0 ? 1 : size;
    CellSet out;
    for (const auto& c : cells) {
        bool fits = true;
        for (std::int64_t i = 0; i < k && fits; ++i)
            for (std::int64_t j = 0; j < k && fits; ++j) {
                // Widened: anchors near the edge of the i32 range must not overflow.
                std::int64_t x = std::int64_t(c.x) + i, y = std::int64_t(c.y) + j;
                if (x > INT32_MAX || y > INT32_MAX || !cells.contains({std::int32_t(x), std::int32_t(y)})) fits = false;
            }
        if (fits) out.insert(c);
    }
    return out;
}

} // namespace duskmere::system::footprint
