#pragma once
// Forward declarations of the JSON layer.

#include <expected>

namespace engine::json {
class Value;
struct Member;
class Document;
struct Error;
using Result = std::expected<void, Error>;
} // namespace engine::json
