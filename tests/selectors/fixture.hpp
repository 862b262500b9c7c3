#pragma once
// A headless world for selector sets: the movement test world (levels, tweens, grid core) with
// sprite picking under a camera at the origin, the countdowns, the selector plugin and the image
// the markers use.
#include "../movement/fixture.hpp"

#include "engine/asset/image.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/plugin.hpp"
#include "libs/tween/tween.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/plugin.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/system/defer.hpp"

namespace selectors_test {

using engine::ecs::Entity;
using engine::math::IVec2;
using engine::math::Vec2;
using engine::math::Vec3;
namespace sel = duskmere::gameplay::selectors;

struct SelectorWorld : movement_test::World {
    explicit SelectorWorld(std::vector<engine::ldtk::Level> levels = {})
        : movement_test::World(std::move(levels)) {
        app.add_plugins(engine::window::WindowPlugin{}, engine::input::InputPlugin{},
                        engine::render::RenderCorePlugin{}, engine::picking::PickingPlugin{},
                        engine::picking::SpritePickingPlugin{}, duskmere::system::defer::plugin,
                        duskmere::gameplay::selectors::plugin);
        auto& w = world();
        if (!w.has_resource<engine::asset::Assets<engine::asset::Image>>())
            w.insert_resource(engine::asset::Assets<engine::asset::Image>{});
        w.resource_mut<engine::picking::SpritePickingSettings>().picking_mode =
            engine::picking::SpritePickingMode::BoundingBox;
        duskmere::assets::setup::AssetHandles handles;
        handles.images["tile_indicator_small"] =
            w.resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
                engine::asset::Image::filled(8, 8, {255, 255, 255, 255}));
        handles.fonts["default"] = {};
        w.insert_resource(std::move(handles));
        engine::render::OrthographicProjection p;
        p.scaling_mode = engine::render::ScalingMode::auto_min(640, 360); // 2 pixels a world unit
        w.spawn(engine::render::Camera2d{}, engine::render::Projection{p});
    }

    // The pointer over a world position (camera at the origin, y up); nothing: off the window.
    void cursor_at(std::optional<Vec2> at) {
        for (auto win :
             engine::ecs::Query<engine::ecs::Mut<engine::window::Window>>(world(), 0, world().change_tick()))
            win->set_cursor_position(at ? std::optional(Vec2{640 + at->x * 2, 360 - at->y * 2})
                                        : std::nullopt);
    }
    void click(engine::input::MouseButton button = engine::input::MouseButton::Left) {
        engine::input::synthetic::press_mouse(world(), button);
        app.update();
        engine::input::synthetic::release_mouse(world(), button);
        app.update();
    }

    template <class M> void send(M message) { world().write_message(std::move(message)); }

    // The children of an entity, in order.
    std::vector<Entity> children(Entity e) {
        const auto* c = world().get<engine::ecs::Children>(e);
        return c ? c->entities : std::vector<Entity>{};
    }
    // Every live entity that carries T.
    template <class T> std::vector<Entity> all() {
        std::vector<Entity> out;
        for (auto [e, t] : engine::ecs::Query<Entity, const T&>(world(), 0, world().change_tick()))
            out.push_back(e);
        return out;
    }
    Vec3 scale(Entity e) { return world().get<engine::ecs::Transform>(e)->scale; }
    // The end colour of the colour tween running on `e`, if any.
    std::optional<engine::render::Color> colour_tween_end(Entity e) {
        const auto* tweens = world().get<norrick_tween::Tweens>(e);
        if (!tweens)
            return std::nullopt;
        for (Entity t : *tweens)
            if (const auto* tw = world().get<norrick_tween::Tween<norrick_tween::TweenSpriteColour>>(t))
                return tw->end;
        return std::nullopt;
    }
};

} // namespace selectors_test
