/*
 * Non-template half of the definition loader: it tells how a file's top-level value holds its
 * definitions, recovers ids for refusals and words the errors and warnings. The templates in the
 * header call definition_layout first, then read each definition and collect the refused ones for
 * warn_skipped.
 */
#include "src/gameplay/definitions/index.hpp"

#include "engine/asset/asset_path.hpp"
#include "engine/log/log.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace duskmere::gameplay::definitions {

// Doubled braces print as single ones, giving for example Json(Error { message: "...", line: 3,
// column: 7 }).
std::string DefinitionLoaderError::debug() const {
    if (kind == Kind::Io) {
        std::string quoted;
        engine::json::append_quoted(quoted, io);
        return fmt::format("Io({})", quoted);
    }
    std::string quoted;
    engine::json::append_quoted(quoted, json.message);
    return fmt::format("Json(Error {{ message: {}, line: {}, column: {} }})", quoted, json.line, json.column);
}

DefinitionLayout definition_layout(const engine::json::Value& root) {
    if (root.is_object())
        return DefinitionLayout::One;
    if (!root.is_array())
        return DefinitionLayout::None;
    auto items = root.items();
    // The emptiness test must come first, since front() needs an element.
    if (items.empty() || is_structured(items.front()))
        return DefinitionLayout::List;
    if (!std::ranges::any_of(items, is_structured))
        return DefinitionLayout::One;
    // With a structured element further on, ["a", {}] is OneOrList and [3, {}] is List; ["a", 3]
    // was already settled as One above.
    return items.front().is_string() ? DefinitionLayout::OneOrList : DefinitionLayout::List;
}

std::string written_id(const engine::json::Value& def) {
    const engine::json::Value* id = nullptr;
    if (def.is_object())
        id = def.find("id");
    else if (def.is_array() && def.size() > 0)
        id = &def.items().front();
    return id && id->is_string() ? std::string(id->as_string()) : std::string();
}

// Expects an object with an "id" key or a non-empty array, because the id is used without a
// further test.
engine::json::Error empty_id(const engine::json::Value& def) {
    const engine::json::Value* id = def.is_object() ? def.find("id") : &def.items().front();
    return engine::json::invalid_value(*id, "a non-empty id").in_field("id");
}

// An empty id or field path drops its whole phrase, punctuation included. The position counts from
// 0.
void warn_skipped(const engine::asset::AssetPath& file, const SkippedDefinition& skipped) {
    const std::string id =
        skipped.id.empty() ? std::string() : fmt::format(" (id \"{}\")", engine::log::printable(skipped.id));
    const std::string field =
        skipped.error.path.empty() ? std::string() : ", field " + engine::log::printable(skipped.error.path);
    engine::log::warn("duskmere::gameplay::definitions", "Skipped definition {} of {}{}{}: {}", skipped.position,
                      engine::log::printable(file.to_string()), id, field,
                      engine::log::printable(skipped.error.to_string()));
}

void warn_duplicate_id(const engine::asset::AssetPath& file, std::string_view id) {
    engine::log::warn("duskmere::gameplay::definitions", "{} defines \"{}\" twice; the later definition is kept",
                      engine::log::printable(file.to_string()), engine::log::printable(id));
}

} // namespace duskmere::gameplay::definitions
