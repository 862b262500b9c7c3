#pragma once
// The level-project loader inside an App: the ".ldtk" asset loader, the map query that resolves
// the active level, and the camera lock that keeps a view inside the level.
//
//     app.add_plugins(LdtkPlugin{});
//     app.add_plugins(LevelCameraLockPlugin<TrackedCamera>{in_state(GameState::InGame)});
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/loader.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/render/camera.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace engine::ldtk {

// Loads "*.ldtk" files, requests every tileset image as a dependency and adds each tileset's atlas
// layout as "<project path>#tileset<uid>".
struct LdtkLoader {
    using Asset = LdtkProject;
    std::vector<std::string> extensions() const { return {"ldtk"}; }
    std::expected<LdtkProject, std::string> load(asset::Reader& reader, asset::LoadContext& context) const;
};

// Registers the project asset type and its loader. The active level is inserted by the game.
struct LdtkPlugin {
    void build(app::App& app);
};

// What systems read of the level project: the active level, any level by identifier and the
// tilesets. Searches every loaded project, in store order.
struct MapQuery {
    std::optional<ecs::Res<ActiveLevel>> active;
    ecs::Res<asset::Assets<LdtkProject>> projects;

    // The active level's data; nothing without an active level or when no project holds it.
    const Level* active_level() const;
    const Level* level(std::string_view identifier) const;
    // The tileset in the project holding the active level (else the first project that has it).
    const Tileset* tileset(std::string_view name) const;
    // The tileset a layer of `level` draws with, from the project that holds that level.
    const Tileset* tileset_of(const Level& level, const Layer& layer) const;
    const ActiveLevel* active_level_resource() const { return active ? &active->get() : nullptr; }
};
ENGINE_SYSTEM_PARAM(MapQuery, active, projects)

// Keeps a view of `half` extents inside [min, max] on one axis. Where the level is smaller than
// the view it cannot be kept inside, so the view is centred on the level rather than pinned to one
// edge (a small room, a zoomed-out or a narrow window).
inline float lock_axis(float coordinate, float min, float max, float half) {
    if (max - min < 2.0f * half)
        return min + (max - min) * 0.5f;
    return std::max(min + half, std::min(max - half, coordinate));
}

// Moves every orthographic camera matching `Filter` so that its visible area stays inside the
// active level's rectangle (0, 0)..(pixel width, pixel height). z is left alone. Only top-level
// cameras: the level rectangle is in world coordinates.
template <class Filter>
void lock_cameras_to_level(MapQuery map,
                           ecs::Query<ecs::Mut<ecs::Transform>, const render::Projection&, ecs::With<Filter>,
                                      ecs::Without<ecs::ChildOf>>
                               cameras) {
    const Level* level = map.active_level();
    if (!level) return;
    const float w = static_cast<float>(level->px_wid);
    const float h = static_cast<float>(level->px_hei);
    for (auto [transform, projection] : cameras) {
        const auto* ortho = projection.orthographic();
        if (!ortho) continue;
        const auto& current = transform.get().translation;
        float x = lock_axis(current.x, 0.0f, w, ortho->area.width() * 0.5f);
        float y = lock_axis(current.y, 0.0f, h, ortho->area.height() * 0.5f);
        if (x != current.x || y != current.y) {
            transform->translation.x = x;
            transform->translation.y = y;
        }
    }
}

// Adds a camera lock to PostUpdate after this frame's projection areas are computed (so a zoom of
// this frame counts) and before transforms propagate (so the frame draws and picks the locked view).
void add_camera_lock_system(app::App& app, app::SystemConfigs lock, app::Condition condition);

// Runs the camera lock in PostUpdate for cameras carrying `Filter`, under `condition`.
template <class Filter>
struct LevelCameraLockPlugin {
    app::Condition condition;
    void build(app::App& app) { add_camera_lock_system(app, app::SystemConfigs(&lock_cameras_to_level<Filter>), condition); }
};

} // namespace engine::ldtk
