/*
 * Reads atlas layout files in two stages: the JSON goes into plain file structs through tables of
 * field descriptions, and those are then copied into the engine's TextureAtlasLayout. The loader
 * passes read and parse errors back to its caller, but for frames that cannot be drawn it only
 * logs a warning and still returns the layout.
 */
#include "src/assets/texture_atlas_loader.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/log/log.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace duskmere::assets::texture_atlas_loader {

using engine::asset::TextureAtlasLayout;
using engine::json::Error;
using engine::json::FieldSpec;
using engine::json::Presence;
using engine::json::Result;
using engine::json::Value;

namespace {

constexpr std::string_view TARGET = "duskmere::assets::texture_atlas_loader";

using Pair = std::array<std::uint32_t, 2>;

struct RectFile {
    Pair min{};
    Pair max{};
};

struct LayoutFile {
    Pair size{};
    std::vector<RectFile> textures;
};

// Each row ties a JSON name to a byte offset and a reader. The reader's type argument must match
// the type of the member at that offset, so change both together when a member changes.
const FieldSpec RECT_FIELDS[] = {
    {"min", offsetof(RectFile, min), &engine::json::read_erased<Pair>, Presence::Required},
    {"max", offsetof(RectFile, max), &engine::json::read_erased<Pair>, Presence::Required},
};

Result read_json(const Value& v, RectFile& out) {
    return engine::json::read_record(v, "struct ", "URect", {}, RECT_FIELDS, std::size(RECT_FIELDS), sizeof(FieldSpec),
                                     &out);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// offsetof is guaranteed only for standard-layout types, and the standard does not promise that
// std::vector is one; the warning is therefore silenced around this table alone.
const FieldSpec LAYOUT_FIELDS[] = {
    {"size", offsetof(LayoutFile, size), &engine::json::read_erased<Pair>, Presence::Required},
    {"textures", offsetof(LayoutFile, textures), &engine::json::read_erased<std::vector<RectFile>>,
     Presence::Required},
};
#pragma GCC diagnostic pop

Result read_json(const Value& v, LayoutFile& out) {
    return engine::json::read_record(v, "struct ", "TextureAtlasLayout", {}, LAYOUT_FIELDS, std::size(LAYOUT_FIELDS),
                                     sizeof(FieldSpec), &out);
}

} // namespace

std::expected<TextureAtlasLayout, Error> parse_atlas_layout(std::string_view text) {
    auto file = engine::json::read_text<LayoutFile>(text);
    if (!file) return std::unexpected(std::move(file.error()));
    TextureAtlasLayout layout;
    layout.size = {file->size[0], file->size[1]};
    layout.textures.reserve(file->textures.size());
    // A frame's index is its position in the file. Leaving out a bad rectangle here would shift
    // the index of every later frame, and sprites would show the wrong cells.
    for (const RectFile& r : file->textures)
        layout.textures.push_back({{r.min[0], r.min[1]}, {r.max[0], r.max[1]}});
    return layout;
}

std::optional<std::string> layout_warning(const TextureAtlasLayout& layout) {
    if (layout.textures.empty()) return "lists no frames";
    std::size_t broken = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < layout.textures.size(); ++i) {
        const engine::math::URect& r = layout.textures[i];
        // The maximum is exclusive, so it may equal the sheet size: on a 64x32 sheet, min [48, 16]
        // with max [64, 32] passes, while a max x of 65 fails. Equal min and max fail as empty.
        bool drawable = r.min.x < r.max.x && r.min.y < r.max.y && r.max.x <= layout.size.x && r.max.y <= layout.size.y;
        if (drawable) continue;
        // The old count is tested, so only the first bad frame sets `first`. With frames 2 and 5
        // bad, the text names frame 2 and ends with "(2 such frames in all)", a total that
        // includes the named one.
        if (broken++ == 0) first = i;
    }
    if (broken == 0) return std::nullopt;
    const engine::math::URect& r = layout.textures[first];
    std::string text = fmt::format("frame {} (min [{}, {}], max [{}, {}]) is empty, inverted or reaches outside the "
                                   "{}x{} sheet",
                                   first, r.min.x, r.min.y, r.max.x, r.max.y, layout.size.x, layout.size.y);
    if (broken > 1) text += fmt::format(" ({} such frames in all)", broken);
    return text;
}

std::expected<TextureAtlasLayout, Error> TextureAtlasLayoutLoader::load(engine::asset::Reader& reader,
                                                                        engine::asset::LoadContext& context) const {
    auto bytes = reader.read_all();
    // A read failure is wrapped as a JSON error so that it fits the same return type as a parse
    // failure.
    if (!bytes) return std::unexpected(engine::json::custom(bytes.error()));
    auto layout = parse_atlas_layout(bytes->text());
    // Kept as written, but a sprite drawn from such a frame shows nothing or garbage; say so.
    if (layout)
        if (auto warning = layout_warning(*layout))
            engine::log::warn(TARGET, "Atlas layout {}: {}", engine::log::printable(context.path().to_string()),
                              *warning);
    return layout;
}

// The ".atlas.json" files requested by add_spritesheet rely on this registration.
void plugin(engine::app::App& app) {
    engine::asset::register_asset_loader(app, TextureAtlasLayoutLoader{});
}

} // namespace duskmere::assets::texture_atlas_loader
