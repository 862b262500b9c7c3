/*
 * Turns spawn templates into entities by queuing their components on the command buffer. A request
 * is resolved from template id to loaded template, placed on a grid tile, and sent to the object
 * builder if the template has an interaction kind, or to the actor builder if not. Hazards have a
 * builder of their own, which takes the caster and the number of turns. Each builder resolves the
 * sprite before it spawns anything, so a bad sprite key yields the placeholder entity and leaves
 * no half-built one behind. Components for optional template fields are inserted only when the
 * field is set.
 */
#include "src/spawning/templates.hpp"

#include "engine/app/state.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/vision/vision_range.hpp"
#include "src/graphics/y_sort.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/spawning/loot.hpp"
#include "src/system/state.hpp"

#include <algorithm>
#include <limits>

namespace duskmere::spawning::templates {

using engine::app::DespawnOnExit;
using engine::render::Sprite;
using norrick_gridcore::components::GridArea;
using system::state::GameState;
namespace stats = gameplay::entity_stats::combat_stats;
namespace items = gameplay::items;

namespace {

constexpr const char* log_target = "duskmere::spawning";
// Vision and action points are the same for each actor built here, since the template record has
// no field for them.
constexpr std::uint32_t actor_vision = 8;
constexpr std::uint64_t actor_action_points = 3;
// Fallback for a template that leaves out move_speed; an explicit 0 in the file is kept as 0.
constexpr std::int32_t default_grid_speed = 3;

// The reach search checks every cell of a footprint at every tile it visits, so a typo such as
// 100000 would stall each search for the creature; data sizes stop at the cap shapes have too.
constexpr std::uint32_t max_footprint = 64;

// The clamp itself is in capped_footprint, which stays silent; this wrapper adds the warning and
// is what the actor and object builders use. A size of 100000 is logged and becomes 64, while a
// size of 0 becomes 1 without a message.
GridArea footprint(std::int32_t x, std::int32_t y, const SpawnTemplateFile& tmpl) {
    if (tmpl.size > max_footprint)
        engine::log::warn(log_target, "Template '{}' has size {}; its footprint is capped at {} tiles",
                          tmpl.id, tmpl.size, max_footprint);
    return capped_footprint(x, y, tmpl);
}

// What is drawn for a template; nothing when it names keys that hold no asset.
struct SpriteParts {
    std::optional<Sprite> sprite;
    // Filled only together with sprite, for an animated atlas; insert_sprite relies on this when
    // it returns early on a missing sprite.
    std::optional<std::pair<engine::anim::AnimationSetHandle, engine::anim::AnimationStatus>> animation;
};

// An empty optional means the template names an unregistered key and the spawn must be refused. A
// result whose parts are both empty is a success: the template asks for no picture, and the entity
// is built without one. Callers must keep the two cases apart.
std::optional<SpriteParts> resolve_sprite(const assets::AssetHandles& assets, const SpawnTemplateFile& tmpl,
                                          engine::render::Color tint) {
    using template_file::SpawnSprite;
    SpriteParts parts;
    const engine::render::Anchor anchor = sprite_anchor(tmpl);
    if (const auto* image = std::get_if<SpawnSprite::Image>(&tmpl.sprite.value)) {
        auto handle = assets.try_get_image(image->key);
        if (!handle) {
            engine::log::error(log_target, "Failed to spawn entity: template '{}' names the unregistered image '{}'",
                               tmpl.id, image->key);
            return std::nullopt;
        }
        Sprite s = Sprite::from_image(*handle);
        s.color = tint;
        s.anchor = anchor;
        parts.sprite = std::move(s);
    } else if (const auto* atlas = std::get_if<SpawnSprite::AnimatedAtlas>(&tmpl.sprite.value)) {
        auto image = assets.try_get_image(atlas->atlas);
        auto layout = assets.try_get_atlas(atlas->atlas);
        auto set = assets.try_get_animation(atlas->atlas);
        // One key must be registered as image, atlas layout and animation set alike; if any of the
        // three is missing the whole sprite is refused, as none can be drawn properly without the
        // others.
        if (!image || !layout || !set) {
            engine::log::error(log_target,
                               "Failed to spawn entity: template '{}' names the unregistered sprite set '{}'", tmpl.id,
                               atlas->atlas);
            return std::nullopt;
        }
        Sprite s = Sprite::from_atlas_image(*image, engine::render::TextureAtlas{*layout, 0});
        s.color = tint;
        s.anchor = anchor;
        parts.sprite = std::move(s);
        parts.animation = animation_state_for(*set, atlas->animation);
    }
    return parts;
}

void insert_sprite(engine::ecs::EntityCommands& entity, SpriteParts parts) {
    if (!parts.sprite) return;
    entity.insert(std::move(*parts.sprite));
    if (parts.animation) {
        entity.insert(engine::anim::Facing{}, std::move(parts.animation->first), std::move(parts.animation->second));
    }
}

} // namespace

engine::render::Anchor sprite_anchor(const SpawnTemplateFile& tmpl) { return {0.0f, -tmpl.anchor}; }

// Clamping is done on the unsigned value before the cast, so a size beyond the signed range cannot
// turn negative. Size 0 gives a 1x1 area, 3 gives 3x3 and 100000 gives 64x64.
GridArea capped_footprint(std::int32_t x, std::int32_t y, const SpawnTemplateFile& tmpl) {
    const auto edge = static_cast<std::int32_t>(std::clamp<std::uint32_t>(tmpl.size, 1, max_footprint));
    return GridArea{x, y, edge, edge};
}

// Adding half a tile moves the point from the tile's corner to its centre: with a tile size of 16,
// tile (2, 0) lands at (40, 8). The tile size is read anew on each call, so transforms made
// earlier do not follow a later change.
engine::ecs::Transform tile_transform(std::int32_t x, std::int32_t y) {
    const float t = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
    return engine::ecs::Transform::from_xyz((static_cast<float>(x) + 0.5f) * t, (static_cast<float>(y) + 0.5f) * t,
                                            200.0f);
}

// Uses the get lookups where resolve_sprite uses try_get, so it suits keys known to be registered
// rather than keys taken from template data.
std::tuple<engine::asset::Handle<engine::asset::Image>, engine::asset::Handle<engine::asset::TextureAtlasLayout>,
           engine::asset::Handle<engine::anim::AnimationSet>>
animated_sprite_bundle(const assets::AssetHandles& assets, std::string_view key) {
    return {assets.get_image(key), assets.get_atlas(key), assets.get_animation(key)};
}

std::pair<engine::anim::AnimationSetHandle, engine::anim::AnimationStatus>
animation_state_for(const engine::asset::Handle<engine::anim::AnimationSet>& set, std::string_view animation) {
    return {engine::anim::AnimationSetHandle{set}, engine::anim::AnimationStatus::named(std::string(animation))};
}

Entity build_template_actor(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                            std::int32_t y, const TemplateActorOptions& options, const SpawnTemplateFile& tmpl) {
    auto sprite = resolve_sprite(assets, tmpl, options.tint.value_or(engine::render::Color::WHITE));
    if (!sprite) return Entity::PLACEHOLDER;
    // An actor always gets an attacking AI: a template that leaves ai_type at None is treated as
    // Melee.
    const auto basic_ai =
        tmpl.ai_type == template_file::BasicAiType::None ? template_file::BasicAiType::Melee : tmpl.ai_type;
    // Both action point components are built from the same constant, so the actor starts with its
    // full allowance.
    auto entity = commands.spawn(
        DespawnOnExit<GameState>{GameState::InGame}, gameplay::vision::VisionRange{actor_vision},
        actors::tags::Creep{}, graphics::y_sort::YSort{}, footprint(x, y, tmpl),
        stats::ActionPoints{actor_action_points}, stats::ActionPointState{actor_action_points},
        stats::GridSpeed{tmpl.move_speed.value_or(default_grid_speed)},
        gameplay::combat_mode::ai::AIType::Aggressive, basic_ai,
        // The sprite stands above the target markers on the creature's tiles and is larger than
        // them: a click on the creature must still reach its marker.
        engine::picking::Pickable{false, true});
    if (options.transform) entity.insert(*options.transform);
    if (options.faction) entity.insert(*options.faction);
    // Combatant and TurnOrder are added as a pair, so an actor that joins a running fight already
    // has a rolled place in the order. Without join_combat neither is present.
    if (options.join_combat) {
        auto source = norrick_dice::fork_random_source();
        entity.insert(gameplay::combat_mode::turn_order::Combatant{},
                      gameplay::combat_mode::turn_order::TurnOrder{norrick_dice::dice_roll_range(source, 1, 20)});
    }
    if (options.summon_lifetime) entity.insert(SummonLifetime{*options.summon_lifetime});
    if (tmpl.coward_mult) entity.insert(CowardMult{*tmpl.coward_mult});
    // A limit of 4294967295 is stored as 2147483647; a bare cast would make it -1.
    if (tmpl.summon_limit) {
        // The file allows any unsigned 32-bit limit; the component holds a signed one.
        entity.insert(SummonLimit{static_cast<std::int32_t>(
            std::min<std::uint32_t>(*tmpl.summon_limit, std::numeric_limits<std::int32_t>::max()))});
    }
    if (options.element_id) entity.insert(interface::components::ElementID{*options.element_id});
    if (tmpl.name) entity.insert(engine::ecs::Name(*tmpl.name));
    if (!tmpl.ability_inventory.empty())
        entity.insert(gameplay::abilities::components::AbilityInventory{tmpl.ability_inventory});
    insert_sprite(entity, std::move(*sprite));
    // An actor whose template omits health or mana has no such component at all, rather than one
    // holding zero, so queries on these stats will not match it.
    if (tmpl.health) entity.insert(stats::HealthStat{stats::StatValue::full(*tmpl.health)});
    if (tmpl.mana) entity.insert(stats::ManaStat{stats::StatValue::full(*tmpl.mana)});
    // The inventory is stored unrolled as a loot table, unlike a container's, which is rolled
    // while the object is built.
    if (tmpl.inventory) entity.insert(items::item_store::LootTable{*tmpl.inventory});
    return entity.id();
}

Entity build_template_object(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                             std::int32_t y, const std::optional<engine::ecs::Transform>& transform,
                             const SpawnTemplateFile& tmpl, const std::optional<std::string>& element_id) {
    auto sprite = resolve_sprite(assets, tmpl, engine::render::Color::WHITE);
    if (!sprite) return Entity::PLACEHOLDER;
    using items::interaction::InteractionKind;
    // A template without an interaction kind becomes a container. spawn_template_instance sends
    // only templates that have one, so this default matters to direct callers.
    const InteractionKind kind = tmpl.interactable.value_or(InteractionKind::OpenContainer);
    auto entity = commands.spawn(
        DespawnOnExit<GameState>{GameState::InGame}, graphics::y_sort::YSort{}, footprint(x, y, tmpl),
        items::interaction::Interactable{kind, kind == InteractionKind::OpenContainer ? "Open" : "Talk",
                                         tmpl.id});
    if (transform) entity.insert(*transform);
    if (tmpl.name) entity.insert(engine::ecs::Name(*tmpl.name));
    if (element_id) entity.insert(interface::components::ElementID{*element_id});
    if (!tmpl.barks.empty()) entity.insert(items::interaction::Barks{tmpl.barks});
    // Only containers get a store and the Pickup tag; an inventory on any other kind is ignored
    // here. A container without an inventory still gets a store, which is empty, so it can be
    // opened like the rest.
    if (kind == InteractionKind::OpenContainer) {
        items::item_store::ItemStore store;
        if (tmpl.inventory) {
            auto source = norrick_dice::fork_random_source();
            auto loot = template_file::roll_loot(*tmpl.inventory, source);
            store.coins = static_cast<std::uint32_t>(loot.coins);
            for (const auto& drop : loot.drops)
                items::item_store::add_item_to_store(store, drop.item, static_cast<std::uint32_t>(drop.count));
        }
        entity.insert(actors::tags::Pickup{}, std::move(store));
    }
    insert_sprite(entity, std::move(*sprite));
    return entity.id();
}

// Damage comes from the hazard argument, not from tmpl.hazard, so the caller must unwrap that
// optional first. The hazard records the single tile (x, y) and gets no GridArea, so the
// template's size plays no part.
Entity build_template_hazard(engine::ecs::Commands& commands, const assets::AssetHandles& assets, std::int32_t x,
                             std::int32_t y, const std::optional<engine::ecs::Transform>& transform,
                             const SpawnTemplateFile& tmpl, const template_file::HazardSpec& hazard, Entity caster,
                             std::uint32_t turns) {
    auto sprite = resolve_sprite(assets, tmpl, engine::render::Color::WHITE);
    if (!sprite) return Entity::PLACEHOLDER;
    auto entity = commands.spawn(DespawnOnExit<GameState>{GameState::InGame}, graphics::y_sort::YSort{},
                                 Hazard{hazard.damage, hazard.damage_type, engine::math::IVec2{x, y}, turns},
                                 HazardCaster{caster});
    if (transform) entity.insert(*transform);
    if (tmpl.name) entity.insert(engine::ecs::Name(*tmpl.name));
    insert_sprite(entity, std::move(*sprite));
    return entity.id();
}

// Refusals caused by data are logged and return the placeholder, so callers must check for it
// before using the entity. An unknown id is an error, while a known id whose asset is not
// available yet is only a warning.
Entity spawn_template_instance(const TemplateSpawn& request, SpawnManager& manager) {
    auto handle = manager.assets->try_get_spawn_template_file(request.template_id);
    if (!handle) {
        engine::log::error(log_target, "Failed to spawn entity: unknown template '{}'", request.template_id);
        return Entity::PLACEHOLDER;
    }
    const SpawnTemplateFile* tmpl = manager.templates->get(*handle);
    if (!tmpl) {
        engine::log::warn(log_target, "Template '{}' is not loaded; nothing spawned", request.template_id);
        return Entity::PLACEHOLDER;
    }
    // The row conversion and the lookup of kept containers both read the level, so a missing one
    // is fatal instead of being refused like bad template data.
    const engine::ldtk::Level* level = manager.map.active_level();
    if (!level) engine::log::fatal("Failed to get active level");
    const std::int32_t x = request.position.x;
    // From here on y is a grid row; the free-space test, the transform and the builders must all
    // use this converted value, not request.position.y.
    const std::int32_t y = grid_row(request.position.y, request.y_bottom_up, *level);
    const auto transform = tile_transform(x, y);
    if (!tmpl->interactable) {
        // A creature never stands in another body: the level (or whoever asks) placed it badly.
        const GridArea area = capped_footprint(x, y, *tmpl);
        if (!manager.is_free(area)) {
            engine::log::warn(log_target,
                              "Template '{}' not spawned at ({}, {}): another body stands on its {}x{} footprint",
                              request.template_id, x, y, area.width, area.height);
            return Entity::PLACEHOLDER;
        }
        // Tint, summon lifetime and join_combat stay at their defaults, so a creature placed this
        // way is untinted, does not expire as a summon and has no turn order yet.
        TemplateActorOptions options;
        options.transform = transform;
        options.element_id = request.element_id;
        options.faction = actors::faction::Faction::Enemy;
        const Entity actor = build_template_actor(manager.commands, manager.assets.get(), x, y, options, *tmpl);
        manager.track(actor, area);
        return actor;
    }
    // The object is built with freshly rolled loot first, and kept contents are inserted
    // afterwards so that they replace it; the order matters. Kept contents are looked up by level
    // identifier and element id, so a container without an element id always shows the fresh roll.
    const Entity object =
        build_template_object(manager.commands, manager.assets.get(), x, y, transform, *tmpl, request.element_id);
    // A container already opened in this game holds what was left in it, not a fresh roll.
    if (manager.progress && request.element_id && object != Entity::PLACEHOLDER)
        if (const auto* kept = (*manager.progress)->container(level->identifier, *request.element_id))
            manager.commands.entity(object).insert(*kept);
    return object;
}

} // namespace duskmere::spawning::templates

namespace duskmere::spawning {

engine::ecs::Entity TemplateSpawn::spawn(SpawnManager& manager) {
    return templates::spawn_template_instance(*this, manager);
}

} // namespace duskmere::spawning
