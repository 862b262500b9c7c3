// The menu's parallax background and the lighting levels, on the shipped game.
#include "engine/asset/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/sprite.hpp"
#include "game_app.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/sprite_parallax.hpp"
#include "src/system/camera/components.hpp"

#include <fmt/format.h>

#include <map>

namespace screens_test {

using namespace duskmere::interface::sprite_parallax;
using engine::ecs::Transform;
using engine::render::Sprite;

TEST(Parallax, CoverScaleKeepsTheAspectAndSkipsEmptySizes) {
    const struct {
        Vec2 view, image;
        std::optional<Vec2> size;
    } cases[] = {
        {{640, 180}, {320, 180}, Vec2{768, 432}}, // wider view: width decides
        {{320, 360}, {320, 180}, Vec2{768, 432}}, // taller view: height decides
        {{640, 360}, {320, 180}, Vec2{768, 432}}, // same aspect
        {{640, 360}, {0, 180}, std::nullopt},     // an empty image
        {{640, 360}, {320, 0}, std::nullopt},     {{0, 360}, {320, 180}, std::nullopt}, // an empty view
        {{640, -1}, {320, 180}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("view {}x{} image {}x{}", c.view.x, c.view.y, c.image.x, c.image.y));
        const auto size = cover_size(c.view, c.image);
        // Ends the test on a mismatch, because the block below reads both optionals after testing
        // just one of them.
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_NEAR(size->x, c.size->x, 1e-3f);
            EXPECT_NEAR(size->y, c.size->y, 1e-3f);
        }
    }
}

struct ParallaxApp : GameApp {
    ParallaxApp() { to_menu(); }

    // name -> (sprite, transform) of every layer
    std::map<std::string, std::pair<Sprite, Transform>> layers() {
        // Components are copied out, so a map taken in one frame can be compared with the layers
        // of a later one. Two layers sharing a name would collapse into one entry and show up as a
        // wrong count.
        std::map<std::string, std::pair<Sprite, Transform>> out;
        for (Entity e : all<engine::ecs::With<SpriteParallaxLayer>>())
            out[world().get<engine::ecs::Name>(e)->value] = {*world().get<Sprite>(e),
                                                             *world().get<Transform>(e)};
        return out;
    }
    float speed_of(const std::string& name) {
        for (Entity e : all<engine::ecs::With<SpriteParallaxLayer>>())
            if (world().get<engine::ecs::Name>(e)->value == name)
                return world().get<SpriteParallaxLayer>(e)->speed;
        // An unknown name gives a negative speed, so it cannot pass for a still layer, whose speed
        // is 0.
        return -1.0f;
    }
    // Needs a live tracked camera, so it must not be called after that entity has been despawned.
    Entity camera() { return all<engine::ecs::With<duskmere::system::camera::TrackedCamera>>().at(0); }
    // Leaves the menu and comes back, which spawns the background anew.
    void reenter_menu() {
        // Cases that change images or cameras need this round trip, because the set of layers is
        // decided on entry to the menu.
        request(GameState::Credits);
        frame(2);
        request(GameState::MainMenu);
        frame(2);
    }
};

TEST(Parallax, SixteenLayersCoverTheViewAtRest) {
    ParallaxApp t;
    const auto layers = t.layers();
    ASSERT_EQ(layers.size(), 16u);
    // 1280 x 720 shows 640 x 360 world units at scale 1; the art is 16:9.
    for (std::size_t i = 0; i < 16; ++i) {
        const auto& [sprite, transform] = layers.at(fmt::format("Parallax Layer {}", i));
        EXPECT_EQ(sprite.image,
                  t.world().resource<duskmere::assets::AssetHandles>().get_image(PARALLAX_LAYERS[i].image));
        ASSERT_TRUE(sprite.custom_size);
        // The 1.2 margin leaves (768 - 640) / 2 = 64 units spare on each side, and 36 above and
        // below, so a shifted layer does not bare the edge of the view.
        EXPECT_NEAR(sprite.custom_size->x, 768.0f, 1e-3f);
        EXPECT_NEAR(sprite.custom_size->y, 432.0f, 1e-3f);
        // Depth follows the index in steps of 0.1: layer 0 lies at 10 and layer 15 at 8.5.
        EXPECT_EQ(transform.translation, (engine::math::Vec3{0.0f, 0.0f, 10.0f - 0.1f * float(i)}));
    }
}

TEST(Parallax, LayersFollowThePointerInsideTheWindowOnly) {
    ParallaxApp t;
    // The centre of the 1280x720 window, where the offset is zero whatever a layer's speed.
    t.move_to(Vec2{640.0f, 360.0f});
    t.frame();
    for (const auto& [name, layer] : t.layers())
        EXPECT_EQ((Vec2{layer.second.translation.x, layer.second.translation.y}), (Vec2{0.0f, 0.0f})) << name;

    t.move_to(Vec2{0.0f, 0.0f});
    t.frame();
    const auto corner = t.layers();
    for (const auto& [name, layer] : corner) {
        const float speed = t.speed_of(name);
        // At the corner the pointer is half a window from the centre, and both axes come out
        // negative. The full shift is 0.05 x 1280 = 64 units, scaled by the layer's speed and by
        // 0.6.
        EXPECT_NEAR(layer.second.translation.x, -0.05f * 1280.0f * speed * 0.6f, 1e-3f) << name;
        EXPECT_NEAR(layer.second.translation.y, -0.05f * 720.0f * speed * 0.6f, 1e-3f) << name;
        // A still layer must not drift at all, which the tolerance above would let through. A
        // negative zero still compares equal.
        if (speed == 0.0f) {
            EXPECT_EQ(layer.second.translation.x, 0.0f) << name;
        }
    }
    // The loop takes the speed from the component itself, so a changed speed would go unnoticed
    // there. This pins it for layer 0: 0.05 x 0.45 x 0.6 = 0.0135, a shift of 17.28 units.
    EXPECT_NEAR(corner.at("Parallax Layer 0").second.translation.x, -0.0135f * 1280.0f, 1e-3f);

    t.move_to(std::nullopt); // the pointer left the window
    t.frame();
    for (const auto& [name, layer] : t.layers())
        EXPECT_EQ(layer.second.translation, corner.at(name).second.translation) << name;
}

TEST(Parallax, AResizeRescalesEveryLayerAndPutsItBackToRest) {
    ParallaxApp t;
    t.move_to(Vec2{0.0f, 0.0f});
    t.frame();
    // With the pointer gone, nothing moves the layers off centre again in the frame that handles
    // the resize.
    t.move_to(std::nullopt);
    // A square window: at least 640 x 360 in view means 640 x 640.
    auto* window = t.world().get_mut<engine::window::Window>(t.window());
    window->resolution.set_physical_resolution(800, 800);
    t.world().write_message(engine::window::WindowResized{t.window(), 800.0f, 800.0f});
    t.frame();
    for (const auto& [name, layer] : t.layers()) {
        ASSERT_TRUE(layer.first.custom_size);
        // Height decides for 16:9 art in a square view: 640 x 1.2 = 768 high and 768 x 16 / 9,
        // about 1365.3, wide.
        EXPECT_NEAR(layer.first.custom_size->y, 640.0f * 1.2f, 1e-3f) << name;
        EXPECT_NEAR(layer.first.custom_size->x, 640.0f * 1.2f * 16.0f / 9.0f, 1e-2f) << name;
        EXPECT_EQ(layer.second.translation.x, 0.0f) << name;
        EXPECT_EQ(layer.second.translation.y, 0.0f) << name;
    }
}

TEST(Parallax, AMissingOrEmptyImageLeavesOnlyItsOwnLayerOut) {
    ParallaxApp t;
    const auto& handles = t.world().resource<duskmere::assets::AssetHandles>();
    auto& images = t.world().resource_mut<engine::asset::Assets<engine::asset::Image>>();
    // Just the stored image goes; the handle table keeps its entry, so the lookup by name still
    // works and the asset behind it is what is missing.
    images.remove(handles.get_image("menu_layer_12").id());                        // layer 4
    images.insert(handles.get_image("menu_layer_5").id(), engine::asset::Image{}); // layer 11: 0 x 0
    t.reenter_menu();
    const auto layers = t.layers();
    EXPECT_EQ(layers.size(), 14u);
    EXPECT_FALSE(layers.contains("Parallax Layer 4"));
    EXPECT_FALSE(layers.contains("Parallax Layer 11"));
    // The layers that remain keep the depth of their own index and do not close the gap: layer 5
    // stays at 9.5 although layer 4 is absent.
    for (std::size_t i : {0u, 3u, 5u, 10u, 12u, 15u})
        EXPECT_FLOAT_EQ(layers.at(fmt::format("Parallax Layer {}", i)).second.translation.z,
                        10.0f - 0.1f * float(i));
}

TEST(Parallax, NothingWithoutExactlyOneCamera) {
    ParallaxApp t;
    t.world().spawn(engine::render::Camera2d{});
    t.reenter_menu();
    EXPECT_TRUE(t.layers().empty());
    EXPECT_TRUE(t.all<engine::ecs::With<SpriteParallaxContainer>>().empty());
    // Removes the tracked camera and keeps the one spawned above, which brings the count back to
    // one.
    t.world().despawn(t.camera());
    t.reenter_menu();
    EXPECT_EQ(t.layers().size(), 16u) << "the other 2D camera alone is enough";
    for (Entity c : t.all<engine::ecs::With<engine::render::Camera2d>>())
        t.world().despawn(c);
    t.reenter_menu();
    EXPECT_TRUE(t.layers().empty());
}

// A game leaves the camera zoomed in; the menu puts it back to 1 and sizes the layers for that
// view, not for the zoomed one of the frame before.
TEST(Parallax, EnteredFromAZoomedGameTheLayersCoverTheView) {
    ParallaxApp t;
    t.world().get_mut<engine::render::Projection>(t.camera())->orthographic()->scale = 0.4f;
    t.request(GameState::Credits);
    t.frame(3); // the zoomed area is what the projection holds now
    // Proves the precondition: 640 x 0.4 / 2 = 128. Without a stale zoomed area in the projection
    // the case would show nothing.
    ASSERT_NEAR(t.world().get<engine::render::Projection>(t.camera())->orthographic()->area.max.x, 128.0f,
                1e-3f);
    t.request(GameState::MainMenu);
    t.frame();
    for (const auto& [name, layer] : t.layers()) {
        ASSERT_TRUE(layer.first.custom_size);
        // Sized from the zoomed view, 256 units wide, the layers would be only 256 x 1.2 = 307.2
        // wide.
        EXPECT_NEAR(layer.first.custom_size->x, 768.0f, 1e-3f) << name;
    }
}

TEST(Parallax, FullLightInTheMenuDimmedInPlay) {
    ParallaxApp t;
    // Looks the component up on each call, so no pointer is held across frames.
    auto brightness = [&] {
        return t.world().get<engine::render::Lighting2dSettings>(t.camera())->ambient_brightness;
    };
    EXPECT_EQ(brightness(), 1.0f);
    t.request(GameState::InGame);
    t.frame(2);
    EXPECT_EQ(brightness(), 0.4f);
    t.request(GameState::MainMenu);
    t.frame(2);
    EXPECT_EQ(brightness(), 1.0f);
}

} // namespace screens_test
