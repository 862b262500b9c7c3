#include "src/gameplay/definitions/index.hpp"

#include "engine/asset/asset_path.hpp"
#include "engine/log/log.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::definitions {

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

void warn_empty_id(const engine::asset::AssetPath& file, std::size_t position) {
    engine::log::warn("duskmere::gameplay::definitions", "Skipped definition {} of {}: its id is empty",
                      position, engine::log::printable(file.to_string()));
}

void warn_duplicate_id(const engine::asset::AssetPath& file, std::string_view id) {
    engine::log::warn("duskmere::gameplay::definitions", "{} defines \"{}\" twice; the later definition is kept",
                      engine::log::printable(file.to_string()), engine::log::printable(id));
}

} // namespace duskmere::gameplay::definitions
