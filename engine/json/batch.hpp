#pragma once
// Many small JSON texts read into one document: they share one copy of the text and one arena
// instead of paying for a document each (a level project's tiles may carry tens of thousands).
#include <span>
#include <string_view>
#include <vector>

#include "engine/json/value.hpp"

namespace engine::json {

// The root is an array with one element per text: its value, or null where the text does not
// parse; `parsed` tells those nulls from a text "null". Lines and columns count from the start of
// each text.
struct DocumentBatch {
    Document document;
    std::vector<bool> parsed;
};

DocumentBatch parse_each(std::span<const std::string_view> texts, ParseOptions options = {});

} // namespace engine::json
