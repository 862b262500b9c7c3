// The shipped ability files, loaded the way the game loads them: through the Preload registration,
// the real loader and the load handler into `AssetHandles`.
#include "duskmere_embedded_assets.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/log/log.hpp"
#include "execution_fixture.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/app.hpp"
#include "src/assets/plugin_group.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"
#include "src/spawning/player.hpp"
#include "src/spawning/template_file.hpp"
#include "src/system/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace duskmere::gameplay::abilities;
using namespace duskmere::gameplay::abilities::ability_def;
using duskmere::assets::setup::AssetHandles;
namespace fs = std::filesystem;

namespace data_lint_test {

// Built from the source directory given at compile time, so the checks read the files in the
// source tree and do not depend on where the test is started.
const fs::path ASSETS = fs::path(DUSKMERE_SOURCE_DIR) / "assets";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so a wrong path shows up later, as a failure to parse.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The loader hides why a file failed; say it per definition.
std::string explain(const fs::path& path) {
    std::string text = slurp(path);
    auto doc = engine::json::parse(text);
    if (!doc)
        return doc.error().to_string();
    std::string out;
    // Each definition is read on its own, so one bad entry does not hide the result of those after
    // it. An entry without an id is listed as "?".
    auto one = [&](const engine::json::Value& v) {
        auto def = engine::json::read<AbilityDef>(v);
        const auto* id = v.find("id");
        std::string name = id ? std::string(id->as_string()) : "?";
        out += "\n  " + name + ": " + (def ? "ok" : def.error().to_string());
    };
    // An ability file may hold a list of definitions or a single one at its root, and both are
    // handled here.
    if (doc->root().is_array())
        for (const auto& v : doc->root().items())
            one(v);
    else
        one(doc->root());
    return out;
}

// A headless app that has loaded the shipped abilities by the time its constructor returns. The
// log sink is declared before the app, so it is in place while the app starts and is destroyed
// after it.
struct Loaded {
    // The art of the other maps is not needed here; keep their failures out of the output.
    engine::log::CaptureSink quiet;
    engine::app::App app;
    Loaded() {
        app.add_plugins(engine::app::HeadlessPlugins{},
                        engine::asset::EmbeddedAssetPlugin{&register_embedded_assets_registry},
                        engine::asset::AssetPlugin{ASSETS.string(), 2}, duskmere::system::state::plugin,
                        duskmere::assets::AssetsPluginGroup{}, AbilityDefPlugin{});
        // Each round waits for pending files and then runs a frame, since the update is what moves
        // finished loads into the registry. The loop ends early at 21 abilities and gives up after
        // 30 rounds, so a broken file leads to a failed count in a test and not to an endless
        // wait.
        for (int i = 0; i < 30 && handles().abilities.size() < 21; ++i) {
            app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(
                std::chrono::seconds(20));
            app.update();
        }
        // A few more frames: every load event has been handled by then.
        for (int i = 0; i < 3; ++i)
            app.update();
    }
    const AssetHandles& handles() { return app.world().resource<AssetHandles>(); }
    // Gives null both when the id is not registered and when its handle has no loaded definition
    // behind it. The pointer leads into the asset store of the app, so it must not outlive this
    // object.
    const AbilityDef* def(const std::string& id) {
        auto it = handles().abilities.find(id);
        return it == handles().abilities.end()
                   ? nullptr
                   : app.world().resource<engine::asset::Assets<AbilityDef>>().get(it->second);
    }
};

// Visits an action before the ones nested in it: a projectile first, then what it does on a hit,
// then what it does on expiry. Without this descent the checks would miss damage or statuses that
// a projectile delivers.
void walk(const std::vector<actions::AbilityAction>& list,
          const std::function<void(const actions::AbilityAction&)>& f) {
    for (const auto& action : list) {
        f(action);
        if (const auto* p = action.get_if<actions::SpawnProjectileAction>()) {
            walk(p->on_hit, f);
            walk(p->on_expire, f);
        }
    }
}

// Gathers the places where a definition keeps actions: the begin and complete phases, the optional
// sustain and interrupt phases, and the per-turn effect of a channeled ability. A new phase has to
// be added here too, or the checks built on this walk pass over its actions.
void walk_def(const AbilityDef& def, const std::function<void(const actions::AbilityAction&)>& f) {
    walk(def.begin_phase, f);
    walk(def.complete_phase, f);
    if (def.sustain_phase)
        walk(*def.sustain_phase, f);
    if (def.interrupt_phase)
        walk(*def.interrupt_phase, f);
    if (const auto* c = std::get_if<execution::ChanneledAbilityDef>(&def.execution.value);
        c && c->per_turn_effect)
        walk(*c->per_turn_effect, f);
}

TEST(AbilityDataLint, ShippedFilesLoadIntoTheRegistry) {
    // Comparing two sets finds differences both ways: a file on disk that was not registered, and
    // a registered path without a file. The directory name is put in front so that both sides have
    // the same form.
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(ASSETS / "abilities"))
        if (entry.path().string().ends_with(".ability.json"))
            shipped.insert("abilities/" + entry.path().filename().string());
    std::set<std::string> registered;
    for (const auto& file : ABILITY_FILES)
        registered.insert(std::string(file.path));
    EXPECT_EQ(shipped, registered) << "every shipped ability file is registered, and only those";

    Loaded loaded;
    const auto& server = loaded.app.world().resource<engine::asset::AssetServer>();
    const auto& indexes = loaded.app.world().resource<engine::asset::Assets<AbilityDefIndex>>();
    std::map<std::string, std::string> owner;
    for (const auto& file : ABILITY_FILES) {
        // Files are compared by path above but looked up by key here. A key without a handle makes
        // at() throw, which fails the test.
        auto handle = loaded.handles().ability_files.at(std::string(file.key));
        auto state = server.get_load_state(handle);
        // The index is dereferenced just below, so a file that did not load has to end the test
        // here. The explanation is put together only when the check fails, so the second read of
        // the file costs nothing otherwise.
        ASSERT_TRUE(state.is_loaded())
            << file.path << ": " << state.to_string() << explain(ASSETS / file.path);
        for (const auto& [id, _] : indexes.get(handle)->defs) {
            // emplace leaves an existing entry alone, so on a repeated id the iterator still names
            // the file that defined it first, and the message can give both files.
            auto [it, fresh] = owner.emplace(id, std::string(file.key));
            EXPECT_TRUE(fresh) << id << " is defined in " << it->second << " and " << file.key;
        }
    }
    // These totals follow the shipped data. Adding an ability or a file means raising them here,
    // in the other tests that expect 21, and in the loading loops that stop at 21.
    EXPECT_EQ(loaded.handles().ability_files.size(), 5u);
    EXPECT_EQ(loaded.handles().abilities.size(), 21u);
    EXPECT_EQ(owner.size(), 21u);
    // A sample by name, because the totals alone would still hold if one ability were swapped for
    // another.
    for (const char* id :
         {"basic_attack", "charged_strike", "delayed_blast", "summon_beholder", "venom_bolt",
          "hex_of_binding", "silencing_veil", "thunderclap", "renewing_light", "use_minor_healing_potion"})
        EXPECT_NE(loaded.def(id), nullptr) << id;
}

// Goes through the actions of the shipped abilities and rejects those that load well but that
// these checks do not allow: certain kinds, large dice counts, two movement modes, unknown
// statuses and two kinds of refund.
TEST(AbilityDataLint, ShippedActionsStayWithinWhatTheGameRuns) {
    // Status ids the shipped status file defines, once it ships.
    std::set<std::string> statuses;
    const fs::path status_file = ASSETS / "statuses" / "core.status.json";
    // Without the file the set stays empty and the status check below is skipped. Once the file
    // exists, a file that does not parse ends the test here.
    if (fs::exists(status_file)) {
        auto doc = engine::json::parse(slurp(status_file));
        ASSERT_TRUE(doc);
        auto collect = [&](const engine::json::Value& v) {
            if (const auto* id = v.find("id"))
                statuses.insert(std::string(id->as_string()));
        };
        if (doc->root().is_array())
            for (const auto& v : doc->root().items())
                collect(v);
        else
            collect(doc->root());
    }
    // Positions of alternatives within AbilityAction. Inserting or reordering alternatives changes
    // what these numbers forbid, so this set and its twin in the AI test have to follow.
    const std::set<std::size_t> log_only = {4, 5, 6, 7, 9, 10, 11, 13, 14};
    Loaded loaded;
    ASSERT_EQ(loaded.handles().abilities.size(), 21u);
    for (const auto& [id, _] : loaded.handles().abilities) {
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr) << id;
        // Only the two rolled forms have a number of dice. A fixed amount leaves the count at 0
        // and passes, while 2d6+2 gives a count of 2.
        auto check_dice = [&](const norrick_dice::Dice& dice) {
            std::uint32_t count = 0;
            if (const auto* r = std::get_if<norrick_dice::Dice::Random>(&dice.kind))
                count = r->amount;
            if (const auto* b = std::get_if<norrick_dice::Dice::Bonus>(&dice.kind))
                count = b->amount;
            EXPECT_LE(count, 100u) << id;
        };
        // The walk also reaches actions inside projectiles, so an action that is not allowed
        // cannot hide in an on_hit list. The failure text prints the action itself, since an id
        // alone would not say which one is meant.
        walk_def(*def, [&](const actions::AbilityAction& action) {
            EXPECT_FALSE(log_only.contains(action.index()))
                << id << ": " << engine::reflect::debug_text(action);
            if (const auto* d = action.get_if<actions::DamageAction>())
                check_dice(d->amount);
            if (const auto* h = action.get_if<actions::HealAction>())
                check_dice(h->amount);
            if (const auto* m = action.get_if<actions::MoveCasterAction>()) {
                EXPECT_TRUE(m->mode != actions::CasterMoveMode::TowardTarget &&
                            m->mode != actions::CasterMoveMode::DashPattern)
                    << id;
            }
            // The status set is tested for content first. With no status file present, each
            // applied status would otherwise be reported as unknown.
            if (const auto* s = action.get_if<actions::ApplyStatusAction>(); s && !statuses.empty()) {
                EXPECT_TRUE(statuses.contains(s->status)) << id << " applies unknown status " << s->status;
            }
        });
        // Only charged and delayed abilities have rules for checking again. The execution value
        // holds one alternative at a time, so at most one branch sets the pointer, and for other
        // kinds of execution it stays null.
        const execution::RevalidationRules* rules = nullptr;
        if (const auto* c = std::get_if<execution::ChargedAbilityDef>(&def->execution.value))
            rules = &c->revalidation;
        if (const auto* d = std::get_if<execution::DelayedAbilityDef>(&def->execution.value))
            rules = &d->revalidation;
        if (rules) {
            EXPECT_TRUE(rules->on_failure != execution::FailureHandling::RefundPartialCost &&
                        rules->on_failure != execution::FailureHandling::RefundFullCost)
                << id;
        }
    }
}

// The grid draws each ability's icon; a key nothing registers falls back to the bar's picture, and
// an atlas index past the sheet's end would cut outside it. Each ability has a picture of its own.
TEST(AbilityDataLint, IconsNameRegisteredSheetCellsOneAbilityEach) {
    using duskmere::gameplay::items::Renderable;
    Loaded loaded;
    ASSERT_EQ(loaded.handles().abilities.size(), 21u);
    const auto& layouts =
        loaded.app.world().resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
    // Loading the abilities does not guarantee that the sheet layouts have arrived too, so this
    // keeps running frames until the wanted one is there or 30 rounds have passed. Null means an
    // unknown key or a layout that did not arrive.
    auto layout_of = [&](const std::string& key) -> const engine::asset::TextureAtlasLayout* {
        const auto handle = loaded.handles().try_get_atlas(key);
        if (!handle)
            return nullptr;
        for (int i = 0; i < 30 && !layouts.get(*handle); ++i) {
            loaded.app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(
                std::chrono::seconds(20));
            loaded.app.update();
        }
        return layouts.get(*handle);
    };
    // Maps a picture to the ability that uses it. The key is the image and the cell, so two
    // abilities may share a sheet as long as their cells differ.
    std::map<std::pair<std::string, std::uint32_t>, std::string> cells;
    for (const auto& [id, _] : loaded.handles().abilities) {
        SCOPED_TRACE(id);
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr);
        if (const auto* image = std::get_if<Renderable::Image>(&def->icon.value)) {
            EXPECT_TRUE(loaded.handles().images.contains(image->key)) << "image " << image->key;
            // A whole image has no cell and is entered under 0. Two abilities showing the same
            // image therefore collide here.
            auto [it, fresh] = cells.emplace(std::pair{image->key, 0u}, id);
            EXPECT_TRUE(fresh) << "shares its picture with " << it->second;
        } else if (const auto* cell = std::get_if<Renderable::ImageAtlas>(&def->icon.value)) {
            EXPECT_TRUE(loaded.handles().images.contains(cell->image)) << "image " << cell->image;
            const auto* layout = layout_of(cell->atlas);
            ASSERT_NE(layout, nullptr) << "atlas " << cell->atlas;
            // The comparison is strict because cells count from 0: on a sheet of 10 cells the last
            // valid index is 9.
            EXPECT_LT(cell->index, layout->len()) << "atlas " << cell->atlas;
            auto [it, fresh] = cells.emplace(std::pair{cell->image, cell->index}, id);
            EXPECT_TRUE(fresh) << "shares its picture with " << it->second;
        } else {
            // An icon that is neither an image nor an atlas cell is a failure of its own, since it
            // would otherwise pass without a word.
            ADD_FAILURE() << "has no icon";
        }
    }
}

using TargetsFn =
    std::function<void(const targeting_managers::TargetingManager&, const targeting_managers::GridTracker&)>;
// The targeting manager is handed to systems as a parameter, so a test gets at it by running this
// small system with a callback. The input is a pointer to the callback, hence the double
// dereference. The callback writes its results into local variables of the test, which works
// because the system has finished when the run call returns.
void with_targeting(engine::ecs::In<TargetsFn*> fn, targeting_managers::TargetingManager targeting,
                    engine::ecs::Res<targeting_managers::GridTracker> tracker) {
    (**fn)(targeting, *tracker);
}

// What a player expects of an area spell: it can be centred on a creature, not only beside one.
TEST(AbilityDataLint, AreaSpellsCanBeCentredOnACreature) {
    using duskmere::actors::faction::Faction;
    using norrick_gridcore::components::GridArea;
    Loaded loaded;
    auto& world = loaded.app.world();
    // The tests put a tracker of their own in the world and fill it by hand, so the grid holds
    // exactly the creatures they place.
    loaded.app.insert_resource(targeting_managers::GridTracker{});
    // The area goes into both the entity and the tracker. The two have to agree, because the
    // tracker is told about the creature by this call and not by a system.
    auto put = [&](GridArea area, Faction side) {
        auto e = world.spawn(area, side);
        world.resource_mut<targeting_managers::GridTracker>().track_area(e, area);
        return e;
    };
    // The creatures stand side by side at (0, 0) and (1, 0) on opposing sides, so the tile under
    // test is occupied and next to the caster.
    const auto caster = put(GridArea{0, 0, 1, 1}, Faction::Enemy);
    put(GridArea{1, 0, 1, 1}, Faction::Ally);
    for (const char* id : {"fireball", "frost_burst"}) {
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr) << id;
        targeting_managers::TargetTiles tiles;
        TargetsFn fn = [&](const auto& targeting, const auto& tracker) {
            tiles = targeting_managers::collect_valid_target_tiles(targeting, tracker, caster, {0, 0},
                                                                   def->targeting);
        };
        // The result is checked because the callback fills the tile list only if the system really
        // runs; otherwise the searches below would look through an empty list.
        ASSERT_TRUE(engine::ecs::run_system_cached_with(world, &with_targeting, &fn).has_value());
        EXPECT_NE(std::ranges::find(tiles.valid, engine::math::IVec2{1, 0}), tiles.valid.end())
            << id << ": the tile of the creature next to the caster";
        // The counterpart of the check above: allowing occupied tiles must not come at the price
        // of refusing empty ones.
        EXPECT_NE(std::ranges::find(tiles.valid, engine::math::IVec2{0, 1}), tiles.valid.end())
            << id << ": an empty tile in range";
    }
}

// A melee blow lands beside its caster, never on it: from whichever neighbouring tile a melee ability
// (fixed range 1) is aimed at, the area it covers leaves out the caster's own tile. Spells aimed at
// range keep their friendly fire.
TEST(AbilityDataLint, NoMeleeAbilityCoversItsCaster) {
    using norrick_gridcore::components::GridArea;
    Loaded loaded;
    auto& world = loaded.app.world();
    loaded.app.insert_resource(targeting_managers::GridTracker{});
    const engine::math::IVec2 caster{0, 0};
    // Only the caster is on the grid. The covered tiles then follow from the shape and the aim,
    // with no other creature in play.
    world.resource_mut<targeting_managers::GridTracker>().track_area(world.spawn(GridArea{0, 0, 1, 1}),
                                                                     GridArea{0, 0, 1, 1});
    std::set<std::string> melee;
    for (const auto& [id, _] : loaded.handles().abilities) {
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr) << id;
        // Melee is told by the range alone, a fixed distance of 1. Abilities with another form of
        // range are passed over, even if they can reach a neighbouring tile.
        const auto* fixed = std::get_if<targeting::RangeDef::Fixed>(&def->targeting.range.value);
        if (!fixed || fixed->distance != 1)
            continue;
        melee.insert(id);
        // A shape may turn with the aim, so one direction would not be enough: a shape that stays
        // clear of the caster towards the right could still cover it towards the left.
        for (const engine::math::IVec2 aim : {engine::math::IVec2{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            std::vector<engine::math::IVec2> covered;
            TargetsFn fn = [&](const auto& targeting, const auto& tracker) {
                covered = targeting_managers::cast_effect_tiles(targeting, tracker,
                                                                def->targeting.aim_rules.shape, caster, aim);
            };
            ASSERT_TRUE(engine::ecs::run_system_cached_with(world, &with_targeting, &fn).has_value());
            // An empty area would also leave out the caster, so the test first makes sure that the
            // blow covers something.
            EXPECT_FALSE(covered.empty()) << id << " aimed at (" << aim.x << ", " << aim.y << ")";
            EXPECT_EQ(std::ranges::find(covered, caster), covered.end())
                << id << " aimed at (" << aim.x << ", " << aim.y << ") covers its caster";
        }
    }
    // Guards the filter above. If the range data changed and no ability counted as melee, the loop
    // would check nothing and still pass.
    EXPECT_TRUE(melee.contains("basic_attack") && melee.contains("brutal_slam"));
}

// The assembled game, not only the ability plugin: the files reach the registry in a running game.
TEST(AbilityDataLint, TheAssembledGameRegistersEveryShippedAbility) {
    // Set up before the game is built, so that messages from its start are captured as well.
    engine::log::CaptureSink quiet;
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    // Taken once and read again after each update, so the loop condition sees abilities as they
    // arrive.
    const auto& handles = app.world().resource<AssetHandles>();
    // The same bounded wait as in the shared fixture, written out here because this app is built
    // by the game's own function and not by that fixture.
    for (int i = 0; i < 30 && handles.abilities.size() < 21; ++i) {
        app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
    }
    EXPECT_EQ(handles.abilities.size(), 21u);
    EXPECT_EQ(handles.ability_files.size(), 5u);
}

// A cast's animation holds back its effects only when the caster's set has the clip; a name the set
// lacks is played without that gate. Every ability an actor carries must name a clip of its set,
// plainly or as the four diagonal variants.
TEST(AbilityDataLint, EveryCarriedAbilityStartsAnAnimationOfItsCarrier) {
    Loaded loaded;
    // A set that does not parse is recorded as a failure and replaced by an empty one, so the
    // check that follows reports the missing clip as well. EXPECT is used because ASSERT returns
    // without a value and cannot stand in a function that returns something.
    auto clips_of = [](const std::string& set_name) {
        auto set = engine::anim::parse_animation_set(slurp(ASSETS / "entities" / (set_name + ".anim.json")));
        EXPECT_TRUE(set.has_value()) << set_name;
        return set ? *set : engine::anim::AnimationSet{};
    };
    // An ASSERT in here leaves only this lambda, so a problem with one ability does not stop the
    // checks of the other carriers.
    auto check = [&](const std::string& carrier, const std::string& set_name, const std::string& id) {
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr) << carrier << " carries unknown " << id;
        // There are two ways to have no animation, no name at all and an empty name. The first
        // ends the check here, and the second is ruled out by the tests for an empty name below.
        auto name = visuals::start_animation_name(def->visuals.caster_animation);
        ASSERT_TRUE(name) << carrier << ": " << id << " starts no animation";
        const engine::anim::AnimationSet set = clips_of(set_name);
        // The plain name is tried first, then the name with each suffix. An ability starting
        // "attack" is accepted by a clip called "attack" or by one called "attack_left_down".
        bool found = !name->empty() && set.contains(*name);
        for (const char* suffix : {"left_down", "left_up", "right_down", "right_up"})
            found = found || (!name->empty() && set.contains(*name + "_" + suffix));
        EXPECT_TRUE(found) << carrier << ": " << id << " starts '" << *name << "', which " << set_name
                           << " lacks";
    };
    std::size_t carriers = 0;
    // The search is recursive because templates may lie in subfolders, and files with other
    // endings are passed over.
    for (const auto& entry : fs::recursive_directory_iterator(ASSETS / "templates")) {
        if (!entry.path().string().ends_with(".tm.json"))
            continue;
        // The reader can succeed and still list definitions it had to skip. Those would escape the
        // checks below, so the list has to be empty as well.
        auto templates = duskmere::spawning::template_file::read_template_file(slurp(entry.path()));
        ASSERT_TRUE(templates && templates->skipped.empty()) << entry.path();
        for (const auto& t : templates->defs) {
            if (t.ability_inventory.empty())
                continue;
            // The name of the animation set comes from the sprite, so a creature that carries
            // abilities has to use the animated kind. Templates without abilities were passed over
            // above and may look as they like.
            const auto* sprite =
                std::get_if<duskmere::spawning::template_file::SpawnSprite::AnimatedAtlas>(&t.sprite.value);
            ASSERT_NE(sprite, nullptr) << t.id << " carries abilities but has no animated set";
            ++carriers;
            for (const auto& id : t.ability_inventory)
                check(t.id, sprite->atlas, id);
        }
    }
    // Makes sure the walk over the folders really found creatures with abilities. A wrong folder
    // or file ending would otherwise leave nothing to check.
    EXPECT_GE(carriers, 10u);
    // The player's abilities come from code and not from a template, so the loop above does not
    // reach them. They are checked against the "human" set.
    for (const auto& id : duskmere::spawning::player::starting_abilities())
        check("player", "human", id);
    // The potion's ability is named here by itself, so it is checked whether or not the starting
    // list contains it.
    check("player", "human", "use_minor_healing_potion");
}

// What an ability summons must exist: a prefab is a shipped template, and whatever the summoned
// creature carries is a shipped ability.
TEST(AbilityDataLint, SummonsAreShippedTemplatesCarryingShippedAbilities) {
    // Filled completely before any ability is looked at, because a summon may name a template from
    // any of the files.
    std::map<std::string, duskmere::spawning::template_file::SpawnTemplateFile> templates;
    for (const auto& entry : fs::recursive_directory_iterator(ASSETS / "templates")) {
        if (!entry.path().string().ends_with(".tm.json"))
            continue;
        auto read = duskmere::spawning::template_file::read_template_file(slurp(entry.path()));
        ASSERT_TRUE(read && read->skipped.empty()) << entry.path();
        for (auto& t : read->defs)
            templates.emplace(t.id, std::move(t));
    }
    Loaded loaded;
    ASSERT_EQ(loaded.handles().abilities.size(), 21u);
    std::set<std::string> summoned;
    // Collects the prefabs while checking them. The set removes repeats, so a creature summoned by
    // several abilities is examined once below.
    for (const auto& [id, _] : loaded.handles().abilities)
        walk_def(*loaded.def(id), [&](const actions::AbilityAction& action) {
            if (const auto* spawn = action.get_if<actions::SpawnEntityAction>()) {
                EXPECT_TRUE(templates.contains(spawn->prefab)) << id << " summons unknown " << spawn->prefab;
                summoned.insert(spawn->prefab);
            }
        });
    // Keeps the test from passing idly if the walk stopped finding summons.
    EXPECT_GE(summoned.size(), 3u);
    for (const std::string& prefab : summoned) {
        const auto found = templates.find(prefab);
        // A prefab without a template was already reported in the walk above, so it is passed over
        // here and not reported twice.
        if (found == templates.end())
            continue;
        // One step is enough. Whatever the summoned creature carries is looked up among the
        // shipped abilities, and the loop above has already examined the summons of those.
        for (const std::string& carried : found->second.ability_inventory)
            EXPECT_NE(loaded.def(carried), nullptr) << prefab << " carries unknown " << carried;
    }
}

// What the AI may pick must end its turn: a carried ability that costs no action point could be
// chosen again and again, and one without a finite, non-negative weight would spoil the draw.
TEST(AbilityDataLint, CarriedAbilitiesSuitTheAi) {
    Loaded loaded;
    // The same alternative positions as in the test of the shipped actions, and they have to
    // change together with it.
    const std::set<std::size_t> log_only = {4, 5, 6, 7, 9, 10, 11, 13, 14};
    for (const auto& entry : fs::recursive_directory_iterator(ASSETS / "templates")) {
        if (!entry.path().string().ends_with(".tm.json"))
            continue;
        auto templates = duskmere::spawning::template_file::read_template_file(slurp(entry.path()));
        ASSERT_TRUE(templates && templates->skipped.empty()) << entry.path();
        for (const auto& t : templates->defs)
            for (const auto& id : t.ability_inventory) {
                const AbilityDef* def = loaded.def(id);
                ASSERT_NE(def, nullptr) << t.id << " carries unknown " << id;
                // The cost is looked up for each carrier, so the failure names both the creature
                // and the ability. Abilities that no template carries are not held to this rule.
                EXPECT_GE(def->costs.action_points, 1u) << t.id << ": " << id;
                // Both halves are needed: infinity would pass the comparison with zero, and a
                // negative weight would pass the test for a finite number.
                EXPECT_TRUE(std::isfinite(def->ai_weight) && def->ai_weight >= 0.0f) << t.id << ": " << id;
                for (const auto& action : def->complete_phase)
                    EXPECT_FALSE(log_only.contains(action.index())) << t.id << ": " << id;
            }
    }
}

// The tile distance at which a caster can aim the ability at a creature: next to it, its own tile
// for an ability on oneself, or the nearest the range allows.
std::uint32_t aiming_distance(const targeting::RangeDef& range) {
    // Distance 0 means the caster's own tile. The test that uses this takes it as a sign that the
    // caster is also the target.
    if (std::holds_alternative<targeting::RangeDef::SelfOnly>(range.value))
        return 0;
    if (const auto* fixed = std::get_if<targeting::RangeDef::Fixed>(&range.value))
        return fixed->distance;
    // A minimum of 0 is raised to 1, so that the target stands beside the caster and not on the
    // same tile. A minimum of 3 stays 3.
    if (const auto* between = std::get_if<targeting::RangeDef::MinMax>(&range.value))
        return std::max<std::uint32_t>(between->min, 1);
    // The other forms of range name no distance that this function reads, so the neighbouring tile
    // is used.
    return 1;
}

// What an ability promises reaches the creature it is cast at, however the cast names it: the AI
// names the creature for an ability aimed at a unit and only the tile for one aimed at a tile; the
// player names the tile clicked and what stands on it. Each damage, heal and status of every shipped
// ability resolves, in both forms, to the creature on the aimed tile.
TEST(AbilityDataLint, EveryEffectReachesTheCreatureItIsCastAt) {
    using runtime::LockedTargeting;
    Loaded loaded;
    ASSERT_EQ(loaded.handles().abilities.size(), 21u);
    for (const auto& [id, _] : loaded.handles().abilities) {
        const AbilityDef* def = loaded.def(id);
        ASSERT_NE(def, nullptr) << id;
        // Pairs a label for the failure text with the target that the effect names. Statuses go in
        // under their own id, so that several of them on one ability can be told apart.
        std::vector<std::pair<std::string, actions::ActionTarget>> effects;
        walk_def(*def, [&](const actions::AbilityAction& action) {
            if (const auto* d = action.get_if<actions::DamageAction>())
                effects.emplace_back("damage", d->target);
            else if (const auto* h = action.get_if<actions::HealAction>())
                effects.emplace_back("heal", h->target);
            else if (const auto* a = action.get_if<actions::ApplyStatusAction>())
                effects.emplace_back(a->status, a->target);
        });
        // An ability with no damage, heal or status has nothing to resolve and is left out before
        // a world is built for it.
        if (effects.empty())
            continue;
        // A new world for each ability, so no creature or cast from the one before can appear
        // among the targets. The definitions still come from the loaded app.
        exec_test::ExecWorld w;
        w.level(std::vector<std::string>(9, std::string(16, '.')));
        const std::uint32_t distance = aiming_distance(def->targeting.range);
        // The level is 16 tiles wide and the caster stands at x = 1, so a distance of 12 puts the
        // target at x = 13, still on the map. A longer range needs a wider level.
        ASSERT_LE(distance, 12u) << id;
        const engine::math::IVec2 from{1, 4}, at{1 + std::int32_t(distance), 4};
        const engine::ecs::Entity caster = w.actor(from);
        // At distance 0 both positions are the same tile, so the caster itself is used and no
        // second creature is placed on top of it.
        const engine::ecs::Entity target = distance == 0 ? caster : w.actor(at);
        const bool unit = def->targeting.selection == targeting::SelectionShape::Unit;
        LockedTargeting by_ai, by_player;
        // The AI form fills exactly one of the two members, depending on the selection shape. The
        // player form below fills both, so an effect that relies on the other member would fail
        // for the AI only.
        if (unit)
            by_ai.primary_target = target;
        else
            by_ai.selected_tile = at;
        by_player.primary_target = target;
        by_player.selected_tile = at;
        // Both forms run in the same world, each as a cast of its own, and the messages name the
        // form that failed.
        for (const auto& [who, targets] : {std::pair{"the AI", by_ai}, std::pair{"the player", by_player}}) {
            const std::string cast = w.cast(caster, targets, id);
            w.with([&](managers::PendingAbilityManager& m) {
                // The action list is empty on purpose: the call takes the cast and its shape
                // without applying anything, so the creatures are unchanged when the targets are
                // resolved. It has to come first, because the targets asked for next are those of
                // this cast. A failure here leaves only the lambda.
                ASSERT_TRUE(m.execute_ability_action(cast, def->targeting.aim_rules.shape, {}));
                for (const auto& [what, reach] : effects) {
                    // Other creatures may be among those reached, the caster of an area spell for
                    // instance. The check asks only that the aimed creature is one of them.
                    const auto reached = m.resolve_target_entities(reach);
                    EXPECT_NE(std::ranges::find(reached, target), reached.end())
                        << id << " cast by " << who << ": its " << what
                        << " misses the creature it is cast at";
                }
            });
        }
    }
}

} // namespace data_lint_test
