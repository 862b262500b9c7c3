/*
 * Converts key codes to names and back through one table generated from the key list macro, so a
 * name's index equals its enumerator's value.
 */
#include "engine/input/keycode.hpp"

#include <array>

namespace engine::input {

namespace {
constexpr std::array<std::string_view, KEY_CODE_COUNT> NAMES = {
#define ENGINE_INPUT_KEY_NAME(name) std::string_view(#name),
    ENGINE_INPUT_KEY_CODES(ENGINE_INPUT_KEY_NAME)
#undef ENGINE_INPUT_KEY_NAME
};
} // namespace

std::string_view key_code_name(KeyCode code) {
    const auto i = static_cast<std::size_t>(code);
    // Count_ equals the table size, so it too takes the fallback.
    return i < NAMES.size() ? NAMES[i] : NAMES[0];
}

std::optional<KeyCode> key_code_from_name(std::string_view name) {
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return static_cast<KeyCode>(i);
    return std::nullopt;
}

} // namespace engine::input
