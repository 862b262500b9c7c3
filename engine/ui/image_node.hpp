#pragma once
// A picture in a node: an image, or one frame of an atlas layout over it. An auto-sized node takes
// the picture's size in UI pixels, or keeps its aspect ratio when one side is given.

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/render/color.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/nine_slice.hpp"
#include "engine/ui/node.hpp"

#include <cstddef>
#include <optional>
#include <tuple>

namespace engine::ui {

// The same atlas reference sprites use.
using render::TextureAtlas;

struct NodeImageMode {
    enum Kind : std::uint8_t { Auto, Stretch, Sliced, Tiled };
    Kind kind = Auto;
    TextureSlicer slicer{};      // Sliced
    bool tile_x = true;          // Tiled
    bool tile_y = true;
    float stretch_value = 1.0f;

    static NodeImageMode automatic() { return {}; }
    static NodeImageMode stretch() { return {Stretch}; }
    static NodeImageMode sliced(TextureSlicer s) { return {Sliced, s}; }
    static NodeImageMode tiled(bool x, bool y, float stretch_value) { return {Tiled, {}, x, y, stretch_value}; }
    bool operator==(const NodeImageMode&) const = default;
};

struct ImageNode {
    asset::Handle<asset::Image> image;
    render::Color color = render::Color::WHITE; // tint
    std::optional<TextureAtlas> texture_atlas;
    bool flip_x = false;
    bool flip_y = false;
    std::optional<math::Rect> rect; // part of the picture in texels, relative to the atlas frame
    NodeImageMode image_mode{};

    using required = std::tuple<Node>;

    static ImageNode from_image(asset::Handle<asset::Image> image) {
        ImageNode n;
        n.image = std::move(image);
        return n;
    }
    static ImageNode from_atlas_image(asset::Handle<asset::Image> image, TextureAtlas atlas) {
        ImageNode n;
        n.image = std::move(image);
        n.texture_atlas = std::move(atlas);
        return n;
    }
    ImageNode with_mode(NodeImageMode mode) && {
        image_mode = mode;
        return std::move(*this);
    }
    ImageNode with_color(render::Color c) && {
        color = c;
        return std::move(*this);
    }
    bool operator==(const ImageNode&) const = default;
};

} // namespace engine::ui
