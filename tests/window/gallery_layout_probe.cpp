// Prints where the debug gallery puts its dummies in a 1280 x 720 window, and where the tooltip
// stands once the pointer rests on the first dummy, one line each in window pixels:
//   "dummy\t<name>\t<x>\t<y>\t<width>\t<height>" and "tooltip\t<x>\t<y>\t<width>\t<height>".
// Run headless on the game's own build, it tells the window test where to look and point.
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/window/window.hpp"
#include "src/app.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/system/camera/components.hpp"
#include "src/system/debug_gallery/components.hpp"
#include "src/system/state.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using duskmere::system::state::GameState;
using engine::math::Vec2;
using layout_probe::frame;
using layout_probe::step_until;

namespace {

// A dummy's rectangle in window pixels, where y grows downwards: min is the top left corner and
// max the bottom right, so max - min gives the printed width and height.
struct Box {
    std::string name;
    Vec2 min, max;
};

} // namespace

// Each stage that fails ends the run with exit code 1 and no message. The dummy lines are already
// printed when the tooltip stage begins, so output alone does not prove success; the exit code
// does.
int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::reach_main_menu(app))
        return 1;
    frame(app);
    auto& world = app.world();
    // F3 stays down for one whole frame before its release, so the app runs an update with the key
    // held.
    engine::input::synthetic::press_key(world, engine::input::KeyCode::F3);
    frame(app);
    engine::input::synthetic::release_key(world, engine::input::KeyCode::F3);
    if (!step_until(app, GameState::DebugGallery))
        return 1;
    for (int i = 0; i < 4; ++i)
        frame(app); // the camera settles on the gallery player

    // Both pointers refer to components stored in the world, so no frame may run between the query
    // and the last world_to_viewport call. The view is a copy.
    const engine::render::Camera* camera = nullptr;
    const engine::render::Projection* projection = nullptr;
    engine::render::Affine2 view;
    for (auto [cam, proj, global] :
         engine::ecs::Query<const engine::render::Camera&, const engine::render::Projection&,
                            const engine::ecs::GlobalTransform&,
                            engine::ecs::With<duskmere::system::camera::TrackedCamera>>(
             world, 0, world.change_tick())) {
        camera = &cam;
        projection = &proj;
        view = engine::render::Affine2{{global.a, global.b},
                                       {global.c, global.d},
                                       {global.translation.x, global.translation.y},
                                       global.translation.z};
    }
    if (!camera)
        return 1;
    const auto& layouts = world.resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
    std::vector<Box> boxes;
    for (auto [dummy, sprite, transform] :
         engine::ecs::Query<const duskmere::system::debug_gallery::GalleryDummy&,
                            const engine::render::Sprite&, const engine::ecs::Transform&>(
             world, 0, world.change_tick())) {
        if (!sprite.texture_atlas)
            continue;
        const auto* layout = layouts.get(sprite.texture_atlas->layout.id());
        // The index check guards the subscript below: an atlas index past the layout's last cell
        // drops the dummy instead of reading out of bounds.
        if (!layout || sprite.texture_atlas->index >= layout->textures.size())
            continue;
        const auto cell = layout->textures[sprite.texture_atlas->index];
        // One texture pixel counts as one world unit, and the sprite is centred on its
        // translation. World y grows upwards, so the top left corner adds half the height: a 32 x
        // 48 cell at (100, 50) spans (84, 74) to (116, 26).
        const Vec2 half{float(cell.width()) * 0.5f, float(cell.height()) * 0.5f};
        const Vec2 at{transform.translation.x, transform.translation.y};
        auto top_left = camera->world_to_viewport(*projection, view, {at.x - half.x, at.y + half.y});
        auto bottom_right = camera->world_to_viewport(*projection, view, {at.x + half.x, at.y - half.y});
        if (top_left && bottom_right)
            boxes.push_back({dummy.name, *top_left, *bottom_right});
    }
    // Query order does not matter after this sort, and boxes[0] below is the first dummy by name.
    // The comparison is by character, so "a10" comes before "a2".
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.name < b.name; });
    if (boxes.empty())
        return 1;
    // Position and size are rounded separately: a box from x 10.4 to 20.6 prints 10 and width 10,
    // though its right edge rounds to 21.
    for (const Box& b : boxes)
        std::printf("dummy\t%s\t%.0f\t%.0f\t%.0f\t%.0f\n", b.name.c_str(), b.min.x, b.min.y,
                    b.max.x - b.min.x, b.max.y - b.min.y);

    // The pointer on the first dummy: where its tooltip appears.
    const Vec2 centre{(boxes[0].min.x + boxes[0].max.x) * 0.5f, (boxes[0].min.y + boxes[0].max.y) * 0.5f};
    for (auto window :
         engine::ecs::Query<engine::ecs::Mut<engine::window::Window>,
                            engine::ecs::With<engine::window::PrimaryWindow>>(world, 0, world.change_tick()))
        window->set_cursor_position(centre);
    // The hover and the tooltip's layout need frames to run after the cursor moves, so the element
    // is looked up only afterwards.
    for (int i = 0; i < 8; ++i)
        frame(app);
    const auto tooltip = world.resource<duskmere::interface::components::ElementMap>().get("tooltip");
    if (!tooltip)
        return 1;
    const auto* node = world.get<engine::ui::ComputedNode>(*tooltip);
    if (!node)
        return 1;
    std::printf("tooltip\t%.0f\t%.0f\t%.0f\t%.0f\n", node->position.x, node->position.y, node->size.x,
                node->size.y);
    return 0;
}
