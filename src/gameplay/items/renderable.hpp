#pragma once
// The icon of an item, a status or an ability as the definition files name it.

#include <cstdint>
#include <string>
#include <variant>

#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::items {

// Written without a tag: a string names a whole image by its `AssetHandles` key, an object
// {"image", "atlas", "index"} one cell of a texture atlas, null no icon. The keys are checked only
// when the icon is shown.
struct Renderable {
    struct Image {
        std::string key;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct ImageAtlas {
        std::string image;
        std::string atlas;
        std::uint32_t index;
        friend bool operator==(const ImageAtlas&, const ImageAtlas&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    std::variant<Image, ImageAtlas, None> value = None{};

    bool is_none() const { return std::holds_alternative<None>(value); }
    friend bool operator==(const Renderable&, const Renderable&) = default;
};

// Tries a string, then the atlas object, then null. An object that is no atlas cell gives the
// cell's own refusal; anything else is "data did not match any variant of untagged enum
// Renderable".
engine::json::Result read_json(const engine::json::Value& value, Renderable& out);
DUSKMERE_REFLECT_DECLARE(Renderable)

} // namespace duskmere::gameplay::items
