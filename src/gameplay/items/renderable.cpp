#include "src/gameplay/items/renderable.hpp"

#include "engine/json/read.hpp"

namespace duskmere::gameplay::items {

DUSKMERE_REFLECT_VARIANT_DEFINE(Renderable, value, TUPLE(Image, key), STRUCT(ImageAtlas, image, atlas, index),
                                UNIT(None))

namespace {
using ImageAtlas = Renderable::ImageAtlas;
DUSKMERE_JSON_RECORD_DEFINE(ImageAtlas, image, atlas, index)
} // namespace

engine::json::Result read_json(const engine::json::Value& value, Renderable& out) {
    if (value.is_string()) {
        out.value = Renderable::Image{std::string(value.as_string())};
        return {};
    }
    if (value.is_object()) {
        // The atlas cell is the only form written as an object, so its own refusal is the one that
        // says what is wrong.
        Renderable::ImageAtlas atlas{};
        if (auto r = read_json(value, atlas); !r)
            return r;
        out.value = std::move(atlas);
        return {};
    }
    if (value.is_null()) {
        out.value = Renderable::None{};
        return {};
    }
    return std::unexpected(engine::json::untagged_mismatch("Renderable"));
}

} // namespace duskmere::gameplay::items
