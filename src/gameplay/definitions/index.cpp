#include "src/gameplay/definitions/index.hpp"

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

} // namespace duskmere::gameplay::definitions
