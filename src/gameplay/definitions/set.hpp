#pragma once
// What reading a definition file yields, apart from the loading machinery, for headers that only
// name it.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/json/error.hpp"

namespace duskmere::gameplay::definitions {

// A definition of a file that could not be read, and so is left out of it: where it stands in the
// file (from 0), its id when the file gives one as text, and why (the error's path names the field).
struct SkippedDefinition {
    std::size_t position = 0;
    std::string id;
    engine::json::Error error;
    friend bool operator==(const SkippedDefinition&, const SkippedDefinition&) = default;
};

// What one file yields: the definitions that read, in file order, and the ones left out.
template <class Def> struct DefinitionSet {
    std::vector<Def> defs;
    std::vector<SkippedDefinition> skipped;
};

} // namespace duskmere::gameplay::definitions
