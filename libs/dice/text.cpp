/*
 * Classifies and escapes UTF-8 text for the dice parser. Both public functions walk the text with
 * decode_utf8, advancing by the length it returns, and differ on malformed bytes: the white-space
 * test answers false at once, while the quoting writes the byte out in hex and goes on with the
 * next.
 */
#include "libs/dice/text.hpp"

#include <cstdint>
#include <optional>

#include <fmt/core.h>

namespace norrick_dice {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<Decoded> decode_utf8(std::string_view text, std::size_t at) {
    // char may be signed, so the cast keeps bytes from 0x80 up from turning negative in the
    // comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return Decoded{lead, 1};

    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // Reached by a continuation byte (80 to BF) in lead position, or by F8 and above.
        return std::nullopt;
    }
    // Must come before the loop, which would otherwise read past the end when the text cuts a
    // sequence short.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

struct Range {
    char32_t first, last;
};

// Control, format, separator (but the plain space), private-use and non-character code points, and
// the common combining marks: characters that would be invisible or misleading in a message.
constexpr Range NON_PRINTING[] = {
    {0x00, 0x1F},       {0x7F, 0xA0},       {0xAD, 0xAD},       {0x300, 0x36F},     {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20FF},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

bool is_non_printing(char32_t c) {
    if ((c & 0xFFFE) == 0xFFFE) return true;  // the last two code points of every plane
    for (const Range& r : NON_PRINTING) {
        // Relies on the table being sorted and free of overlaps: 'a' (0x61) stops at the second
        // range. A range inserted out of order could be skipped.
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

}  // namespace

bool is_unicode_white_space_only(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_utf8(text, at);
        if (!decoded || !is_white_space(decoded->code_point)) return false;
        at += decoded->length;
    }
    return true;
}

void append_debug_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_utf8(text, at);
        if (!decoded) {
            out += fmt::format("\\x{{{:02x}}}", static_cast<unsigned char>(text[at]));
            // Only one byte is consumed, so decoding picks up again at the next: a cut-off E2 82
            // comes out as \x{e2}\x{82}.
            ++at;
            continue;
        }
        const char32_t c = decoded->code_point;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (is_non_printing(c)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    out.append(text.substr(at, decoded->length));
                }
        }
        at += decoded->length;
    }
    out += '"';
}

}  // namespace norrick_dice
