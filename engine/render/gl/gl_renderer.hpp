#pragma once
// OpenGL 3.3 core backend. Needs a current context on the calling thread for every call.
// Internal to engine/render: no GL types leak through this header.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "engine/render/render_frame.hpp"
#include "engine/render/screenshot.hpp"

namespace engine::render::gl {

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles shaders and creates buffers; fails with the driver's message.
    std::expected<void, std::string> init();
    // Draws the frame into the default framebuffer (the caller swaps).
    RenderStats draw(const RenderFrame& frame);
    // The default framebuffer's pixels (after draw, before swap).
    RgbaImage read_pixels(UVec2 size);
    std::string renderer_name() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::render::gl
