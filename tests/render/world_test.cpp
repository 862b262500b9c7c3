// Renderer behaviour seen through a headless world: cameras following the window, visibility and
// the extract step that feeds the GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <iterator>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/window/plugin.hpp"

using namespace engine;
using namespace engine::render;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::ecs::Transform;

namespace {

struct RenderWorld : ::testing::Test {
    app::App app;
    asset::Handle<Image> sheet;
    asset::Handle<TextureAtlasLayout> layout;
    asset::Handle<Font> font;

    void SetUp() override {
        app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{}, RenderCorePlugin{});
        auto& w = app.world();
        w.insert_resource(asset::Assets<Image>{});
        w.insert_resource(asset::Assets<TextureAtlasLayout>{});
        w.insert_resource(asset::Assets<Font>{});
        sheet = w.resource<asset::Assets<Image>>().add(Image::filled(32, 16, {255, 255, 255, 255}));
        layout = w.resource<asset::Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({16, 16}, 2, 1));
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        font = w.resource<asset::Assets<Font>>().add(Font{asset::AssetBytes::owned(std::move(bytes))});
    }

    Entity spawn_camera(float scale = 1.0f) {
        OrthographicProjection p;
        p.scaling_mode = ScalingMode::auto_min(640, 360);
        p.scale = scale;
        return app.world().spawn(Camera2d{}, Projection{p});
    }
    Entity spawn_tile(float x, float y, float z, std::size_t index) {
        return app.world().spawn(Sprite::from_atlas_image(sheet, TextureAtlas{layout, index}), Transform::from_xyz(x, y, z));
    }
    RenderFrame extract(RenderCache& cache) {
        RenderFrame f;
        extract_frame(app.world(), f, cache, ExtractTarget{{1280, 720}, 1.0f});
        return f;
    }
};

std::vector<float> origins_x(const SpriteBatcher& b) {
    std::vector<float> out;
    for (const auto& q : b.instances()) out.push_back(q.origin[0]);
    return out;
}

} // namespace

TEST_F(RenderWorld, CameraAreaFollowsTheWindowAndScale) {
    Entity cam = spawn_camera(0.4f);
    app.update();
    const auto* proj = app.world().get<Projection>(cam)->orthographic();
    EXPECT_FLOAT_EQ(proj->area.width(), 256.0f);
    EXPECT_FLOAT_EQ(proj->area.height(), 144.0f);
    EXPECT_EQ(app.world().get<Camera>(cam)->target_logical_size, Vec2(1280, 720));

    // A window with a scale-factor override of 2 is 640x360 logical.
    for (auto w : ecs::Query<ecs::Mut<window::Window>>(app.world(), 0, app.world().change_tick()))
        w->resolution.set_scale_factor_override(2.0f);
    app.update();
    EXPECT_EQ(app.world().get<Camera>(cam)->target_logical_size, Vec2(640, 360));
    const Camera& c = *app.world().get<Camera>(cam);
    auto world_pos = c.viewport_to_world_2d(*app.world().get<Projection>(cam), Affine2{}, {0, 0});
    EXPECT_EQ(*world_pos, Vec2(-128, 72)); // top-left: camera position plus (-aw/2, +ah/2)
}

TEST_F(RenderWorld, VisibilityInheritsDownTheHierarchy) {
    auto& w = app.world();
    Entity root = w.spawn(Transform{}, Visibility::Hidden);
    Entity child = w.spawn(Transform{}, Visibility::Inherited, ChildOf{root});
    Entity shown = w.spawn(Transform{}, Visibility::Visible, ChildOf{root});
    Entity grandchild = w.spawn(Transform{}, Visibility::Inherited, ChildOf{child});
    app.update();
    EXPECT_FALSE(w.get<InheritedVisibility>(child)->visible);
    EXPECT_FALSE(w.get<InheritedVisibility>(grandchild)->visible);
    EXPECT_TRUE(w.get<InheritedVisibility>(shown)->visible);

    *w.get_mut<Visibility>(root) = Visibility::Inherited;
    app.update();
    EXPECT_TRUE(w.get<InheritedVisibility>(grandchild)->visible);

    // Losing the parent makes a child a root of its own.
    *w.get_mut<Visibility>(root) = Visibility::Hidden;
    app.update();
    w.remove<ChildOf>(child);
    app.update();
    EXPECT_TRUE(w.get<InheritedVisibility>(grandchild)->visible);
}

TEST_F(RenderWorld, ExtractSortsCullsAndUploadsOnce) {
    spawn_camera(1.0f);
    spawn_tile(10, 0, 200.0f, 1);          // actor depth
    spawn_tile(20, 0, 50.03f, 0);          // tile layer
    spawn_tile(30, 0, 350.0f, 0);          // layer above actors
    spawn_tile(5000, 0, 50.0f, 0);         // far outside the view
    spawn_tile(40, 0, 1500.0f, 0);         // beyond the far plane
    spawn_tile(50, 0, 60.0f, 7);           // index past the layout
    Entity hidden = spawn_tile(60, 0, 60.0f, 0);
    app.world().insert(hidden, Visibility::Hidden);
    app.update();

    RenderCache cache;
    RenderFrame f = extract(cache);
    ASSERT_EQ(f.views.size(), 1u);
    const SpriteBatcher& s = f.views[0].sprites;
    // Sprites are 16 wide and centred: origins at x - 8, back to front.
    EXPECT_EQ(origins_x(s), (std::vector<float>{12, 2, 22}));
    EXPECT_EQ(s.batches().size(), 1u);
    ASSERT_EQ(f.uploads.size(), 1u);
    EXPECT_EQ(f.uploads[0].width, 32u);
    // Atlas cell 1 is the right half of the sheet.
    EXPECT_FLOAT_EQ(s.instances()[1].uv_min[0], 0.5f);
    EXPECT_TRUE(f.views[0].clear.has_value()); // global clear colour

    RenderFrame again = extract(cache);
    EXPECT_TRUE(again.uploads.empty()); // the texture is already on the GPU
}

TEST_F(RenderWorld, ExtractLightsAmbientGizmosAndText) {
    auto& w = app.world();
    Entity cam = spawn_camera();
    w.insert(cam, Lighting2dSettings{Color::WHITE, 0.4f});
    PointLight2d flash;
    flash.color = Color::srgb(0.247f, 0.357f, 0.455f);
    flash.intensity = 2.0f;
    flash.radius = 24.0f;
    flash.core = {36.0f, 0.0f, LightFalloff::Smooth};
    w.spawn(PointLight2d(flash), Transform::from_xyz(8, 8, 200));
    PointLight2d broken;
    broken.radius = std::numeric_limits<float>::quiet_NaN();
    w.spawn(PointLight2d(broken), Transform{});

    Entity label = w.spawn(Text2d{"Stunned!"}, TextFont{font, 8.0f, FontSmoothing::None},
                           TextColor{Color::srgb(0.91f, 0.231f, 0.231f)},
                           Text2dShadow{Color::srgb(0.196f, 0.235f, 0.224f), {0.5f, 0.5f}}, Transform::from_xyz(0, 12, 800));
    app.update();
    w.resource<Gizmos>().circle_2d({0, 0}, 1.6f, Color::linear_rgb(1, 1, 1), 32);

    RenderCache cache;
    RenderFrame f = extract(cache);
    const CameraView& v = f.views.at(0);
    EXPECT_TRUE(v.lighting);
    EXPECT_FLOAT_EQ(v.ambient.r, 0.4f);
    ASSERT_EQ(v.lights.size(), 1u); // the NaN light is dropped
    EXPECT_NEAR(v.lights[0].color.b, srgb_to_linear(0.455f) * 2.0f, 1e-6f);
    EXPECT_EQ(v.lights[0].position, Vec2(8, 8));
    EXPECT_EQ(f.gizmo_lines.size(), 32u);

    // Eight characters: the shadow copies first, then the glyphs, all on one glyph page.
    const auto& quads = v.sprites.instances();
    ASSERT_EQ(quads.size(), 16u);
    EXPECT_EQ(v.sprites.batches().size(), 1u);
    EXPECT_EQ(v.sprites.batches()[0].texture, TextureRegistry::glyph_page(0));
    EXPECT_EQ(quads[0].color, pack_unorm8(Color::srgb(0.196f, 0.235f, 0.224f).to_linear()));
    EXPECT_EQ(quads[8].color, pack_unorm8(Color::srgb(0.91f, 0.231f, 0.231f).to_linear()));
    EXPECT_FLOAT_EQ(quads[0].origin[0] - quads[8].origin[0], 0.5f); // shadow to the right
    EXPECT_FLOAT_EQ(quads[0].origin[1] - quads[8].origin[1], -0.5f); // and below
    // Centred on its transform.
    float min_x = 1e9f, max_x = -1e9f;
    for (std::size_t i = 8; i < quads.size(); ++i) {
        min_x = std::min(min_x, quads[i].origin[0]);
        max_x = std::max(max_x, quads[i].origin[0] + quads[i].x_axis[0]);
    }
    EXPECT_NEAR((min_x + max_x) / 2, 0.0f, 3.0f);
    bool page_upload = false;
    for (const auto& u : f.uploads) page_upload = page_upload || u.coverage_only;
    EXPECT_TRUE(page_upload);

    // Gizmos switched off for the group draw nothing.
    w.resource<GizmoConfigStore>().default_config().enabled = false;
    EXPECT_TRUE(extract(cache).gizmo_lines.empty());
    w.despawn(label);
}

TEST_F(RenderWorld, UiQuadsKeepSubmissionOrderAndBatchByTextureAndClip) {
    spawn_camera();
    app.update();
    auto& ui = app.world().resource<UiDrawList>();
    ui.rect({{0, 0}, {100, 50}}, Color::srgb(0.1f, 0.1f, 0.1f));
    ui.rect({{10, 10}, {20, 20}}, Color::WHITE);
    ui.image({{0, 0}, {32, 16}}, sheet.id());
    ui.rect({{0, 0}, {5, 5}}, Color::WHITE, Rect{{0, 0}, {2, 2}});
    ui.image({{0, 0}, {32, 16}}, asset::AssetId<Image>{}); // not loaded: skipped
    RenderCache cache;
    RenderFrame f = extract(cache);
    ASSERT_EQ(f.ui_quads.size(), 4u);
    ASSERT_EQ(f.ui_batches.size(), 3u);
    EXPECT_EQ(f.ui_batches[0].count, 2u);
    EXPECT_NE(f.ui_batches[1].texture, 0u);
    EXPECT_TRUE(f.ui_batches[2].clip.has_value());
    // The list empties at the start of the next frame.
    app.update();
    EXPECT_TRUE(app.world().resource<UiDrawList>().quads().empty());
}

// The UI scale follows the window, so every resize step asks for every glyph at a new size. The
// atlas recycles what is no longer drawn: after a thousand steps the last frame still has them all.
TEST_F(RenderWorld, GlyphsOfEveryUiScaleStepAreDrawn) {
    spawn_camera();
    app.update();
    auto& world = app.world();
    world.init_resource<text::FontFaces>();
    auto face = world.resource<text::FontFaces>().get(font.id(), world.resource<asset::Assets<Font>>());
    ASSERT_TRUE(face);
    std::vector<std::uint32_t> glyphs;
    for (char32_t c = U'!'; c <= U'~'; ++c) glyphs.push_back(face->glyph_index(c));
    ASSERT_EQ(glyphs.size(), 94u);

    RenderCache cache;
    RenderFrame f;
    for (int step = 0; step < 1000; ++step) {
        auto& ui = world.resource<UiDrawList>();
        ui.clear();
        const float size = 16.0f + float(step) * 0.125f; // 16 to 141 px
        float x = 0.0f;
        for (std::uint32_t g : glyphs) {
            ui.glyph({x, 200.0f}, font.id(), size, FontSmoothing::AntiAliased, g, Color::WHITE);
            x += size;
        }
        extract_frame(world, f, cache, ExtractTarget{{1280, 720}, 1.0f});
        ASSERT_EQ(f.ui_quads.size(), glyphs.size()) << "at step " << step << ", font size " << size;
    }
    const auto& atlas = cache.glyphs;
    EXPECT_LE(atlas.pages().size(), text::GlyphAtlas::MAX_PAGES);
    EXPECT_GT(atlas.recycled_pages(), 0u);
    // Each glyph of the last frame points at a picture on its page, and recycled pages went up again.
    for (const UiBatch& b : f.ui_batches) {
        ASSERT_GE(b.texture, TextureRegistry::GLYPH_PAGE_BASE);
        EXPECT_LT(b.texture - TextureRegistry::GLYPH_PAGE_BASE, atlas.pages().size());
    }
    for (const auto& p : atlas.pages()) EXPECT_FALSE(p.dirty); // everything packed is uploaded
    // And what each quad samples is the glyph's ink, not an emptied page.
    const float ps = float(text::GlyphAtlas::PAGE_SIZE);
    for (const UiBatch& b : f.ui_batches) {
        const auto& pixels = atlas.pages()[b.texture - TextureRegistry::GLYPH_PAGE_BASE].pixels;
        for (std::uint32_t i = b.first; i < b.first + b.count; ++i) {
            const QuadInstance& q = f.ui_quads[i];
            auto texel = [&](float a, float b, bool high) {
                return std::uint32_t((high ? std::max(a, b) : std::min(a, b)) * ps);
            };
            std::uint64_t ink = 0;
            for (std::uint32_t y = texel(q.uv_min[1], q.uv_max[1], false); y < texel(q.uv_min[1], q.uv_max[1], true); ++y)
                for (std::uint32_t x = texel(q.uv_min[0], q.uv_max[0], false); x < texel(q.uv_min[0], q.uv_max[0], true); ++x)
                    ink += pixels[std::size_t(y) * text::GlyphAtlas::PAGE_SIZE + x];
            EXPECT_GT(ink, 0u) << "quad " << i;
        }
    }
}

namespace {

// What a view draws, order aside: each quad's bytes with its texture, sorted.
std::vector<std::string> drawn(const SpriteBatcher& s) {
    std::vector<std::string> out;
    for (const DrawBatch& b : s.batches())
        for (std::uint32_t i = b.first; i < b.first + b.count; ++i) {
            std::string bytes(reinterpret_cast<const char*>(&s.instances()[i]), sizeof(QuadInstance));
            out.push_back(bytes + std::to_string(b.texture));
        }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Sprites are kept between frames in chunks and only rebuilt when they change: after every kind of
// change, a frame from the kept state shows exactly what a frame built from nothing shows.
TEST_F(RenderWorld, KeptSpritesMatchAFreshFrameAfterEveryChange) {
    auto& w = app.world();
    const Entity cam = spawn_camera(1.0f); // 640 x 360 around the origin
    std::vector<Entity> tiles;
    for (int y = -20; y < 20; ++y)
        for (int x = -40; x < 40; ++x) tiles.push_back(spawn_tile(float(x) * 16 + 8, float(y) * 16 + 8, 50.0f, 0));
    // The tile whose corner is at (16 x, 16 y), all in the first view.
    auto at = [&](int x, int y) { return tiles[std::size_t((y + 20) * 80 + x + 40)]; };
    const Entity actor = spawn_tile(0, 0, 200.0f, 1);
    auto pending_image = w.resource<asset::Assets<Image>>().reserve_handle();
    const Entity late = w.spawn(Sprite::from_image(pending_image), Transform::from_xyz(40, 40, 210));
    app.update();

    RenderCache kept;
    RenderFrame frame;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        {"a tile's atlas cell", [&] { w.get_mut<Sprite>(at(1, 1))->texture_atlas->index = 1; }},
        {"the actor walks into another chunk", [&] { w.get_mut<Transform>(actor)->translation = {300, -150, 200}; }},
        {"a tile hidden", [&] { w.insert(at(2, 2), Visibility::Hidden); }},
        {"the tile shown again", [&] { w.insert(at(2, 2), Visibility::Visible); }},
        {"a tile despawned", [&] { w.despawn(at(-3, 0)); }},
        {"a sprite lost", [&] { w.remove<Sprite>(at(-4, 0)); }},
        {"a tile disabled", [&] { w.insert(at(-5, 0), engine::ecs::Disabled{}); }},
        {"a new tile", [&] { spawn_tile(-100, 60, 50.0f, 1); }},
        {"the late image arrives", [&] { w.resource<asset::Assets<Image>>().insert(pending_image.id(), Image::filled(4, 4, {9, 9, 9, 255})); }},
        {"the camera pans to the far side", [&] { w.get_mut<Transform>(cam)->translation = {600, 300, 0}; }},
        {"the camera zooms out", [&] { w.get_mut<Projection>(cam)->orthographic()->scale = 3.0f; }},
        {"many tiles despawned", [&] {
             for (int y = 0; y < 20; ++y)
                 for (int x = 30; x < 40; ++x) w.despawn(at(x, y));
         }},
        {"the late sprite hidden", [&] { w.insert(late, Visibility::Hidden); }},
    };
    for (const Step& step : steps) {
        step.change();
        app.update();
        extract_frame(w, frame, kept, ExtractTarget{{1280, 720}, 1.0f});
        RenderCache fresh_cache;
        RenderFrame fresh;
        extract_frame(w, fresh, fresh_cache, ExtractTarget{{1280, 720}, 1.0f});
        ASSERT_EQ(frame.views.size(), 1u) << step.name;
        EXPECT_FALSE(frame.views[0].sprites.instances().empty()) << step.name;
        EXPECT_EQ(drawn(frame.views[0].sprites), drawn(fresh.views[0].sprites)) << step.name;
    }
}

// An unchanged frame hands the GPU the very instances it already has; any change gives new ones.
TEST_F(RenderWorld, AnUnchangedFrameKeepsItsSortedSprites) {
    spawn_camera(1.0f);
    const Entity tile = spawn_tile(8, 8, 50.0f, 0);
    app.update();
    RenderCache cache;
    RenderFrame frame;
    extract_frame(app.world(), frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    const std::uint64_t first = frame.views.at(0).sprites.revision();
    EXPECT_NE(first, 0u);
    app.update();
    extract_frame(app.world(), frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    EXPECT_EQ(frame.views.at(0).sprites.revision(), first);
    EXPECT_EQ(frame.views.at(0).sprites.instances().size(), 1u);
    app.world().get_mut<Transform>(tile)->translation.x = 24;
    app.update();
    extract_frame(app.world(), frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    EXPECT_NE(frame.views.at(0).sprites.revision(), first);
    EXPECT_FLOAT_EQ(frame.views.at(0).sprites.instances().at(0).origin[0], 16.0f);
}

// Frames that draw nothing (a minimised window) may pass while sprites go: the next drawn frame
// must not show them, though the removals it would have read are gone by then.
TEST_F(RenderWorld, SpritesGoneDuringUndrawnFramesAreNotDrawn) {
    spawn_camera(1.0f);
    const Entity a = spawn_tile(8, 8, 50.0f, 0);
    spawn_tile(40, 8, 50.0f, 0);
    app.update();
    RenderCache cache;
    RenderFrame frame;
    extract_frame(app.world(), frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    ASSERT_EQ(frame.views.at(0).sprites.instances().size(), 2u);
    app.world().despawn(a);
    for (int i = 0; i < 3; ++i) app.update();
    extract_frame(app.world(), frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    ASSERT_EQ(frame.views.at(0).sprites.instances().size(), 1u);
    EXPECT_FLOAT_EQ(frame.views.at(0).sprites.instances()[0].origin[0], 32.0f);
}
