#pragma once
// Turning a spawn template into entities: creatures (actors), talking characters and containers
// (interactable objects), and hazards. The builders are public: abilities summon creatures and
// place hazards through them too.
#include "engine/anim/anim.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/color.hpp"
#include "engine/render/sprite_geometry.hpp"
#include "libs/dice/dice.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/spawning/spawnable.hpp"
#include "src/spawning/template_file.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace duskmere::spawning::templates {

using engine::ecs::Entity;
using template_file::SpawnTemplateFile;

// Turns a summon has left.
struct SummonLifetime {
    std::uint32_t turns = 0;
};
// The most summons a caster may have.
struct SummonLimit {
    std::int32_t value = 0;
};
struct CowardMult {
    float value = 0.0f;
};

struct CasterSummons;
struct SummonedBy {
    Entity caster;
    using relationship_target = CasterSummons;
    static constexpr auto relationship_field = &SummonedBy::caster;
};
struct CasterSummons {
    std::vector<Entity> entities;
    using relationship_source = SummonedBy;
    static constexpr auto relationship_list = &CasterSummons::entities;
};

struct Hazard {
    norrick_dice::Dice damage;
    gameplay::abilities::actions::DamageType damage_type = gameplay::abilities::actions::DamageType::Piercing;
    engine::math::IVec2 tile;
    std::uint32_t remaining = 0;
};
struct OwnedHazards;
struct HazardCaster {
    Entity caster;
    using relationship_target = OwnedHazards;
    static constexpr auto relationship_field = &HazardCaster::caster;
};
struct OwnedHazards {
    std::vector<Entity> entities;
    using relationship_source = HazardCaster;
    static constexpr auto relationship_list = &OwnedHazards::entities;
    // A hazard is the work of its caster and goes with it; left behind it would lie on the level,
    // visible and inert.
    static constexpr bool linked_spawn = true;
};

struct TemplateActorOptions {
    std::optional<engine::ecs::Transform> transform;
    std::optional<std::uint32_t> summon_lifetime;
    std::optional<std::string> element_id;
    std::optional<engine::render::Color> tint;
    bool join_combat = false;
    std::optional<actors::faction::Faction> faction;
};

// The centre of tile (x, y) at the depth of actors and objects.
engine::ecs::Transform tile_transform(std::int32_t x, std::int32_t y);

// The point of a template's picture that sits on its position (the centre of its footprint): centred
// across, and `anchor` of the picture's height below its centre, so a larger anchor draws it higher.
engine::render::Anchor sprite_anchor(const SpawnTemplateFile& tmpl);

// The square a creature of the template covers with its corner, the lower-left cell, on (x, y):
// `size` tiles a side, from 1 up to the cap the spawner keeps for data typos.
norrick_gridcore::components::GridArea capped_footprint(std::int32_t x, std::int32_t y,
                                                        const SpawnTemplateFile& tmpl);

// Image, atlas layout and animation set stored under one key; a missing key stops the program.
std::tuple<engine::asset::Handle<engine::asset::Image>, engine::asset::Handle<engine::asset::TextureAtlasLayout>,
           engine::asset::Handle<engine::anim::AnimationSet>>
animated_sprite_bundle(const assets::AssetHandles& assets, std::string_view key);

// The player's components for a set with `animation` current, at its first frame.
std::pair<engine::anim::AnimationSetHandle, engine::anim::AnimationStatus>
animation_state_for(const engine::asset::Handle<engine::anim::AnimationSet>& set, std::string_view animation);

// Each builder returns the new entity, or the placeholder (and logs why) when the template's sprite
// names a key that no asset is registered under: data never stops the game.
Entity build_template_actor(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                            std::int32_t y, const TemplateActorOptions& options, const SpawnTemplateFile& tmpl);
Entity build_template_object(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                             std::int32_t y, const std::optional<engine::ecs::Transform>& transform,
                             const SpawnTemplateFile& tmpl, const std::optional<std::string>& element_id);
Entity build_template_hazard(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                             std::int32_t y, const std::optional<engine::ecs::Transform>& transform,
                             const SpawnTemplateFile& tmpl, const template_file::HazardSpec& hazard, Entity caster,
                             std::uint32_t turns);

Entity spawn_template_instance(const TemplateSpawn& request, SpawnManager& manager);

} // namespace duskmere::spawning::templates
