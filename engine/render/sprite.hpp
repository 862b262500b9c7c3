#pragma once
// Sprite components: a picture from an image, or one cell of an atlas layout over an image.

#include <cstddef>
#include <optional>
#include <tuple>

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/color.hpp"
#include "engine/render/math.hpp"
#include "engine/render/sprite_geometry.hpp"
#include "engine/render/visibility.hpp"

namespace engine::render {

using engine::asset::Handle;
using engine::asset::Image;
using engine::asset::TextureAtlasLayout;

struct TextureAtlas {
    Handle<TextureAtlasLayout> layout;
    std::size_t index = 0;
    bool operator==(const TextureAtlas&) const = default;
};

struct Sprite {
    Handle<Image> image;
    std::optional<TextureAtlas> texture_atlas;
    Color color = Color::WHITE; // tint
    bool flip_x = false;
    bool flip_y = false;
    std::optional<Vec2> custom_size; // drawn size in world units; the picture's pixel size when absent
    std::optional<Rect> rect;        // part of the picture (pixels, relative to the atlas cell)
    Anchor anchor = Anchor::CENTER;

    using required = std::tuple<engine::ecs::Transform, Visibility>;

    static Sprite from_image(Handle<Image> image) {
        Sprite s;
        s.image = std::move(image);
        return s;
    }
    static Sprite from_atlas_image(Handle<Image> image, TextureAtlas atlas) {
        Sprite s;
        s.image = std::move(image);
        s.texture_atlas = std::move(atlas);
        return s;
    }
    static Sprite sized(Vec2 size, Color color = Color::WHITE) { // plain coloured rectangle
        Sprite s;
        s.custom_size = size;
        s.color = color;
        return s;
    }
};

} // namespace engine::render
