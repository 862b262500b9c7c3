/*
 * Runs a headless app around a generated wall map so that AI decisions, whole turns and reach
 * searches can be measured on real ECS data. The constructor sets up plugins, resources, level and
 * abilities, and `fighter` then places combatants on open tiles. `decide` and `reach` each pass a
 * pointer to a `Call` into a cached system, which writes its answer back through it. `turn`
 * repeats `decide` and carries out only the point cost and the movement. A position lives in both
 * `GridArea` and `GridTracker`, so `turn` and `reset` write both.
 */
#pragma once
// A fight on a generated level for the AI's benchmark: the shipped ability definitions read from
// the source tree, combatants with the components the decision reads, and one decision for any
// combatant run through the same context builder, chooser and fallback as the game.
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/gridcore.hpp"
#include "libs/gridcore/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/plugin.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/ai/movement.hpp"
#include "src/gameplay/combat_mode/ai/targeting.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/plugin.hpp"
#include "src/spawning/template_file.hpp"
#include "src/system/state.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ai_bench {

using namespace duskmere::gameplay;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::QueuedAction;
using combat_mode::ai::AIType;
using duskmere::actors::faction::Faction;
using duskmere::spawning::template_file::BasicAiType;
using engine::ecs::Entity;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace stats = entity_stats::combat_stats;

// Binary mode keeps the bytes as they are on disk. A path that can't be opened gives an empty
// string, not an error.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What sets one combatant type apart: `basic` is spawned as a component and goes into the decision
// state, while `abilities` holds ids that must match those in the ability files to be found in the
// handle table.
struct Kit {
    const char* kind;
    BasicAiType basic;
    std::vector<std::string> abilities;
};
inline const Kit MELEE{"melee", BasicAiType::Melee, {"basic_attack"}};
inline const Kit RANGED{"ranged", BasicAiType::Ranged, {"basic_shot"}};
inline const Kit SHAMAN{"shaman",
                        BasicAiType::Ranged,
                        {"firebolt", "fireball", "frost_burst", "ice_spike", "mending_word",
                         "curse_of_frailty", "summon_wolf", "summon_diablo"}};

// `kit` is a borrowed pointer, so the kit must outlive the world. `home` is the spawn tile; it
// doesn't follow the entity when `turn` moves it.
struct Fighter {
    Entity entity;
    const Kit* kit;
    IVec2 home;
};

// A w x h level with wall strokes from a fixed seed; the border rows stay open.
inline engine::ldtk::Level walled_level(int w, int h, std::vector<bool>& wall) {
    // The constant seed repeats the same strokes on every run, so timings from separate runs
    // compare the same map.
    std::mt19937 rng(20261217u);
    wall.assign(std::size_t(w) * h, false);
    // Starts keep two tiles clear of each edge: with w = 64, x is drawn from 2 to 61. A stroke is
    // 3 to 9 tiles long, and `dir` 1 makes it vertical.
    std::uniform_int_distribution<int> x_of(2, w - 3), y_of(2, h - 3), len(3, 9), dir(0, 1);
    for (int i = 0; i < 60; ++i) {
        const int x = x_of(rng), y = y_of(rng), n = len(rng), d = dir(rng);
        for (int k = 0; k < n; ++k) {
            const int cx = d ? x : x + k, cy = d ? y + k : y;
            // Clips strokes that would run into the last column or row. With w = 64, a horizontal
            // stroke of 9 from x = 60 marks only 60, 61 and 62. Strokes may cross, which just sets
            // a tile twice.
            if (cx < w - 1 && cy < h - 1)
                wall[std::size_t(cy) * w + cx] = true;
        }
    }
    engine::ldtk::Level level;
    level.identifier = "bench";
    level.iid = "bench";
    // Pixel size has to agree with the layer's cell count times its `grid_size` of 8: 64 tiles
    // give 512 pixels.
    level.px_wid = w * 8;
    level.px_hei = h * 8;
    engine::ldtk::Layer layer;
    layer.identifier = "navigation";
    layer.type = engine::ldtk::LayerType::IntGrid;
    layer.tags = {"utility", "navigation"};
    layer.c_wid = w;
    layer.c_hei = h;
    layer.grid_size = 8;
    // The layer is stored from the top row down while `wall` counts y upwards, so rows are flipped
    // here: with h = 64, r = 0 reads wall row 63. Without the flip, `open` would disagree with the
    // navigation layer. Walls are written as 10 and open tiles as 1.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            layer.int_grid.push_back(wall[std::size_t(h - 1 - r) * w + x] ? 10 : 1);
    level.layers.push_back(std::move(layer));
    return level;
}

struct FightWorld {
    engine::app::App app;
    // Row-major with y upwards, indexed as y * width + x; filled by the same call that builds the
    // level, so both describe one map.
    std::vector<bool> wall;
    int width = 0;
    engine::asset::Handle<engine::ldtk::LdtkProject> project;
    std::vector<Fighter> fighters;

    explicit FightWorld(int w = 64, int h = 64) : width(w) {
        // A global shared by every world in the process. It matches the 8 pixel cells of the
        // generated layer and is set before the grid plugin is added.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{},
                        engine::asset::AssetPlugin{std::string(DUSKMERE_SOURCE_DIR) + "/assets", 1},
                        engine::ldtk::LdtkPlugin{}, norrick_tween::TweenPlugin{},
                        norrick_gridcore::GridCorePlugin{}, duskmere::gameplay::movement::plugin);
        // These resources are put in by hand because the systems below and `load_abilities` ask
        // for them; `AssetHandles` and the `AbilityDef` store must exist before the abilities are
        // read.
        app.init_resource<mode_manager::GameplayMode>();
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<abilities::ability_def::AbilityDef>{});
        app.init_resource<engine::asset::Assets<abilities::status::def::StatusEffectDef>>();
        app.add_message<combat_mode::damage_indicator::CombatFeedbackText>();
        engine::ldtk::LdtkProject p;
        // The index entry points at position 0 of `levels`, and its key is the same name that
        // `ActiveLevel` selects below.
        p.level_index.emplace("bench", 0);
        p.levels.push_back(walled_level(w, h, wall));
        project =
            app.world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(std::move(p));
        app.insert_resource(engine::ldtk::ActiveLevel{"bench"});
        load_abilities();
        // One frame runs after the level and abilities are in place, before a caller can add
        // fighters.
        app.update();
    }

    // Does no range check, so the caller must make sure that the tile lies inside the level first,
    // as `free_tile` does.
    bool open(IVec2 t) const { return !wall[std::size_t(t.y) * width + t.x]; }

    void load_abilities() {
        auto& world = app.world();
        for (const auto& file : abilities::ability_def::ABILITY_FILES) {
            auto defs = abilities::ability_def::read_ability_def_set(
                slurp(std::string(DUSKMERE_SOURCE_DIR) + "/assets/" + std::string(file.path)));
            // A file that fails to parse is passed over, so its ability ids are simply absent from
            // the handle table.
            if (!defs)
                continue;
            for (auto& def : defs->defs) {
                // The id is copied out first because the definition is moved into the store in the
                // next statement. If two definitions share an id, the later handle replaces the
                // earlier one in the table.
                std::string id = def.id;
                world.resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] =
                    world.resource_mut<engine::asset::Assets<abilities::ability_def::AbilityDef>>().add(
                        std::move(def));
            }
        }
    }

    // The nearest open tile to `at` that nobody holds, searching outwards.
    IVec2 free_tile(IVec2 at) {
        // Grows a square around `at` one step at a time, so the first hit has the smallest
        // possible distance counted as the larger of |dx| and |dy|. Ties go to the lowest dy, then
        // the lowest dx. Inner tiles are tested again at each radius, but they have already been
        // rejected.
        for (int r = 0; r < width; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const IVec2 t{at.x + dx, at.y + dy};
                    if (t.x < 0 || t.y < 0 || t.x >= width || t.y >= width || !open(t))
                        continue;
                    // Compares homes rather than current positions, so a tile stays reserved for a
                    // fighter that has walked away and `reset` can't put two on one tile.
                    bool taken = false;
                    for (const auto& f : fighters)
                        taken = taken || f.home == t;
                    if (!taken)
                        return t;
                }
        return at;
    }

    Entity fighter(const Kit& kit, Faction side, IVec2 near, AIType type = AIType::Aggressive) {
        // `near` is only a wish: the fighter lands there if the tile is open and unclaimed,
        // otherwise on the closest one that is.
        const IVec2 at = free_tile(near);
        Entity e = app.world().spawn(
            GridArea{at.x, at.y, 1, 1}, side, stats::HealthStat{stats::StatValue::full(100)},
            stats::CombatStats{}, combat_mode::turn_order::Combatant{}, stats::GridSpeed{3},
            stats::ActionPoints{3}, stats::ActionPointState{3}, stats::ManaStat{stats::StatValue::full(1000)},
            abilities::components::AbilityInventory{kit.abilities}, kit.basic, type);
        // Recording the home here is what makes the next `free_tile` call avoid this tile.
        fighters.push_back({e, &kit, at});
        return e;
    }

    // Puts a fighter back where it started, with a full turn's points.
    void reset(const Fighter& f) {
        // The 3 points repeat the amount given at spawn, so change both together. Health and mana
        // are left alone, since `turn` doesn't touch them.
        auto& world = app.world();
        world.insert(f.entity, GridArea{f.home.x, f.home.y, 1, 1}, stats::ActionPointState{3});
        world.resource_mut<norrick_gridcore::tracking::GridTracker>().track_area(f.entity,
                                                                                 {f.home.x, f.home.y, 1, 1});
    }

    // One decision for `e`, as the decision system makes it.
    QueuedAction decide(Entity e) {
        // The system fills `call.out` before the run returns, so a pointer to this local is
        // enough. If the entity lacks a component the query requires, `out` keeps its default
        // value.
        Call call{e, {}};
        (void)engine::ecs::run_system_cached_with(app.world(), &decide_system, &call);
        return call.out;
    }

    // What a decision's action costs when carried out, and the move it makes.
    std::uint64_t points_of(const QueuedAction& a) {
        // A skill is priced by its definition, not by the queued `cost`. An id with no handle, or
        // a handle with no loaded definition, falls through to `cost` like any other action.
        if (a.action_type == CombatActionType::Skill && a.ability_request) {
            const auto& handles = app.world().resource<duskmere::assets::setup::AssetHandles>();
            auto it = handles.abilities.find(a.ability_request->ability_id);
            if (it != handles.abilities.end())
                if (const auto* def =
                        app.world().resource<engine::asset::Assets<abilities::ability_def::AbilityDef>>().get(
                            it->second))
                    return def->costs.action_points;
        }
        return a.cost;
    }

    // A whole turn: decide, pay and move directly, until the points are spent or it waits.
    std::size_t turn(Entity e) {
        std::size_t decisions = 0;
        auto& world = app.world();
        // The cap ends the turn even if actions cost nothing. With 3 points and actions of 1 point
        // each, the loop stops after three decisions.
        for (int guard = 0; guard < 16; ++guard) {
            const QueuedAction a = decide(e);
            ++decisions;
            // Fetched after the decision and paid before the move, so an action that can't be
            // afforded ends the turn without moving anyone. That last decision still counts, as
            // does a wait.
            auto* points = world.get_mut<stats::ActionPointState>(e);
            if (a.action_type == CombatActionType::Wait || !points || !points->try_spend(points_of(a)))
                break;
            // Only moves change the world. A skill costs its points but deals no damage and uses
            // no mana, so the next decision sees the same targets.
            if (a.action_type == CombatActionType::Move && a.target_area && !a.target_area->empty()) {
                const IVec2 to = a.target_area->front();
                // The first tile of `target_area` is the destination. No app update runs between
                // decisions, so the tracker is told directly; otherwise the next decision could
                // see the old position.
                world.insert(e, GridArea{to.x, to.y, 1, 1});
                world.resource_mut<norrick_gridcore::tracking::GridTracker>().track_area(e,
                                                                                         {to.x, to.y, 1, 1});
            }
            if (points->value == 0)
                break;
        }
        return decisions;
    }

    // The baseline: the reach map of `e`'s whole budget.
    std::size_t reach(Entity e) {
        Call call{e, {}};
        (void)engine::ecs::run_system_cached_with(app.world(), &reach_system, &call);
        return call.reached;
    }

  private:
    // Carries the input and both results. `decide_system` fills only `out` and `reach_system` only
    // `reached`, which stays 0 if the entity doesn't match.
    struct Call {
        Entity entity;
        QueuedAction out;
        std::size_t reached = 0;
    };
    using Deciders =
        engine::ecs::Query<Entity, const AIType&, const BasicAiType&, const stats::GridSpeed&,
                           const stats::ActionPointState&, const abilities::components::AbilityInventory*,
                           const stats::ManaStat*, const abilities::components::AbilityCooldowns*>;
    static void
    decide_system(engine::ecs::In<Call*> call, Deciders deciders,
                  duskmere::gameplay::movement::path_manager::PathManager paths,
                  abilities::action_execution::modifier_manager::ModifierManager modifiers,
                  abilities::targeting_managers::TargetingManager targeting,
                  engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                  engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
                  engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> defs,
                  combat_mode::ai::CombatantQuery combatants, combat_mode::ai::CasterSummonsQuery summons,
                  combat_mode::ai::SummonLimitQuery limits,
                  abilities::status::manager::StatusManager statuses) {
        auto d = deciders.get((*call)->entity);
        if (!d)
            return;
        const auto& [e, type, basic, speed, points, inventory, mana, cooldowns] = *d;
        // Inventory, mana and cooldowns are passed on as pointers; `fighter` itself spawns no
        // cooldowns component.
        const combat_mode::ai::DeciderState state{e,         basic, speed.value, points.value,
                                                  inventory, mana,  cooldowns};
        auto ctx = combat_mode::ai::build_decision_context(state, combatants, summons, limits, paths,
                                                           *handles, *defs);
        const combat_mode::ai::targeting::ChooserServices services{modifiers, targeting, *tracker, &statuses};
        // Abilities come first: the movement and basic behaviour for the AI type is asked only
        // when the chooser returns nothing.
        if (auto chosen = combat_mode::ai::targeting::choose_ai_ability(ctx, services))
            (*call)->out = std::move(*chosen);
        else
            (*call)->out = combat_mode::ai::decide_by_ai_type(type, ctx);
    }
    // Takes the same query and path manager as the decision, but runs just one reach search,
    // giving a cost to compare a decision with.
    static void reach_system(engine::ecs::In<Call*> call, Deciders deciders,
                             duskmere::gameplay::movement::path_manager::PathManager paths) {
        auto d = deciders.get((*call)->entity);
        if (!d)
            return;
        const auto& [e, type, basic, speed, points, inventory, mana, cooldowns] = *d;
        auto area = paths.areas.get(e);
        if (!area)
            return;
        const duskmere::gameplay::movement::path_manager::TargetConstraints k{
            e, duskmere::gameplay::movement::path_manager::speed_from_grid_speed(speed.value)};
        // The budget is the distance of one point times the points left, so 3 points reach three
        // times as far as a single move, while the constraints `k` still carry the speed for one
        // point.
        const std::uint32_t budget =
            static_cast<std::uint32_t>(points.value) *
            duskmere::gameplay::movement::path_manager::speed_from_grid_speed(speed.value);
        (*call)->reached = duskmere::gameplay::movement::path_manager::compute_reachable_tiles(
                               paths, {area->x, area->y}, k, budget)
                               .size();
    }
};

} // namespace ai_bench
