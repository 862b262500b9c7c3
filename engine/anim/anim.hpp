#pragma once
// Sprite-sheet animation: animation sets loaded from ".anim.json" files and their playback on
// atlas sprites.
//
//     {"idle": {"frames": [0, 1, 2, 1], "frame_secs": 0.2}, "walk_left": {...}}
//
// An animated entity carries an AnimationSetHandle and an AnimationStatus (which animation, which
// step, how long on it); the player writes the step's atlas index into its Sprite. With the
// DirectionalAnimation marker the player picks the variant "<name>_<facing>" for the entity's
// Facing. An AnimationOverride plays one animation once over the status and is removed at its end
// with an AnimationCompleted message carrying its data. AnimationPaused holds everything still.
// Tiles animate from a bare FrameList.
#include "engine/anim/fwd.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/loader.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/json/error.hpp"
#include "engine/render/sprite.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace engine::anim {

// Progress through a frame list.
struct FrameProgress {
    std::uint32_t step = 0;
    float frame_time = 0.0f;  // seconds spent on the current step
};

// Atlas indices shown one after the other, `frame_secs` each. As a component (a level tile) it
// loops forever. A list whose frame_secs is not a positive finite number stays on its first step.
struct FrameList {
    std::vector<std::uint32_t> frames;
    float frame_secs = 0.0f;
    using required = std::tuple<FrameProgress>;

    bool advances() const;
    friend bool operator==(const FrameList& a, const FrameList& b) {
        return a.frames == b.frames && a.frame_secs == b.frame_secs;
    }
};

struct AnimationSet {
    std::unordered_map<std::string, FrameList> animations;

    const FrameList* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
};

// Reads {"frames": [...], "frame_secs": s}; both keys are required.
json::Result read_json(const json::Value& value, FrameList& out);
std::expected<AnimationSet, json::Error> parse_animation_set(std::string_view text);

struct AnimationSetLoader {
    using Asset = AnimationSet;
    std::vector<std::string> extensions() const { return {"anim.json"}; }
    std::expected<AnimationSet, json::Error> load(asset::Reader& reader, asset::LoadContext& context) const;
};

// ---- per entity ------------------------------------------------------------------------------

enum class Direction : std::uint8_t { Up, Down, Left, Right, RightUp, LeftUp, LeftDown, RightDown };
// "up", "down", "left", "right", "right_up", "left_up", "left_down", "right_down".
std::string_view to_string(Direction d);

struct Facing {
    Direction direction = Direction::Down;
    friend bool operator==(const Facing&, const Facing&) = default;
};

// Chooses "<name>_<facing>" variants of the animations (see resolve_animation).
struct DirectionalAnimation {};
// Holds the entity's animation where it is: no step advances, overrides included.
struct AnimationPaused {};

struct AnimationSetHandle {
    asset::Handle<AnimationSet> set;
};

// What the player resolved last time; kept so that steady playback does no name lookups.
struct AnimationCache {
    std::uint64_t epoch = 0;
    asset::AssetId<AnimationSet> set;
    std::uint8_t view = 0;             // the facing and marker it was resolved for (see the player)
    bool advances = false;             // frames->advances()
    const FrameList* frames = nullptr; // null when there is nothing to play
    std::string name;
};

struct AnimationStatus {
    std::string name;
    std::uint32_t step = 0;
    float frame_time = 0.0f;
    using required = std::tuple<AnimationCache>;

    static AnimationStatus named(std::string name) { return AnimationStatus{std::move(name), 0, 0.0f}; }
    // The same name keeps playing; another starts at its first step. True when it changed.
    bool set(std::string_view animation);
};

// Sets the animation by name, marking the status changed only when the name differs.
void set_animation(ecs::Mut<AnimationStatus>& status, std::string_view animation);

using AnimationData = unsigned __int128;

// Plays `name` once over the status. Replaced or removed before its end, or unplayable (its name
// is not in the set, the set failed to load or is absent), it completes all the same: the message
// is the one promise callers rely on.
struct AnimationOverride {
    std::string name;
    AnimationData data = 0;
    std::uint32_t step = 0;
    float frame_time = 0.0f;
    // Set by the player when it ends the override itself, so that removal reports it once.
    bool reported = false;

    static AnimationOverride play(std::string name, AnimationData data = 0) {
        AnimationOverride o;
        o.name = std::move(name);
        o.data = data;
        return o;
    }
    static void on_replace(ecs::DeferredWorld& world, ecs::HookContext context);
    static void on_despawn(ecs::DeferredWorld& world, ecs::HookContext context);
};

struct AnimationCompleted {
    ecs::Entity entity;
    AnimationData data = 0;
};

// The frame list the entity plays for `name`. Without the directional marker (or without a facing)
// it is the name itself. With them the candidates are, in order: "<name>_<facing>"; for a
// diagonal facing its horizontal then vertical part ("walk_left", "walk_up" for left_up); for left
// or right the two diagonals on that side ("_left_down", "_left_up"); for up or down the two
// diagonals of that height ("_right_up", "_left_up"); and finally the bare name.
const FrameList* resolve_animation(const AnimationSet& set, std::string_view name, std::optional<Direction> facing,
                                   bool directional);

// ---- systems ---------------------------------------------------------------------------------

enum class AnimationSystems { Play };

struct AnimationEpoch {
    std::uint64_t value = 1;
};

void bump_animation_epoch(ecs::Res<asset::Assets<AnimationSet>> sets, ecs::ResMut<AnimationEpoch> epoch);
// An override, while it lasts, is what the entity shows.
void play_animation_overrides(
    ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets, ecs::Res<asset::AssetServer> server,
    ecs::Commands commands, ecs::MessageWriter<AnimationCompleted> completed,
    ecs::Query<ecs::Entity, const AnimationSetHandle&, ecs::Mut<AnimationOverride>,
               std::optional<ecs::Mut<render::Sprite>>, const Facing*, ecs::Has<DirectionalAnimation>,
               ecs::Has<AnimationPaused>, ecs::With<AnimationStatus>>
        overrides);
void play_sprite_animations(
    ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets, ecs::Res<AnimationEpoch> epoch,
    ecs::Query<const AnimationSetHandle&, ecs::Mut<AnimationStatus>, ecs::Mut<AnimationCache>,
               ecs::Mut<render::Sprite>, const Facing*, ecs::Has<DirectionalAnimation>,
               ecs::Has<AnimationPaused>, ecs::Without<AnimationOverride>>
        animated);
// The same for statuses without a sprite to show them: the steps advance all the same.
void play_unshown_animations(
    ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets, ecs::Res<AnimationEpoch> epoch,
    ecs::Query<const AnimationSetHandle&, ecs::Mut<AnimationStatus>, ecs::Mut<AnimationCache>, const Facing*,
               ecs::Has<DirectionalAnimation>, ecs::Has<AnimationPaused>, ecs::Without<AnimationOverride>,
               ecs::Without<render::Sprite>>
        animated);
// Overrides on entities that have no set handle or status at all.
void complete_unplayable_overrides(
    ecs::Commands commands, ecs::MessageWriter<AnimationCompleted> completed,
    ecs::Query<ecs::Entity, ecs::Mut<AnimationOverride>, ecs::Or<ecs::Without<AnimationSetHandle>, ecs::Without<AnimationStatus>>>
        overrides);
void play_frame_lists(ecs::Res<app::Time> time,
                      ecs::Query<const FrameList&, ecs::Mut<FrameProgress>, std::optional<ecs::Mut<render::Sprite>>,
                                 ecs::Has<AnimationPaused>>
                          tiles);

// The animation set asset type and its loader.
struct AnimationAssetPlugin {
    void build(app::App& app);
};
// Playback, in PostUpdate.
struct AnimationPlayerPlugin {
    void build(app::App& app);
};
struct AnimationPlugins {
    app::PluginGroupBuilder build();
};

} // namespace engine::anim
