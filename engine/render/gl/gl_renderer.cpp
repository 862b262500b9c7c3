/*
 * Draws a finished RenderFrame with OpenGL 3.3 into the window. For a camera view, sprites go into
 * an off-screen scene texture, lights add up in a second texture of the same size, and a
 * full-screen pass multiplies the two and encodes the result to sRGB. Debug lines and finally the
 * UI are drawn straight onto the window. The two off-screen targets are shared by the views, so
 * one view must be composited before the next begins. init has to succeed before draw, and both
 * need a current GL context.
 */
#include "engine/render/gl/gl_renderer.hpp"

#include "engine/render/quad_blocks.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace engine::render::gl {

namespace {

// ---------------------------------------------------------------- shaders

// Sprites, glyphs and UI quads: one instanced quad each, corners from the vertex id.
constexpr const char* QUAD_VS = R"(#version 330 core
layout(location = 0) in vec2 i_origin;
layout(location = 1) in vec2 i_x_axis;
layout(location = 2) in vec2 i_y_axis;
layout(location = 3) in vec2 i_uv_min;
layout(location = 4) in vec2 i_uv_max;
layout(location = 5) in vec4 i_color;
layout(location = 6) in uint i_flags;
uniform mat4 u_clip_from_world;
out vec2 v_uv;
out vec4 v_color;
flat out uint v_flags;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 p = i_origin + i_x_axis * c.x + i_y_axis * c.y;
    // Corner (0,0) is the bottom-left of the picture; texture rows run top to bottom.
    v_uv = vec2(mix(i_uv_min.x, i_uv_max.x, c.x), mix(i_uv_max.y, i_uv_min.y, c.y));
    v_color = i_color;
    v_flags = i_flags;
    gl_Position = u_clip_from_world * vec4(p, 0.0, 1.0);
}
)";

// Bit 0 of the flags picks between the texture and plain white, so untextured quads can share a
// batch with textured ones. The world pass leaves u_encode_srgb off because its sRGB target
// encodes on write; the UI pass turns it on because it writes the window directly.
constexpr const char* QUAD_FS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
flat in uint v_flags;
uniform sampler2D u_texture;
uniform bool u_encode_srgb;
out vec4 o_color;
vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
    vec4 t = (v_flags & 1u) != 0u ? texture(u_texture, v_uv) : vec4(1.0);
    vec4 c = t * v_color;
    if (c.a <= 0.0) discard;
    o_color = u_encode_srgb ? vec4(to_srgb(c.rgb), c.a) : c;
}
)";

// Lights: a quad around each light, adding its contribution to the light buffer.
constexpr const char* LIGHT_VS = R"(#version 330 core
layout(location = 0) in vec2 i_center;
layout(location = 1) in vec4 i_radii; // radius, core radius, core boost, reach
layout(location = 2) in vec3 i_color;
layout(location = 3) in uvec2 i_falloff;
uniform mat4 u_clip_from_world;
out vec2 v_offset;
flat out vec4 v_radii;
flat out vec3 v_color;
flat out uvec2 v_falloff;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    v_offset = c * i_radii.w;
    v_radii = i_radii;
    v_color = i_color;
    v_falloff = i_falloff;
    gl_Position = u_clip_from_world * vec4(i_center + v_offset, 0.0, 1.0);
}
)";

// Kind 1 fades linearly and other kinds use (1 - t²)²: halfway out they give 0.5 and 0.5625. The
// radius checks avoid dividing by zero and let a light have just a main glow or just a core. The
// quad is square, but both curves reach 0 at their radius, so the lit area is round.
constexpr const char* LIGHT_FS = R"(#version 330 core
in vec2 v_offset;
flat in vec4 v_radii;
flat in vec3 v_color;
flat in uvec2 v_falloff;
out vec4 o_color;
float falloff(uint kind, float t) {
    if (t >= 1.0) return 0.0;
    t = max(t, 0.0);
    if (kind == 1u) return 1.0 - t;
    float u = 1.0 - t * t;
    return u * u;
}
void main() {
    float d = length(v_offset);
    float v = 0.0;
    if (v_radii.x > 0.0) v += falloff(v_falloff.x, d / v_radii.x);
    if (v_radii.y > 0.0) v += v_radii.z * falloff(v_falloff.y, d / v_radii.y);
    o_color = vec4(v_color * v, 1.0);
}
)";

// Composite: world colour times light, encoded to sRGB for the window.
constexpr const char* COMPOSITE_VS = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Light may exceed 1, so the product is clamped before encoding. Alpha comes from the scene alone,
// and lets a view without a clear colour blend over what the window already holds.
constexpr const char* COMPOSITE_FS = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_scene;
uniform sampler2D u_light;
uniform bool u_use_light;
out vec4 o_color;
vec3 to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
    vec4 scene = texture(u_scene, v_uv);
    vec3 light = u_use_light ? texture(u_light, v_uv).rgb : vec3(1.0);
    o_color = vec4(to_srgb(scene.rgb * light), scene.a);
}
)";

// Debug lines in world space, coloured per vertex.
constexpr const char* LINE_VS = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_color;
uniform mat4 u_clip_from_world;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_clip_from_world * vec4(a_pos, 0.0, 1.0);
}
)";

// Lines go to the window after the composite, with GL's own sRGB encoding off, so this shader has
// to encode. They do not pass through the light buffer and stay readable in the dark.
constexpr const char* LINE_FS = R"(#version 330 core
in vec4 v_color;
out vec4 o_color;
vec3 to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() { o_color = vec4(to_srgb(v_color.rgb), v_color.a); }
)";

// On success the caller owns the shader and must delete it. On failure the log is read before the
// shader is deleted, since it goes away with it; a long log is cut to fit the buffer.
std::expected<GLuint, std::string> compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        return std::unexpected(std::string("shader compile failed: ") + log);
    }
    return s;
}

// Returns a program the caller owns. The shaders are no longer needed once linking has run,
// whatever its outcome: deleting them while attached just marks them, and GL frees them together
// with the program.
std::expected<GLuint, std::string> link(const char* vs_src, const char* fs_src) {
    auto vs = compile(GL_VERTEX_SHADER, vs_src);
    if (!vs) return std::unexpected(vs.error());
    auto fs = compile(GL_FRAGMENT_SHADER, fs_src);
    if (!fs) {
        glDeleteShader(*vs);
        return std::unexpected(fs.error());
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, *vs);
    glAttachShader(p, *fs);
    glLinkProgram(p);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        return std::unexpected(std::string("shader link failed: ") + log);
    }
    return p;
}

// One instance of the light quad. The field order and sizes are mirrored by the attribute pointers
// set in init and by the inputs of LIGHT_VS, so a change here must be made in both places.
struct LightVertex {
    float center[2];
    float radii[4];
    float color[3];
    std::uint32_t falloff[2];
};

// One end of a debug line; two in a row make a segment. init describes this layout to GL and
// LINE_VS reads it.
struct LineVertex {
    float pos[2];
    float color[4];
};

struct Texture {
    GLuint id = 0;
    std::uint32_t width = 0, height = 0;
};

// A colour texture with a framebuffer around it and no depth buffer. The three format fields must
// be set before the first ensure, which ignores later changes to them while the size stays the
// same.
struct RenderTarget {
    GLuint fbo = 0, tex = 0;
    std::uint32_t width = 0, height = 0;

    GLint internal_format = GL_RGBA8;
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;

    // Recreates the target when the size differs and otherwise does nothing. New storage has
    // undefined contents, so a pass must clear it before use. Framebuffer 0 is bound on return
    // after a rebuild, so callers bind their own target afterwards.
    void ensure(std::uint32_t w, std::uint32_t h) {
        if (fbo && width == w && height == h) return;
        release();
        width = w;
        height = h;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, internal_format, GLsizei(w), GLsizei(h), 0, format, type, nullptr);
        // The composite covers the window at the same size as this texture, one texel to a pixel,
        // so filtering would gain nothing.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (tex) glDeleteTextures(1, &tex);
        // Zeroed names make a second release harmless and make the next ensure build again.
        fbo = tex = 0;
    }
};

// The matrix is column-major. The point (0, 0) maps to clip (-1, 1), the top-left, and (w, h) maps
// to (1, -1), the bottom-right. Both sizes must be non-zero.
std::array<float, 16> ui_projection(float w, float h) {
    // Logical pixels, origin top-left, y down.
    return {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
}

} // namespace

// Holds the GL object names and what is known about the contents of their buffers. The skipped
// uploads rely on that bookkeeping, so code that writes one of these buffers must update the
// matching fields too.
struct GlRenderer::Impl {
    GLuint quad_program = 0, light_program = 0, composite_program = 0, line_program = 0;
    GLint quad_clip = -1, quad_tex = -1, quad_encode = -1;
    GLint light_clip = -1;
    GLint comp_scene = -1, comp_light = -1, comp_use_light = -1;
    GLint line_clip = -1;
    GLuint quad_vao = 0, quad_vbo = 0;
    std::vector<GLuint> view_vbos;          // one instance buffer per camera view
    std::vector<std::uint64_t> view_revisions; // which sorted sprites each holds
    // The kept sprite blocks, mirrored: which buffer, its layout and the last write taken.
    GLuint blocks_vbo = 0;
    std::uint64_t blocks_id = 0, blocks_layout = 0, blocks_serial = 0;
    std::size_t blocks_room = 0; // instances the GL buffer holds
    GLuint light_vao = 0, light_vbo = 0;
    GLuint line_vao = 0, line_vbo = 0;
    // The core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes, as in the composite.
    GLuint empty_vao = 0;
    // A single white pixel that stands in for ids without a texture; a quad then shows its own
    // colour.
    GLuint white = 0;
    std::unordered_map<TextureId, Texture> textures;
    // The world in 8-bit sRGB storage (blending stays linear); light as small floats, since lights
    // add up past 1 before the composite multiplies them in.
    RenderTarget scene{0, 0, 0, 0, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    RenderTarget light{0, 0, 0, 0, GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT};
    // Both scratch lists are cleared but not freed between uses, so their memory is reused from
    // frame to frame.
    std::vector<LightVertex> light_scratch;
    std::vector<LineVertex> line_scratch;

    // Aims the seven quad attributes at one instance. The pointers are recorded in the bound
    // vertex array and refer to the buffer bound to GL_ARRAY_BUFFER at that moment, so both must
    // be bound first. With first_instance 10, each offset moves on by ten strides.
    void bind_quad_attributes(std::size_t first_instance) {
        const std::size_t stride = sizeof(QuadInstance);
        const std::size_t base = first_instance * stride;
        auto fptr = [&](GLuint loc, GLint n, std::size_t off) {
            glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<void*>(base + off));
        };
        fptr(0, 2, offsetof(QuadInstance, origin));
        fptr(1, 2, offsetof(QuadInstance, x_axis));
        fptr(2, 2, offsetof(QuadInstance, y_axis));
        fptr(3, 2, offsetof(QuadInstance, uv_min));
        fptr(4, 2, offsetof(QuadInstance, uv_max));
        // Colour bytes are normalised, so 255 reaches the shader as 1.0.
        glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                              reinterpret_cast<void*>(base + offsetof(QuadInstance, color)));
        glVertexAttribIPointer(6, 1, GL_UNSIGNED_INT, GLsizei(stride),
                               reinterpret_cast<void*>(base + offsetof(QuadInstance, flags)));
    }

    // Binds to whichever texture unit is active, so unit 0 must be active for the quad shader to
    // see the texture.
    void bind_texture(TextureId id) {
        auto it = textures.find(id);
        glBindTexture(GL_TEXTURE_2D, it != textures.end() ? it->second.id : white);
    }

    void upload(const TextureUpload& u) {
        // An empty upload is ignored, and a texture already held under that id keeps its old
        // pixels.
        if (u.width == 0 || u.height == 0 || !u.pixels) return;
        Texture& t = textures[u.id];
        if (!t.id) glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Rows are packed without padding. At the default alignment of 4, a coverage row 5 pixels
        // wide would be read as 8 bytes and the picture would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (u.coverage_only) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GLsizei(u.width), GLsizei(u.height), 0, GL_RED, GL_UNSIGNED_BYTE,
                         u.pixels);
            // The single coverage channel is read back as (1, 1, 1, coverage), so glyphs go
            // through the ordinary quad shader and take the colour of their quad.
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        } else {
            // With the sRGB format, GL turns samples into linear values, which the blending in the
            // scene target expects.
            glTexImage2D(GL_TEXTURE_2D, 0, u.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, GLsizei(u.width), GLsizei(u.height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, u.pixels);
        }
        // Pixel art: nearest-neighbour everywhere, clamped at the edges, no mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Level 0 is the only one uploaded, and this tells GL not to look for more.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        t.width = u.width;
        t.height = u.height;
    }

    // Brings the GL copy of the blocks up to date: the blocks written since the last call, or all of
    // them when they were laid out again or no longer fit.
    void sync_blocks(const QuadBlocks& blocks) {
        if (!blocks_vbo) glGenBuffers(1, &blocks_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, blocks_vbo);
        const std::vector<QuadInstance>& all = blocks.instances();
        constexpr std::size_t size = sizeof(QuadInstance);
        // A different id means another QuadBlocks object, and a new layout means offsets have
        // moved. In either case the old contents cannot be patched block by block.
        if (blocks.id() != blocks_id || blocks.layout() != blocks_layout || all.size() > blocks_room) {
            // Half as much again is reserved so that small growth does not force a new allocation:
            // 2000 instances get room for 3000, and anything under the minimum gets 1024.
            blocks_room = std::max<std::size_t>(all.size() + all.size() / 2, 1024);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(blocks_room * size), nullptr, GL_DYNAMIC_DRAW);
            if (!all.empty()) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(all.size() * size), all.data());
        } else if (blocks.serial() != blocks_serial) {
            // Copies just the blocks stamped after the serial taken last time. With 7 remembered,
            // a block written at 8 is sent and one written at 7 is skipped.
            for (const QuadBlocks::Block& b : blocks.blocks())
                if (b.written > blocks_serial && b.count > 0)
                    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.offset * size), GLsizeiptr(b.count * size),
                                    all.data() + b.offset);
        }
        // Stored last, because the comparisons above need the values from the previous call.
        blocks_id = blocks.id();
        blocks_layout = blocks.layout();
        blocks_serial = blocks.serial();
    }

    // `upload` false: the buffer already holds these instances from an earlier frame.
    std::uint32_t draw_quads(const std::vector<QuadInstance>& instances, GLuint vbo, bool upload,
                             auto&& for_each_batch) {
        // An empty list returns before its buffer is touched or filled.
        if (instances.empty()) return 0;
        glBindVertexArray(quad_vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (upload)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(QuadInstance)), instances.data(),
                         GL_STREAM_DRAW);
        // The caller walks its own batches and calls back with the range to draw. That lets the UI
        // pass set its scissor box between draws while sprites use the same code.
        std::uint32_t calls = 0;
        // GL 3.3 has no base instance: point the attributes at each batch's first instance.
        for_each_batch([&](TextureId tex, std::uint32_t first, std::uint32_t count) {
            if (count == 0) return;
            bind_texture(tex);
            // Must follow the buffer binding above, since the pointers pick up the bound buffer.
            bind_quad_attributes(first);
            // Four strip vertices make one quad: ids 0 to 3 become the corners (0,0), (1,0), (0,1)
            // and (1,1) in QUAD_VS.
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(count));
            ++calls;
        });
        return calls;
    }
};

// Makes no GL calls, so the object can exist before there is a context. The GL objects are created
// in init and draw.
GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() {
    // The context may already be gone at exit; GL objects die with it.
}

// glGetString gives null when it fails, for instance without a current context, and a question
// mark takes its place.
std::string GlRenderer::renderer_name() const {
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(r ? r : "?") + " / " + (v ? v : "?");
}

// Builds the programs, vertex arrays and the white texture, and returns the first error it meets.
// The programs are stored after all four have linked, so a shader error leaves the fields of Impl
// at their defaults.
std::expected<void, std::string> GlRenderer::init() {
    Impl& m = *impl_;
    // The version comes as ten times the major number plus the minor, so 3.2 gives 32 and is
    // refused.
    if (epoxy_gl_version() < 33) return std::unexpected(std::string("OpenGL 3.3 is required"));
    auto quad = link(QUAD_VS, QUAD_FS);
    if (!quad) return std::unexpected(quad.error());
    auto light = link(LIGHT_VS, LIGHT_FS);
    if (!light) return std::unexpected(light.error());
    auto comp = link(COMPOSITE_VS, COMPOSITE_FS);
    if (!comp) return std::unexpected(comp.error());
    auto line = link(LINE_VS, LINE_FS);
    if (!line) return std::unexpected(line.error());
    m.quad_program = *quad;
    m.light_program = *light;
    m.composite_program = *comp;
    m.line_program = *line;
    m.quad_clip = glGetUniformLocation(m.quad_program, "u_clip_from_world");
    m.quad_tex = glGetUniformLocation(m.quad_program, "u_texture");
    m.quad_encode = glGetUniformLocation(m.quad_program, "u_encode_srgb");
    m.light_clip = glGetUniformLocation(m.light_program, "u_clip_from_world");
    m.comp_scene = glGetUniformLocation(m.composite_program, "u_scene");
    m.comp_light = glGetUniformLocation(m.composite_program, "u_light");
    m.comp_use_light = glGetUniformLocation(m.composite_program, "u_use_light");
    m.line_clip = glGetUniformLocation(m.line_program, "u_clip_from_world");

    glGenVertexArrays(1, &m.quad_vao);
    glGenBuffers(1, &m.quad_vbo);
    glBindVertexArray(m.quad_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.quad_vbo);
    // A divisor of 1 advances an attribute once per instance instead of once per vertex. This and
    // the enabled state stay in the vertex array, so draw_quads has just the pointers to move.
    for (GLuint i = 0; i <= 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    m.bind_quad_attributes(0);

    glGenVertexArrays(1, &m.light_vao);
    glGenBuffers(1, &m.light_vbo);
    glBindVertexArray(m.light_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.light_vbo);
    // Lights are drawn from the start of their buffer, so these pointers are set once and draw
    // merely refills light_vbo.
    const GLsizei ls = sizeof(LightVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, ls, reinterpret_cast<void*>(offsetof(LightVertex, center)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ls, reinterpret_cast<void*>(offsetof(LightVertex, radii)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, ls, reinterpret_cast<void*>(offsetof(LightVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 2, GL_UNSIGNED_INT, ls, reinterpret_cast<void*>(offsetof(LightVertex, falloff)));
    for (GLuint i = 0; i <= 3; ++i) glVertexAttribDivisor(i, 1);

    // No divisor here: line attributes advance per vertex, as GL_LINES needs.
    glGenVertexArrays(1, &m.line_vao);
    glGenBuffers(1, &m.line_vbo);
    glBindVertexArray(m.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.line_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, color)));

    glGenVertexArrays(1, &m.empty_vao);
    glBindVertexArray(0);

    const std::uint8_t white_px[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.white);
    glBindTexture(GL_TEXTURE_2D, m.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white_px);
    // The default minifying filter expects mipmaps. With a single level the texture would be
    // incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return {};
}

// Runs the frame in a fixed order: texture changes, then the views in turn, then the UI. It draws
// into the back buffer and leaves presenting it to the caller.
RenderStats GlRenderer::draw(const RenderFrame& frame) {
    Impl& m = *impl_;
    RenderStats stats;
    // Releases come before uploads, so an id found in both lists ends the step with its new
    // pixels.
    for (TextureId id : frame.released) {
        if (auto it = m.textures.find(id); it != m.textures.end()) {
            glDeleteTextures(1, &it->second.id);
            m.textures.erase(it);
        }
    }
    for (const TextureUpload& u : frame.uploads) m.upload(u);

    // A window with no area still gets a 1 by 1 target, since a framebuffer cannot be complete
    // with a zero-sized image. It also keeps the UI projection from dividing by zero.
    const std::uint32_t w = std::max<std::uint32_t>(frame.target_physical.x, 1);
    const std::uint32_t h = std::max<std::uint32_t>(frame.target_physical.y, 1);
    m.scene.ensure(w, h);
    m.light.ensure(w, h);

    // With no depth test, the order of the draw calls alone decides what covers what.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // The window is cleared once, ahead of the views, so a frame without views still shows black.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);

    for (const CameraView& view : frame.views) {
        // 1. The world into the scene buffer, back to front.
        glBindFramebuffer(GL_FRAMEBUFFER, m.scene.fbo);
        // The shader writes linear colour. GL decodes the stored pixel, blends in linear space and
        // encodes the result again.
        glEnable(GL_FRAMEBUFFER_SRGB);
        glViewport(0, 0, GLsizei(w), GLsizei(h));
        // Without a clear colour the scene starts fully transparent, so untouched pixels let the
        // window show through at the composite.
        const LinearRgba clear = view.clear.value_or(LinearRgba{0, 0, 0, 0});
        glClearColor(clear.r, clear.g, clear.b, clear.a);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Alpha has its own factors so that it adds up as coverage: a sprite of alpha 0.5 over an
        // empty pixel leaves 0.5, where the colour factors would leave 0.25.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m.quad_program);
        glUniformMatrix4fv(m.quad_clip, 1, GL_FALSE, view.clip_from_world.data());
        glUniform1i(m.quad_tex, 0);
        glUniform1i(m.quad_encode, 0);
        const auto& batches = view.sprites.draws();
        if (const QuadBlocks* blocks = view.sprites.blocks()) {
            // Sprites kept in blocks: the GPU copy takes only what was written since it last looked.
            m.sync_blocks(*blocks);
            // Passes false because sync_blocks has just filled the buffer. The batches index into
            // the whole block storage, so they need not cover it or follow its order.
            stats.draw_calls += m.draw_quads(blocks->instances(), m.blocks_vbo, false, [&](auto&& draw) {
                for (const DrawBatch& b : batches) draw(b.texture, b.first, b.count);
            });
        } else {
            // Each view keeps its own instance buffer: a view whose sorted sprites did not change
            // since the last frame (an idle scene) uploads nothing.
            const std::size_t vi = std::size_t(&view - frame.views.data());
            if (m.view_vbos.size() <= vi) {
                GLuint vbo = 0;
                glGenBuffers(1, &vbo);
                m.view_vbos.push_back(vbo);
                m.view_revisions.push_back(0);
            }
            const std::uint64_t revision = view.sprites.revision();
            // Revision 0 forces an upload. Otherwise a buffer holding revision 5 is drawn as it is
            // while the view still reports 5, and is refilled when it reports 6.
            const bool upload = revision == 0 || m.view_revisions[vi] != revision;
            m.view_revisions[vi] = revision;
            stats.draw_calls += m.draw_quads(view.sprites.instances(), m.view_vbos[vi], upload, [&](auto&& draw) {
                for (const DrawBatch& b : batches) draw(b.texture, b.first, b.count);
            });
        }
        stats.sprites += std::uint32_t(view.sprites.size());

        // The remaining passes either write the light buffer or encode in their shaders. Left on,
        // this could encode a second time on a window with an sRGB format.
        glDisable(GL_FRAMEBUFFER_SRGB);

        // 2. The light buffer: ambient, plus every light added on top.
        if (view.lighting) {
            glBindFramebuffer(GL_FRAMEBUFFER, m.light.fbo);
            glClearColor(view.ambient.r, view.ambient.g, view.ambient.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (!view.lights.empty()) {
                m.light_scratch.clear();
                for (const LightInstance& l : view.lights) {
                    // The quad must cover the larger circle, but a core without boost adds no
                    // light and is left out. With radius 100 and core radius 150, reach is 100 at
                    // boost 0 and 150 at boost 0.5.
                    const float reach = std::max(l.radius, l.core_boost != 0.0f ? l.core_radius : 0.0f);
                    // Written as a negation so that a NaN reach is dropped along with zero and
                    // negative ones.
                    if (!(reach > 0.0f)) continue;
                    m.light_scratch.push_back({{l.position.x, l.position.y},
                                               {l.radius, l.core_radius, l.core_boost, reach},
                                               {l.color.r, l.color.g, l.color.b},
                                               {std::uint32_t(l.falloff), std::uint32_t(l.core_falloff)}});
                }
                if (!m.light_scratch.empty()) {
                    // Overlapping lights sum up: two of 0.6 over an ambient of 0.1 give 1.3, which
                    // the float format can hold. Their order does not matter.
                    glBlendFunc(GL_ONE, GL_ONE);
                    glUseProgram(m.light_program);
                    glUniformMatrix4fv(m.light_clip, 1, GL_FALSE, view.clip_from_world.data());
                    glBindVertexArray(m.light_vao);
                    glBindBuffer(GL_ARRAY_BUFFER, m.light_vbo);
                    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.light_scratch.size() * sizeof(LightVertex)),
                                 m.light_scratch.data(), GL_STREAM_DRAW);
                    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(m.light_scratch.size()));
                    ++stats.draw_calls;
                    // Counts the lights that were drawn, without those dropped for having no
                    // reach.
                    stats.lights += std::uint32_t(m.light_scratch.size());
                }
            }
        }

        // 3. Composite into the window.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, GLsizei(w), GLsizei(h));
        // A view with a clear colour replaces the whole window, including what earlier views drew;
        // one without is laid over it.
        if (view.clear)
            glDisable(GL_BLEND);
        else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glUseProgram(m.composite_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m.scene.tex);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m.light.tex);
        glUniform1i(m.comp_scene, 0);
        glUniform1i(m.comp_light, 1);
        // For an unlit view the light texture may still hold an earlier view's light, so the
        // shader is told to use 1 instead.
        glUniform1i(m.comp_use_light, view.lighting ? 1 : 0);
        glBindVertexArray(m.empty_vao);
        // One oversized triangle covers the window without a vertex buffer. Ids 0 to 2 give clip
        // corners (-1,-1), (3,-1) and (-1,3), and GL cuts off what lies outside.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.draw_calls;
        // bind_texture relies on the active unit. If unit 1 stayed active, the next quads would
        // bind their textures where their shader does not look.
        glActiveTexture(GL_TEXTURE0);

        // 4. Debug lines over the lit world.
        if (view.gizmos && frame.gizmos_enabled && !frame.gizmo_lines.empty()) {
            m.line_scratch.clear();
            m.line_scratch.reserve(frame.gizmo_lines.size() * 2);
            for (const GizmoLine& l : frame.gizmo_lines) {
                const float c[4] = {l.color.r, l.color.g, l.color.b, l.color.a};
                m.line_scratch.push_back({{l.a.x, l.a.y}, {c[0], c[1], c[2], c[3]}});
                m.line_scratch.push_back({{l.b.x, l.b.y}, {c[0], c[1], c[2], c[3]}});
            }
            // The composite may have left blending off, which would make translucent lines opaque.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(m.line_program);
            glUniformMatrix4fv(m.line_clip, 1, GL_FALSE, view.clip_from_world.data());
            glBindVertexArray(m.line_vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.line_vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.line_scratch.size() * sizeof(LineVertex)),
                         m.line_scratch.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_LINES, 0, GLsizei(m.line_scratch.size()));
            ++stats.draw_calls;
        }
    }

    // 5. UI over everything, in submission order, in logical pixels.
    if (!frame.ui_quads.empty()) {
        // A missing or negative scale counts as 1, which keeps the divisions below valid. At scale
        // 2, a 2560 by 1440 window is laid out as 1280 by 720.
        const float sf = frame.scale_factor > 0.0f ? frame.scale_factor : 1.0f;
        const float lw = float(w) / sf, lh = float(h) / sf;
        const auto proj = ui_projection(lw, lh);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m.quad_program);
        glUniformMatrix4fv(m.quad_clip, 1, GL_FALSE, proj.data());
        glUniform1i(m.quad_tex, 0);
        // Blending now works on encoded values, because the window is written with GL's own
        // encoding off.
        glUniform1i(m.quad_encode, 1);
        // UI quads share one buffer that is refilled in each frame with UI, unlike the sprite
        // buffers, which can be kept.
        stats.draw_calls += m.draw_quads(frame.ui_quads, m.quad_vbo, true, [&](auto&& draw) {
            for (const UiBatch& b : frame.ui_batches) {
                if (b.clip) {
                    // Scissor works in physical pixels from the bottom-left.
                    const float x0 = std::clamp(b.clip->min.x * sf, 0.0f, float(w));
                    const float x1 = std::clamp(b.clip->max.x * sf, 0.0f, float(w));
                    // The vertical axis flips, so the clip's max.y gives the lower edge. With h
                    // 720 and scale 1, a clip from y 10 to 110 becomes 610 to 710.
                    const float y0 = std::clamp(float(h) - b.clip->max.y * sf, 0.0f, float(h));
                    const float y1 = std::clamp(float(h) - b.clip->min.y * sf, 0.0f, float(h));
                    glEnable(GL_SCISSOR_TEST);
                    // A clip wholly outside the window clamps to zero area and hides its batch.
                    // The max guards against an inverted clip, since GL rejects negative sizes.
                    glScissor(GLint(x0), GLint(y0), GLsizei(std::max(0.0f, x1 - x0)), GLsizei(std::max(0.0f, y1 - y0)));
                } else {
                    // Without this, an unclipped batch would inherit the box of the batch before
                    // it.
                    glDisable(GL_SCISSOR_TEST);
                }
                draw(b.texture, b.first, b.count);
            }
        });
        // The last batch's clip would otherwise cut later GL work too, glClear included.
        glDisable(GL_SCISSOR_TEST);
        stats.ui_quads = std::uint32_t(frame.ui_quads.size());
    }
    glBindVertexArray(0);
    return stats;
}

// Reads the back buffer, so it belongs after draw and before the buffers are swapped, when their
// contents become undefined. The size should be that of the drawn target; pixels beyond the window
// have no defined value.
RgbaImage GlRenderer::read_pixels(UVec2 size) {
    RgbaImage img;
    img.width = std::max<std::uint32_t>(size.x, 1);
    img.height = std::max<std::uint32_t>(size.y, 1);
    img.pixels.resize(std::size_t(img.width) * img.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(img.width), GLsizei(img.height), GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL rows start at the bottom.
    const std::size_t row = std::size_t(img.width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from the outside in, up to the middle. With height 5, rows 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (std::uint32_t y = 0; y < img.height / 2; ++y) {
        std::uint8_t* a = img.pixels.data() + y * row;
        std::uint8_t* b = img.pixels.data() + (img.height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // The window shows no transparency.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

} // namespace engine::render::gl
