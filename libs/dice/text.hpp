#pragma once

// Text helpers of the dice parser's messages. Internal to the library.

#include <string>
#include <string_view>

namespace norrick_dice {

// True when the text is empty or holds only Unicode White_Space characters (UTF-8).
bool is_unicode_white_space_only(std::string_view text);

// Appends `text` as a double-quoted literal: quotes and backslashes escaped, \n \r \t \0 spelled
// out, other non-printing characters as \u{hex}, and bytes that are not UTF-8 as \x{hex}.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace norrick_dice
