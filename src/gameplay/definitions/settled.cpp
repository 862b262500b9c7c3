/*
 * Chooses the ending of a warning by whether any settled file held the id yet refused it.
 */
#include "src/gameplay/definitions/settled.hpp"

#include "engine/log/log.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::definitions {

std::string KnownIds::why_undefined(std::string_view id, std::string_view kind) const {
    auto held = refused.find(std::string(id));
    if (held == refused.end())
        return fmt::format("which no {} file defines", kind);
    // Two holders read as "a, b", in the order known_ids recorded them.
    std::string paths;
    for (const std::string& path : held->second)
        paths += (paths.empty() ? "" : ", ") + engine::log::printable(path);
    return fmt::format("whose definition in {} did not load", paths);
}

} // namespace duskmere::gameplay::definitions
