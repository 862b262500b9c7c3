/*
 * Turns a font file into a Font by reading it whole and checking its first four bytes; nothing
 * after them is parsed.
 */
#include "engine/asset/font.hpp"

#include <cstring>

namespace engine::asset {

std::expected<Font, std::string> FontLoader::load(Reader& reader, LoadContext&) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(bytes.error());
    static constexpr unsigned char truetype[4] = {0x00, 0x01, 0x00, 0x00};
    const auto* p = bytes->data();
    // The size test must come first: each memcmp reads four bytes.
    bool known = bytes->size() >= 4 && (std::memcmp(p, truetype, 4) == 0 || std::memcmp(p, "OTTO", 4) == 0 ||
                                        std::memcmp(p, "true", 4) == 0 || std::memcmp(p, "ttcf", 4) == 0);
    if (!known) return std::unexpected(std::string("not a TrueType or OpenType font"));
    return Font{std::move(*bytes)};
}

} // namespace engine::asset
