// Template and player spawning: the components of each kind of template, and how bad data fails.
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/plugin.hpp"
#include "libs/tween/plugin.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/vision/vision_range.hpp"
#include "src/interface/components/element_map.hpp"
#include "engine/render/light.hpp"
#include "libs/tween/components.hpp"
#include "src/graphics/y_sort.hpp"
#include "src/spawning/player.hpp"
#include "src/spawning/templates.hpp"
#include "world_fixture.hpp"

using namespace world_test;
using duskmere::world::definitions::NextLevel;
using engine::ecs::Entity;
using engine::ecs::With;
using norrick_gridcore::components::GridArea;
namespace tags = duskmere::actors::tags;
namespace stats = duskmere::gameplay::entity_stats::combat_stats;
namespace items = duskmere::gameplay::items;
namespace spawning = duskmere::spawning;
using spawning::template_file::SpawnTemplateFile;

namespace {

// Builds the level data for one placed template. The name is wrapped in its own quotes because the
// field takes its value as raw text, so a name that itself holds a quote would break it.
std::string templated(const std::string& iid, int x, int y, const std::string& name) {
    return entity("spawn_template", iid, x, y, "[" + field("name", "\"" + name + "\"") + "]");
}

// A world app with its log capture. Members are built in this order and destroyed in reverse, so
// the directory outlives the app that was made from it, and the sink is already there when the
// constructor body adds plugins and runs frames.
struct Game {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    engine::log::CaptureSink logs;

    // With `grid`, the grid core indexes who stands where, as in the game.
    explicit Game(bool grid = false) {
        if (grid) app.add_plugins(norrick_tween::TweenPlugin{}, norrick_gridcore::GridCorePlugin{});
        register_game_sprites(app);
        register_sprite_set(app, "lands");
        frames(app, 4);  // Preload requests the shipped template files
    }
    // Loads a one-level project and asks for that level, then gives the app three updates to reach
    // InGame. Templates made by a test must be added before this call, since the creatures are
    // placed during it. The assertion leaves only this helper when it fails; the calling test runs
    // on.
    void enter(const std::string& entities, int w = 20, int h = 20) {
        add_project(app, project_with(level("l", w, h, entities)));
        app.insert_resource(NextLevel{"l"});
        for (int i = 0; i < 3; ++i) app.update();
        ASSERT_EQ(state_of(app), GameState::InGame);
    }
    // Finds the entity spawned for a placed element by the id it was given in the level.
    // PLACEHOLDER means that none carries the id, which is how the tests recognise a refused
    // spawn.
    Entity by_element(const std::string& id) {
        for (auto [e, el] : all<duskmere::interface::components::ElementID>(app))
            if (el.id == id) return e;
        return Entity::PLACEHOLDER;
    }
    // Null means that the entity lacks the component; the tests use this to check that a template
    // did not add something.
    template <class C>
    const C* get(Entity e) {
        return app.world().get<C>(e);
    }
    // Registers a template in two steps: the asset goes into the store, then its handle is filed
    // under the id that levels refer to. The lookup key is the argument, not the id inside the
    // template, and a template already filed under that key is replaced.
    void add_template(const std::string& id, SpawnTemplateFile t) {
        auto handle = app.world().resource_mut<engine::asset::Assets<SpawnTemplateFile>>().add(std::move(t));
        app.world().resource_mut<duskmere::assets::AssetHandles>().spawn_template_file.insert_or_assign(id, handle);
    }
};

} // namespace

TEST(TemplateSpawning, ACreatureIsAnEnemyActorOnItsFootprint) {
    Game g;
    // A 20-tile-high level: row 0 is grid row 19, row 19 grid row 0.
    g.enter(templated("ogre", 3, 0, "test_ogre") + "," + templated("wolf", 5, 19, "summoned_dire_wolf") + "," +
            templated("hunter", 7, 10, "test_swamp_orc_hunter"));
    Entity ogre = g.by_element("ogre");
    ASSERT_NE(ogre, Entity::PLACEHOLDER);
    // The area is the corner cell followed by the size: level row 0 of 20 becomes grid row 19, and
    // the ogre covers 2x2 cells from there.
    EXPECT_EQ(*g.get<GridArea>(ogre), (GridArea{3, 19, 2, 2}));
    // Cells are 8 units wide and the position is the centre of the corner cell, not of the whole
    // footprint: 3 * 8 + 4 = 28 and 19 * 8 + 4 = 156.
    EXPECT_EQ(g.get<engine::ecs::Transform>(ogre)->translation, (engine::math::Vec3{28.0f, 156.0f, 200.0f}));
    EXPECT_EQ(*g.get<duskmere::actors::faction::Faction>(ogre), duskmere::actors::faction::Faction::Enemy);
    EXPECT_EQ(*g.get<duskmere::gameplay::combat_mode::ai::AIType>(ogre),
              duskmere::gameplay::combat_mode::ai::AIType::Aggressive);
    EXPECT_EQ(*g.get<spawning::template_file::BasicAiType>(ogre), spawning::template_file::BasicAiType::Melee);
    EXPECT_EQ(g.get<stats::GridSpeed>(ogre)->value, 2);
    EXPECT_EQ(g.get<stats::ActionPoints>(ogre)->value, 3u);
    // The current points start equal to the allowance checked just above, so a new creature can
    // act at once.
    EXPECT_EQ(g.get<stats::ActionPointState>(ogre)->value, 3u);
    EXPECT_EQ(g.get<duskmere::gameplay::vision::VisionRange>(ogre)->value, 8u);
    EXPECT_EQ(g.get<stats::HealthStat>(ogre)->value, stats::StatValue::full(120));
    // What the ogre does not have is left off as a component, rather than added with a zero or
    // empty value. Code that reads mana or loot must therefore cope with its absence.
    EXPECT_EQ(g.get<stats::ManaStat>(ogre), nullptr);
    EXPECT_EQ(g.get<items::item_store::LootTable>(ogre), nullptr);
    EXPECT_EQ(g.get<engine::ecs::Name>(ogre)->value, "Ogre");
    EXPECT_NE(g.get<tags::Creep>(ogre), nullptr);
    EXPECT_NE(g.get<duskmere::graphics::y_sort::YSort>(ogre), nullptr);
    EXPECT_EQ(g.get<engine::render::Sprite>(ogre)->anchor, (engine::render::Anchor{0.0f, -0.25f}));
    EXPECT_EQ(g.get<engine::anim::AnimationStatus>(ogre)->name, "idle");
    // Being placed by a level does not put a creature into a fight. The builder test further down
    // gets this component by setting join_combat.
    EXPECT_EQ(g.get<duskmere::gameplay::combat_mode::turn_order::Combatant>(ogre), nullptr);

    Entity wolf = g.by_element("wolf");
    EXPECT_EQ(*g.get<GridArea>(wolf), (GridArea{5, 0, 1, 1}));
    EXPECT_EQ(g.get<stats::GridSpeed>(wolf)->value, 4);

    Entity hunter = g.by_element("hunter");
    // Stops the test here if the table is missing, because the next line reads through the
    // pointer.
    ASSERT_NE(g.get<items::item_store::LootTable>(hunter), nullptr);
    EXPECT_EQ(g.get<items::item_store::LootTable>(hunter)->inventory.drops.size(), 1u);
    EXPECT_EQ(*g.get<spawning::template_file::BasicAiType>(hunter), spawning::template_file::BasicAiType::Ranged);
    EXPECT_EQ(g.get<duskmere::gameplay::abilities::components::AbilityInventory>(hunter)->abilities,
              std::vector<std::string>{"basic_shot"});
}

// A level never puts a creature in another body's footprint: one whose square (its corner on the
// placed cell, reaching up and right) would cover the player's start or an earlier creature's cell
// is left out with a warning; one beside them stands. Chests lie under bodies. Built again on the
// same level, the creatures stand again: those of the build before are gone, whatever the grid's
// index still lists for a frame.
TEST(TemplateSpawning, ALevelPutsNoCreatureInAnotherBody) {
    // The grid core is switched on so that its index, with entries that may lag behind the world,
    // takes part in the checks below.
    Game g(true);
    // 20 rows: level row r is grid row 19 - r. The player starts on (5, 9).
    g.enter(entity("spawn_point", "s", 5, 10) + "," + templated("over_player", 4, 11, "test_beholder") + "," +
            templated("ogre", 10, 10, "test_ogre") + "," +
            templated("wolf_in_ogre", 11, 9, "summoned_dire_wolf") + "," +
            templated("beholder", 12, 10, "test_beholder") + "," +
            templated("beholder_on_beholder", 14, 8, "test_beholder") + "," +
            templated("chest", 13, 9, "town_chest") + "," +
            templated("wolf_beside", 5, 9, "summoned_dire_wolf"));
    // Run after each of the three builds. It looks everything up by element id each time, because
    // a rebuild replaces the entities and handles kept from before would be stale. A failed ASSERT
    // leaves only this lambda, not the test.
    auto check = [&] {
        // Level row 11 is grid row 8, so this 3x3 body would cover columns 4 to 6 and rows 8 to
        // 10, which includes the player's cell (5, 9).
        EXPECT_EQ(g.by_element("over_player"), Entity::PLACEHOLDER);
        // The ogre on (10, 9) covers columns 10 to 11 and rows 9 to 10, and the wolf's cell is
        // (11, 10).
        EXPECT_EQ(g.by_element("wolf_in_ogre"), Entity::PLACEHOLDER);
        // The first beholder covers columns 12 to 14 and rows 9 to 11. The second has its corner
        // on (14, 11), so the two would share just that one cell.
        EXPECT_EQ(g.by_element("beholder_on_beholder"), Entity::PLACEHOLDER);
        ASSERT_NE(g.by_element("ogre"), Entity::PLACEHOLDER);
        ASSERT_NE(g.by_element("beholder"), Entity::PLACEHOLDER);
        // The chest is on (13, 10), inside the first beholder's footprint, and is still expected
        // to stand: containers neither block bodies nor are blocked by them.
        ASSERT_NE(g.by_element("chest"), Entity::PLACEHOLDER);
        // Its cell (5, 10) is directly above the player and also lies in the square that
        // over_player was refused. A creature that is left out must therefore not keep its cells
        // reserved.
        ASSERT_NE(g.by_element("wolf_beside"), Entity::PLACEHOLDER);
        EXPECT_EQ(*g.get<GridArea>(g.by_element("beholder")), (GridArea{12, 9, 3, 3}));
        EXPECT_EQ(*g.get<GridArea>(g.by_element("wolf_beside")), (GridArea{5, 10, 1, 1}));
        // The ogre, one beholder and one wolf. Creatures left over from an earlier build would
        // push this above three.
        EXPECT_EQ(count<With<tags::Creep>>(g.app), 3u);
        // No two bodies share a cell.
        auto areas = all<GridArea, engine::ecs::Without<items::interaction::Interactable>>(g.app);
        // Compares each pair once. Interactables were filtered out of the list because the chest
        // does share a cell with the beholder; the player is in it, as it has an area too.
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j)
                EXPECT_FALSE(duskmere::gameplay::movement::bodies::overlap(areas[i].second, areas[j].second))
                    << i << " and " << j;
    };
    check();
    // The warning gives grid coordinates, not those of the level: placed on row 11, reported as 19
    // - 11 = 8.
    EXPECT_TRUE(g.logs.contains(
        engine::log::Level::Warn,
        "Template 'test_beholder' not spawned at (4, 8): another body stands on its 3x3 footprint"));
    EXPECT_TRUE(
        g.logs.contains(engine::log::Level::Warn, "Template 'summoned_dire_wolf' not spawned at (11, 10)"));
    EXPECT_TRUE(
        g.logs.contains(engine::log::Level::Warn, "Template 'test_beholder' not spawned at (14, 11)"));
    // Rebuilt in place, then built anew on the re-entry of InGame in the next frame: the re-entry
    // clears the old bodies and spawns the new ones in one go, before the index forgets the old.
    g.app.world().resource_mut<engine::ldtk::ActiveLevel>().dirty = true;
    g.app.update();
    // The flag is up for a single update, so the second frame shows the re-entry and not another
    // requested rebuild.
    g.app.world().resource_mut<engine::ldtk::ActiveLevel>().dirty = false;
    g.app.update();
    ASSERT_EQ(state_of(g.app), GameState::InGame);
    check();
    // Left and entered again.
    g.app.insert_resource(NextLevel{"l"});
    // The project is still loaded, so asking for the level again is enough; three updates are
    // allowed, as in the first entry.
    for (int i = 0; i < 3; ++i) g.app.update();
    ASSERT_EQ(state_of(g.app), GameState::InGame);
    check();
}

TEST(TemplateSpawning, CharactersAndContainersAreInteractableObjects) {
    Game g;
    g.enter(templated("aldric", 2, 2, "aldric") + "," + templated("chest", 4, 4, "town_chest"));
    Entity aldric = g.by_element("aldric");
    ASSERT_NE(aldric, Entity::PLACEHOLDER);
    const auto* talk = g.get<items::interaction::Interactable>(aldric);
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->kind, items::interaction::InteractionKind::Talk);
    EXPECT_EQ(talk->verb, "Talk");
    EXPECT_EQ(talk->label, "aldric");
    EXPECT_EQ(g.get<items::interaction::Barks>(aldric)->lines,
              std::vector<std::string>{"Fine day for alchemy, traveller."});
    // A character to talk to is no combatant: no health, no Creep tag, and no Pickup tag either,
    // which the chest below does have.
    EXPECT_EQ(g.get<stats::HealthStat>(aldric), nullptr);
    EXPECT_EQ(g.get<tags::Creep>(aldric), nullptr);
    EXPECT_EQ(g.get<tags::Pickup>(aldric), nullptr);
    EXPECT_EQ(*g.get<GridArea>(aldric), (GridArea{2, 17, 1, 1}));

    Entity chest = g.by_element("chest");
    ASSERT_NE(chest, Entity::PLACEHOLDER);
    EXPECT_EQ(g.get<items::interaction::Interactable>(chest)->verb, "Open");
    EXPECT_NE(g.get<tags::Pickup>(chest), nullptr);
    const auto* store = g.get<items::item_store::ItemStore>(chest);
    ASSERT_NE(store, nullptr);
    // Guards the index on the next line, which is undefined on an empty list.
    ASSERT_FALSE(store->stacks.empty());
    EXPECT_EQ(store->stacks[0], (items::item_store::ItemStack{"orc_tooth", 3}));
    EXPECT_EQ(store->coins, 0u);
    EXPECT_EQ(g.get<engine::render::Sprite>(chest)->anchor, (engine::render::Anchor{0.0f, -0.25f}));
}

TEST(TemplateSpawning, AContainerWithoutInventoryStillOpensEmptyAndSizesKeepToOneTo64) {
    Game g;
    SpawnTemplateFile box;
    box.id = "box";
    // Below the smallest allowed size; the box is expected to end up covering one cell.
    box.size = 0;
    box.interactable = items::interaction::InteractionKind::OpenContainer;
    g.add_template("box", box);
    // Copied from the box, so it is a container without an inventory as well and differs only in
    // id and size.
    SpawnTemplateFile vault = box;
    vault.id = "vault";
    vault.size = 100000;
    g.add_template("vault", vault);
    g.enter(templated("b", 1, 1, "box") + "," + templated("v", 5, 5, "vault"));
    Entity b = g.by_element("b");
    ASSERT_NE(b, Entity::PLACEHOLDER);
    EXPECT_EQ(*g.get<GridArea>(b), (GridArea{1, 18, 1, 1}));
    EXPECT_NE(g.get<tags::Pickup>(b), nullptr);
    // The store must exist even though the template names no inventory; it is only the list of
    // stacks that is empty.
    EXPECT_TRUE(g.get<items::item_store::ItemStore>(b)->stacks.empty());
    EXPECT_EQ(g.get<engine::render::Sprite>(b), nullptr);  // no sprite, nothing drawn
    Entity v = g.by_element("v");
    ASSERT_NE(v, Entity::PLACEHOLDER);
    // 100000 is cut to 64. The footprint then reaches far beyond the 20x20 level, which does not
    // stop the container from being spawned.
    EXPECT_EQ(*g.get<GridArea>(v), (GridArea{5, 14, 64, 64}));
    // The warning quotes the size as written in the data, not the one used, so that the template's
    // author can find it.
    EXPECT_TRUE(g.logs.contains(engine::log::Level::Warn, "Template 'vault' has size 100000"));
}

namespace {
// These carry the built entities out of the system, whose result is not handed back to the test.
Entity built_hazard = Entity::PLACEHOLDER;
Entity built_summon = Entity::PLACEHOLDER;
// Calls the builders directly instead of going through a level or a spawn request, so it can pass
// options that a placed template has no field for in these tests.
void build_hazard_and_summon(engine::ecs::Commands commands, engine::ecs::Res<duskmere::assets::AssetHandles> assets,
                             engine::ecs::Res<engine::asset::Assets<SpawnTemplateFile>> templates) {
    const auto* flame = templates->get(assets->spawn_template_file.at("summoned_flame"));
    built_hazard = spawning::templates::build_template_hazard(commands, *assets, 4, 5, std::nullopt, *flame,
                                                              *flame->hazard, Entity::PLACEHOLDER, 3);
    // A copy, so that the changes below do not alter the loaded template.
    SpawnTemplateFile summoner = *templates->get(assets->spawn_template_file.at("orc_shaman"));
    // Fits an unsigned 32-bit number but is above the signed maximum of 2147483647, to exercise
    // the conversion in the builder.
    summoner.summon_limit = 4000000000u;
    summoner.coward_mult = 0.5f;
    spawning::templates::TemplateActorOptions options;
    options.join_combat = true;
    options.summon_lifetime = 2;
    options.tint = engine::render::Color::srgb(0.55f, 0.7f, 1.0f);
    built_summon = spawning::templates::build_template_actor(commands, *assets, 1, 1, options, summoner);
}
} // namespace

TEST(TemplateSpawning, HazardsAndSummonsFromTheBuilders) {
    Game g;
    ASSERT_TRUE(engine::ecs::run_system_cached(g.app.world(), &build_hazard_and_summon));
    const auto* hazard = g.get<spawning::templates::Hazard>(built_hazard);
    ASSERT_NE(hazard, nullptr);
    EXPECT_EQ(hazard->damage_type, duskmere::gameplay::abilities::actions::DamageType::Fire);
    EXPECT_EQ(hazard->tile, (engine::math::IVec2{4, 5}));
    EXPECT_EQ(hazard->remaining, 3u);
    // A hazard keeps its cell in its own component and has no area, so it does not count as a body
    // in queries over GridArea.
    EXPECT_EQ(g.get<GridArea>(built_hazard), nullptr);
    EXPECT_EQ(g.get<engine::ecs::Name>(built_hazard)->value, "Flame");

    const auto* order = g.get<duskmere::gameplay::combat_mode::turn_order::TurnOrder>(built_summon);
    ASSERT_NE(order, nullptr);
    // Only the range is fixed: any initiative from 1 to 20 passes.
    EXPECT_GE(order->initiative, 1);
    EXPECT_LE(order->initiative, 20);
    EXPECT_NE(g.get<duskmere::gameplay::combat_mode::turn_order::Combatant>(built_summon), nullptr);
    // The limit stops at the signed maximum. A plain conversion would wrap 4000000000 to
    // -294967296, a negative limit.
    EXPECT_EQ(g.get<spawning::templates::SummonLimit>(built_summon)->value, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(g.get<spawning::templates::SummonLifetime>(built_summon)->turns, 2u);
    EXPECT_FLOAT_EQ(g.get<spawning::templates::CowardMult>(built_summon)->value, 0.5f);
    EXPECT_EQ(g.get<engine::render::Sprite>(built_summon)->color, engine::render::Color::srgb(0.55f, 0.7f, 1.0f));
    // With these options the builder sets no side, whereas the ogre placed by a level above is an
    // Enemy.
    EXPECT_EQ(g.get<duskmere::actors::faction::Faction>(built_summon), nullptr);
}

TEST(TemplateSpawning, BadKeysFromDataSpawnNothingAndSaySo) {
    Game g;
    SpawnTemplateFile ghost;
    ghost.id = "ghost";
    // The template itself is found; what fails is the lookup of its sprite sheet, a key registered
    // nowhere in this test.
    ghost.sprite.value = spawning::template_file::SpawnSprite::AnimatedAtlas{"ghost_sheet", "idle"};
    g.add_template("ghost", ghost);
    SpawnTemplateFile urn;
    urn.id = "urn";
    urn.sprite.value = spawning::template_file::SpawnSprite::Image{"urn_picture"};
    urn.interactable = items::interaction::InteractionKind::OpenContainer;
    g.add_template("urn", urn);
    // A reserved handle has no asset behind it, so the name resolves but the template cannot be
    // read, as when a file has not finished loading. This case is expected as a warning, while the
    // bad keys are errors.
    auto unloaded = g.app.world().resource_mut<engine::asset::Assets<SpawnTemplateFile>>().reserve_handle();
    g.app.world().resource_mut<duskmere::assets::AssetHandles>().spawn_template_file.insert_or_assign("later", unloaded);

    g.enter(templated("a", 1, 1, "nope") + "," + templated("b", 2, 2, "ghost") + "," + templated("c", 3, 3, "urn") +
            "," + templated("d", 4, 4, "later") + "," + templated("e", 5, 5, "test_beholder"));
    EXPECT_TRUE(g.logs.contains(engine::log::Level::Error, "Failed to spawn entity: unknown template 'nope'"));
    EXPECT_TRUE(g.logs.contains(engine::log::Level::Error, "ghost_sheet"));
    EXPECT_TRUE(g.logs.contains(engine::log::Level::Error, "urn_picture"));
    EXPECT_TRUE(g.logs.contains(engine::log::Level::Warn, "later"));
    // Nothing half-built may remain: a template that fails on its sprite must not leave an entity
    // carrying the element id.
    for (const char* id : {"a", "b", "c", "d"}) EXPECT_EQ(g.by_element(id), Entity::PLACEHOLDER) << id;
    // The rest of the level spawns.
    EXPECT_NE(g.by_element("e"), Entity::PLACEHOLDER);
    // The placed entities include no spawn point, and the bad templates do not disturb the player:
    // there is still exactly one.
    EXPECT_EQ(count<With<tags::Player>>(g.app), 1u);
}

namespace {
void queue_after_losing_the_assets(engine::ecs::Commands commands) {
    // Commands are applied in the order they were queued, so the handles are already gone when the
    // two requests after this line run.
    commands.remove_resource<duskmere::assets::AssetHandles>();
    spawning::queue_spawn(commands, std::make_unique<spawning::TemplateSpawn>("test_beholder", std::nullopt, true,
                                                                              engine::math::IVec2{1, 1}));
    spawning::queue_spawn(commands, std::make_unique<spawning::PlayerSpawn>(true, engine::math::IVec2{2, 2}));
}
} // namespace

TEST(SpawnRequests, AMissingResourceFailsEachRequestWithOneLine) {
    Game g;
    // Drops what start-up logged, so that the count below covers this run only.
    g.logs.clear();
    ASSERT_TRUE(engine::ecs::run_system_cached(g.app.world(), &queue_after_losing_the_assets));
    // Counts only errors that have the common prefix and also name the missing resource; a vague
    // message would not pass.
    const auto failures = std::count_if(g.logs.records().begin(), g.logs.records().end(), [](const auto& r) {
        return r.level == engine::log::Level::Error && r.message.starts_with("Failed to spawn entity: ") &&
               r.message.find("assets") != std::string::npos;
    });
    // One line for the template and one for the player. The first failure must not swallow the
    // second request.
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(count<With<tags::Creep>>(g.app), 0u);
    EXPECT_EQ(count<With<tags::Player>>(g.app), 0u);
}

TEST(PlayerSpawning, ThePlayerStartsFreshOnEveryLevel) {
    Game g;
    // 30 tiles high: level row 0 is grid row 29.
    g.enter(entity("spawn_point", "s", 4, 0), 10, 30);
    auto players = all<GridArea, With<tags::Player>>(g.app);
    ASSERT_EQ(players.size(), 1u);
    Entity p = players[0].first;
    EXPECT_EQ(players[0].second, (GridArea{4, 29, 1, 1}));
    // The same 8-unit cells as for creatures: 4 * 8 + 4 = 36 and 29 * 8 + 4 = 236.
    EXPECT_EQ(g.get<engine::ecs::Transform>(p)->translation, (engine::math::Vec3{36.0f, 236.0f, 200.0f}));
    EXPECT_EQ(g.get<engine::render::Sprite>(p)->anchor, (engine::render::Anchor{0.0f, -0.0625f}));
    EXPECT_EQ(g.get<stats::HealthStat>(p)->value, stats::StatValue::full(350));
    EXPECT_EQ(g.get<stats::ManaStat>(p)->value, stats::StatValue::full(150));
    EXPECT_EQ(g.get<stats::CombatStats>(p)->accuracy, 90);
    EXPECT_EQ(*g.get<duskmere::actors::faction::Faction>(p), duskmere::actors::faction::Faction::Ally);
    EXPECT_FLOAT_EQ(g.get<items::item_store::CarryCapacity>(p)->value, 250.0f);
    EXPECT_EQ(g.get<duskmere::gameplay::abilities::components::AbilityInventory>(p)->abilities,
              spawning::player::starting_abilities());
    EXPECT_EQ(g.get<duskmere::gameplay::vision::VisionRange>(p)->value, 10u);
    // The light child and its radius tween.
    const auto* children = g.get<engine::ecs::Children>(p);
    ASSERT_NE(children, nullptr);
    // The light must be the only child, since the lines below take it by its index.
    ASSERT_EQ(children->size(), 1u);
    const auto* light = g.get<engine::render::PointLight2d>((*children)[0]);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->radius, 52.0f);
    EXPECT_FLOAT_EQ(light->core.radius, 26.0f);
    EXPECT_NE(g.get<norrick_tween::components::Tweens>((*children)[0]), nullptr);

    // Coins picked up on one level do not travel to the next.
    g.app.world().get_mut<items::item_store::ItemStore>(p)->coins = 50;
    // Forces a rebuild of the same level, which stands in for moving to the next one. The first
    // update handles the flag and the second completes the re-entry.
    g.app.world().resource_mut<engine::ldtk::ActiveLevel>().dirty = true;
    g.app.update();
    g.app.update();
    // Queried afresh because the rebuild replaces the player, so the entity held above no longer
    // serves. A count of one also shows that the old player was removed.
    auto again = all<items::item_store::ItemStore, With<tags::Player>>(g.app);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second.coins, 0u);
}

namespace {
int freed = 0;
int built = 0;
// A request that counts its own spawning and destruction, to show who frees it: queue_spawn takes
// over the pointer, and the box must be destroyed whether or not spawn was called.
struct Counted final : spawning::Spawnable {
    ~Counted() override { ++freed; }
    Entity spawn(spawning::SpawnManager& manager) override {
        ++built;
        return manager.commands.spawn(engine::ecs::Name("counted")).id();
    }
};
void queue_counted(engine::ecs::Commands commands) {
    spawning::queue_spawn(commands, std::make_unique<Counted>());
    spawning::queue_spawn(commands, std::make_unique<Counted>());
}
// The removal is queued first, so the request meets a world without handles and fails before its
// spawn is reached.
void queue_counted_without_assets(engine::ecs::Commands commands) {
    commands.remove_resource<duskmere::assets::AssetHandles>();
    spawning::queue_spawn(commands, std::make_unique<Counted>());
}
} // namespace

TEST(SpawnRequests, RequestsRunInOrderAndTheirBoxesAreFreedEitherWay) {
    Game g;
    // The counters are globals and keep their values if the test is repeated in one process.
    freed = built = 0;
    ASSERT_TRUE(engine::ecs::run_system_cached(g.app.world(), &queue_counted));
    EXPECT_EQ(built, 2);
    // Both boxes are already gone when the run returns, so the queued commands were applied within
    // it and nothing holds on to a finished request.
    EXPECT_EQ(freed, 2);
    // No level was entered, so the only named entities are the two made here.
    EXPECT_EQ(all<engine::ecs::Name>(g.app).size(), 2u);
    ASSERT_TRUE(engine::ecs::run_system_cached(g.app.world(), &queue_counted_without_assets));
    // Still 2, as the third request never got to spawn, yet the freed count rises to 3: failure
    // releases the box too.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(freed, 3);
}
