#include "src/assets/texture_atlas_loader.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"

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

using Pair = std::array<std::uint32_t, 2>;

struct RectFile {
    Pair min{};
    Pair max{};
};

struct LayoutFile {
    Pair size{};
    std::vector<RectFile> textures;
};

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
    for (const RectFile& r : file->textures)
        layout.textures.push_back({{r.min[0], r.min[1]}, {r.max[0], r.max[1]}});
    return layout;
}

std::expected<TextureAtlasLayout, Error> TextureAtlasLayoutLoader::load(engine::asset::Reader& reader,
                                                                        engine::asset::LoadContext&) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(engine::json::custom(bytes.error()));
    return parse_atlas_layout(bytes->text());
}

void plugin(engine::app::App& app) {
    engine::asset::register_asset_loader(app, TextureAtlasLayoutLoader{});
}

} // namespace duskmere::assets::texture_atlas_loader
