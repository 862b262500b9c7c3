// Thousands of AI-driven turns through the real plugins, headless on the shipped assets: fights on
// the first level against a seeded pick of one to four shipped creatures placed near the player,
// each where its whole footprint stands on floor and off every other body (the game's own rule of
// bodies), each creature with a seeded AIType. The player is driven by the same decision as the
// creatures.
// Every frame and after each fight the run checks that no turn holds (a turn over TURN_SECONDS of
// game time fails, with the fight's combat log), no stat leaves its range, no fighter that has died
// or left the fight (an expired summon) starts a turn or is chosen as a target, no fighter off the
// grid loses health, no cast aimed at a unit that has left the grid strikes a tile, no turn starts
// while a blow of an earlier turn is still to land, and a finished fight leaves nothing of itself
// behind. Each seed plays a game of its own for at least `--turns` turns (the fight under way then
// is played to its end); every seed asked for is played, and the run fails if any of them did.
//
//   combat_soak [--turns N] [--seed S | --seeds A-B]     (10,000 turns of one fixed seed by default)
#include "engine/app/time.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/interface/main_menu.hpp"
#include "src/spawning/spawnable.hpp"
#include "src/spawning/template_file.hpp"
#include "src/spawning/templates.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/autopilot.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace duskmere::gameplay;
using combat_mode::actions::ExecutingAction;
using combat_mode::actions::QueuedAction;
using combat_mode::ai::AIType;
using combat_mode::player_turn::AwaitingPlayerInput;
using combat_mode::transition::CombatState;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace stats = entity_stats::combat_stats;

// The soak steps a fixed 1/30 s a frame. No turn of a healthy fight comes near this: the longest
// ones (a walk, then a cast and its animation) take about four seconds.
constexpr int FRAMES_PER_SECOND = 30;
constexpr int TURN_SECONDS = 20;
constexpr int TURN_FRAME_LIMIT = TURN_SECONDS * FRAMES_PER_SECOND;
constexpr std::uint32_t FIGHT_TURN_LIMIT = 400;
constexpr int FADE_FRAMES = 240;
constexpr std::int64_t ENTITY_MARGIN = 64;

struct Failure {
    std::string what;
};

// The last log lines, for a failure report.
struct Tail {
    engine::log::CaptureSink sink;
    std::vector<std::string> last(std::size_t n) const {
        std::vector<std::string> out;
        const auto& r = sink.records();
        for (std::size_t i = r.size() > n ? r.size() - n : 0; i < r.size(); ++i)
            out.push_back(r[i].target + ": " + r[i].message);
        return out;
    }
    // The combat log's lines since the sink was last cleared: the running fight's.
    std::vector<std::string> combat_log() const {
        std::vector<std::string> out;
        for (const auto& r : sink.records())
            if (r.target == "combat_log")
                out.push_back(r.message);
        return out;
    }
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A creature a fight may draw, and the edge of its square footprint in tiles.
struct Creature {
    std::string id;
    std::uint32_t size = 1;
    bool operator<(const Creature& o) const { return id < o.id; }
};

// The creatures a fight may draw from: every shipped template that carries abilities and is not a summon.
std::vector<Creature> creature_templates() {
    std::vector<Creature> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(DUSKMERE_SOURCE_DIR) / "assets/templates")) {
        if (!entry.path().string().ends_with(".tm.json"))
            continue;
        auto templates = duskmere::spawning::template_file::read_template_file(slurp(entry.path()));
        if (!templates)
            continue;
        for (const auto& t : templates->defs)
            if (!t.ability_inventory.empty() && !t.id.starts_with("summoned_"))
                out.push_back(Creature{t.id, std::max<std::uint32_t>(t.size, 1)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

template <class... Terms> std::vector<Entity> all(engine::ecs::World& w) {
    std::vector<Entity> out;
    for (Entity e : Query<Entity, Terms...>(w, 0, w.change_tick()))
        out.push_back(e);
    return out;
}

struct Soak {
    std::uint64_t seed;
    std::uint64_t turns_wanted;
    engine::app::App app;
    Tail tail;
    std::mt19937_64 rng;
    std::vector<Creature> templates = creature_templates();
    Entity player = Entity::PLACEHOLDER;
    std::uint64_t turns = 0, fights = 0, won = 0, lost = 0;
    int longest_turn = 0;
    double seconds = 0.0; // wall time of the run
    autopilot::Autopilot pilot;

    Soak(std::uint64_t s, std::uint64_t n) : seed(s), turns_wanted(n), app(boot()), rng(s) {
        norrick_dice::seed_thread_generator(seed);
        // The game's filter, set by its boot, passes its own lines; a failure report also wants the
        // combat log's, which go under a target of their own.
        engine::log::set_filter(
            engine::log::Filter::parse(std::string(duskmere::LOG_FILTER) + ",combat_log=info"));
    }

    static engine::app::App boot() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        engine::app::App app = duskmere::build_app(std::move(defaults));
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(
            engine::app::Duration::from_secs_f32(1.0f / float(FRAMES_PER_SECOND))));
        return app;
    }
    engine::ecs::World& world() { return app.world(); }

    // Reports the failure and ends this seed's game; the other seeds still run.
    [[noreturn]] void fail(const std::string& what) {
        fmt::print("soak FAILED (seed {}, fight {}, after {} turns): {}\n", seed, fights, turns, what);
        fmt::print("the fight's combat log:\n");
        for (const auto& line : tail.combat_log())
            fmt::print("  {}\n", line);
        fmt::print("the last lines of the game's log:\n");
        for (const auto& line : tail.last(40))
            fmt::print("  {}\n", line);
        std::fflush(stdout);
        throw Failure{what};
    }

    GameState state() { return world().resource<engine::app::State<GameState>>().value; }
    void frame() {
        world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
    }
    void run_until(GameState s) {
        for (int i = 0; i < 300 && state() != s; ++i)
            frame();
        if (state() != s)
            fail(fmt::format("the game did not reach state {}", int(s)));
    }

    void start_game() {
        run_until(GameState::Splash);
        world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        run_until(GameState::MainMenu);
        app.insert_resource(duskmere::world::definitions::NextLevel{
            std::string(duskmere::interface::main_menu::FIRST_LEVEL)});
        run_until(GameState::InGame);
        for (int i = 0; i < 3; ++i)
            frame();
        auto players = all<With<duskmere::actors::tags::Player>, With<GridArea>>(world());
        if (players.empty())
            fail("no player on the first level");
        player = players.front();
        pilot.player = player;
        // The level's own creatures are left out; every fight is dealt by the seed.
        for (Entity e : all<With<duskmere::actors::tags::Creep>>(world()))
            world().despawn(e);
        frame();
    }

    bool in_combat() {
        return world().resource<mode_manager::GameplayMode>().value == mode_manager::GameplayModeKind::Combat;
    }
    std::int64_t entity_count() {
        std::int64_t n = 0;
        for (Entity e : Query<Entity>(world(), 0, world().change_tick()))
            n += world().get<items::drops::LootBag>(e) ? 0 : 1;
        return n;
    }

    // A tile at Manhattan distance 2..6 from the player, drawn by the seed, where a creature of
    // `size` tiles fits by the game's own rule: its whole footprint, with its corner (lower-left cell)
    // on the tile, walkable and free of every other body's footprint.
    std::optional<IVec2> open_tile_near(IVec2 at, std::uint32_t size) {
        struct Call {
            IVec2 at;
            std::uint32_t size;
            std::vector<IVec2> tiles;
        } call{at, size, {}};
        auto gather = [](engine::ecs::In<Call*> c,
                         duskmere::gameplay::movement::bodies::Placement placement) {
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -6; dx <= 6; ++dx) {
                    const int d = std::abs(dx) + std::abs(dy);
                    const IVec2 t{(*c)->at.x + dx, (*c)->at.y + dy};
                    if (d >= 2 && d <= 6 &&
                        placement.fits(duskmere::gameplay::movement::bodies::square_at(t.x, t.y, (*c)->size)))
                        (*c)->tiles.push_back(t);
                }
        };
        (void)engine::ecs::run_system_cached_with(world(), +gather, &call);
        if (call.tiles.empty())
            return std::nullopt;
        return call.tiles[std::uniform_int_distribution<std::size_t>(0, call.tiles.size() - 1)(rng)];
    }

    std::vector<Entity> deal_fight() {
        const IVec2 at{world().get<GridArea>(player)->x, world().get<GridArea>(player)->y};
        const int count = std::uniform_int_distribution<int>(1, 4)(rng);
        std::vector<Entity> before = all<With<duskmere::actors::tags::Creep>>(world());
        for (int i = 0; i < count; ++i) {
            const Creature& pick =
                templates[std::uniform_int_distribution<std::size_t>(0, templates.size() - 1)(rng)];
            // The spawn indexes each creature on the grid at once, so the next one's tile sees it.
            auto tile = open_tile_near(at, pick.size);
            if (!tile)
                continue;
            duskmere::spawning::SpawnableBox box =
                std::make_unique<duskmere::spawning::TemplateSpawn>(pick.id, std::nullopt, true, *tile);
            (void)engine::ecs::run_system_cached_with(world(), &duskmere::spawning::do_spawn, std::move(box));
        }
        frame();
        std::vector<Entity> creatures;
        for (Entity e : all<With<duskmere::actors::tags::Creep>>(world()))
            if (std::find(before.begin(), before.end(), e) == before.end()) {
                world().insert(e, AIType(std::uniform_int_distribution<int>(0, 4)(rng)));
                creatures.push_back(e);
            }
        return creatures;
    }

    void check_frame() {
        for (const auto& [e, h] : Query<Entity, const stats::HealthStat&>(world(), 0, world().change_tick()))
            if (h.value.current < 0 || h.value.current > h.value.maximum)
                fail(fmt::format("health of {} out of range: {}/{}", e, h.value.current, h.value.maximum));
        for (const auto& [e, m] : Query<Entity, const stats::ManaStat&>(world(), 0, world().change_tick()))
            if (m.value.current < 0 || m.value.current > m.value.maximum)
                fail(fmt::format("mana of {} out of range: {}/{}", e, m.value.current, m.value.maximum));
        for (const auto& [e, a, p] :
             Query<Entity, const stats::ActionPoints&, const stats::ActionPointState&>(world(), 0,
                                                                                       world().change_tick()))
            if (p.value > a.value)
                fail(fmt::format("{} holds {} action points of {}", e, p.value, a.value));
        for (const auto& [e, t] :
             Query<Entity, const engine::ecs::Transform&>(world(), 0, world().change_tick()))
            if (std::isnan(t.translation.x) || std::isnan(t.translation.y) || std::isnan(t.translation.z))
                fail(fmt::format("transform of {} is NaN", e));
    }

    // A fighter that has died, or left the fight as an expired summon does, is out of it: it never
    // takes the turn, and nobody aims at it. Checked on what each frame started or chose, so that a
    // target killed by the very action aimed at it is not counted.
    engine::ecs::Tick checked_up_to = 0;
    // The summons whose lifetime the fight has announced over.
    std::unordered_set<Entity> expired;
    std::size_t expiries_read = 0;
    // Why `e` is out of the fight; nothing while it fights on.
    std::optional<std::string_view> out_of_the_fight(Entity e) {
        if (expired.contains(e))
            return "has expired";
        const auto* h = world().get<stats::HealthStat>(e);
        if (!world().contains(e) || (h && h->value.current <= 0) ||
            world().get<combat_mode::combat_resolution::Defeated>(e))
            return "has died";
        if (!world().get<combat_mode::turn_order::Combatant>(e))
            return "has left the fight";
        return std::nullopt;
    }
    void check_the_fallen(std::optional<Entity> new_turn) {
        world().resource<engine::ecs::Messages<combat_mode::summons::SummonExpired>>().read_from(
            expiries_read, [&](const combat_mode::summons::SummonExpired& m) { expired.insert(m.entity); });
        if (new_turn)
            if (const auto why = out_of_the_fight(*new_turn))
                fail(fmt::format("{}, which {}, started a turn", *new_turn, *why));
        const engine::ecs::Tick now = world().change_tick();
        for (const auto& [e, action] :
             Query<Entity, const QueuedAction&, engine::ecs::Changed<QueuedAction>>(world(), checked_up_to, now)) {
            std::optional<Entity> aim = action.target;
            if (!aim && action.ability_request)
                aim = action.ability_request->targeting.target_entity;
            if (aim)
                if (const auto why = out_of_the_fight(*aim))
                    fail(fmt::format("{} chose {}, which {}, as the target of {}", e, *aim, *why,
                                     combat_mode::actions::debug_text(action)));
        }
        checked_up_to = now;
    }

    // A fighter off the grid is out of every blow's reach, and a cast aimed at a unit alone whose
    // unit had left the grid lands on no tile (not on its caster's). Health is compared with the
    // frame before; a cast is judged by the execution context of its last phase, run in the frame
    // its record went, against where its unit stood as that frame began (a cast may kill its own).
    std::unordered_map<Entity, std::int32_t> health_seen;
    struct Aim {
        Entity caster;
        std::optional<Entity> unit;
        bool tile;
        bool unit_gone;
    };
    std::unordered_map<std::string, Aim> casts_in_flight;
    void check_the_departed() {
        const auto& grid = world().resource<norrick_gridcore::tracking::GridTracker>();
        for (const auto& [e, h] :
             Query<Entity, const stats::HealthStat&>(world(), 0, world().change_tick())) {
            const auto seen = health_seen.find(e);
            if (seen != health_seen.end() && h.value.current < seen->second && grid.cells_of(e).empty())
                fail(fmt::format("{}, off the grid, lost {} health", e, seen->second - h.value.current));
            health_seen[e] = h.value.current;
        }
        const auto& pending = world().resource<abilities::components::PendingAbilities>();
        const auto& ctx = world().resource<abilities::components::AbilityExecutionContext>();
        if (ctx.instance_id && !pending.get(*ctx.instance_id))
            if (const auto cast = casts_in_flight.find(*ctx.instance_id); cast != casts_in_flight.end()) {
                const Aim& aim = cast->second;
                if (aim.unit && *aim.unit != aim.caster && !aim.tile && aim.unit_gone &&
                    !ctx.affected_tiles.empty())
                    fail(fmt::format("{}'s cast {} at {}, which has left the grid, struck {} tiles",
                                     aim.caster, *ctx.instance_id, *aim.unit, ctx.affected_tiles.size()));
            }
        casts_in_flight.clear();
        for (const auto& r : pending.records())
            casts_in_flight[r.instance_id] =
                Aim{r.caster, r.targeting.primary_target, r.targeting.selected_tile.has_value(),
                    r.targeting.primary_target && grid.cells_of(*r.targeting.primary_target).empty()};
    }

    // The basic attacks whose animation has ended (their blow is due) and whose target's health has
    // not moved since. A turn that starts while one of them is still to land fails.
    struct Blow {
        combat_mode::animation::AttackExecuted attack;
        engine::ecs::Tick due; // the change tick as the frame that wrote it began
    };
    std::vector<Blow> blows;
    std::size_t blows_read = 0;
    engine::ecs::Tick frame_began = 0;
    void check_blows(bool turn_started) {
        world().resource<engine::ecs::Messages<combat_mode::animation::AttackExecuted>>().read_from(
            blows_read, [&](const combat_mode::animation::AttackExecuted& a) { blows.push_back({a, frame_began}); });
        const engine::ecs::Tick now = world().change_tick();
        std::erase_if(blows, [&](const Blow& b) {
            if (!world().contains(b.attack.target) || !world().get<stats::HealthStat>(b.attack.target))
                return true;
            return Query<Entity, engine::ecs::Changed<stats::HealthStat>>(world(), b.due, now)
                .contains(b.attack.target);
        });
        if (turn_started && !blows.empty())
            fail(fmt::format("a turn started while {}'s blow on {} was still to land", blows.front().attack.attacker,
                             blows.front().attack.target));
        frame_began = now;
    }

    void check_clean(std::int64_t baseline) {
        auto none = [&]<class C>(const char* name) {
            if (!all<With<C>>(world()).empty())
                fail(fmt::format("{} left after the fight", name));
        };
        none.template operator()<combat_mode::turn_order::Combatant>("Combatant");
        none.template operator()<combat_mode::turn_order::TurnOrder>("TurnOrder");
        none.template operator()<QueuedAction>("QueuedAction");
        none.template operator()<ExecutingAction>("ExecutingAction");
        none.template operator()<combat_mode::animation::IsAnimatingAction>("IsAnimatingAction");
        none.template operator()<abilities::components::CastingAbility>("CastingAbility");
        none.template operator()<abilities::cast_request::AbilityCastRequest>("AbilityCastRequest");
        none.template operator()<abilities::cast_request::FailedCastRequest>("FailedCastRequest");
        none.template operator()<AwaitingPlayerInput>("AwaitingPlayerInput");
        if (!world().resource<abilities::components::PendingAbilities>().empty())
            fail("casts still pending after the fight");
        const auto& c = world().resource<CombatState>();
        if (c.current_turn || !c.turn_queue.empty() || c.turn_count != 0 || c.waiting_for_animation)
            fail(fmt::format("combat state not reset after the fight (current {}, queue {}, turns {}, waiting {})",
                             c.current_turn.has_value(), c.turn_queue.size(), c.turn_count, c.waiting_for_animation));
        for (const auto& [e, h] : Query<Entity, const duskmere::spawning::templates::HazardCaster&>(
                 world(), 0, world().change_tick()))
            if (!world().contains(h.caster))
                fail(fmt::format("hazard {} names a missing caster", e));
        for (const auto& [e, s] : Query<Entity, const duskmere::spawning::templates::SummonedBy&>(
                 world(), 0, world().change_tick()))
            if (!world().contains(s.caster))
                fail(fmt::format("summon {} names a missing caster", e));
        const std::int64_t n = entity_count();
        if (n > baseline + ENTITY_MARGIN) {
            // What was left behind, by component set, to point at the leak.
            std::map<std::string, int> shapes;
            for (Entity e : Query<Entity>(world(), 0, world().change_tick())) {
                std::string shape;
                for (auto c : world().components_of(e))
                    shape += std::string(world().component_name(c)) + ",";
                ++shapes[shape];
            }
            for (const auto& [k, c] : shapes)
                if (c > 10)
                    fmt::print(stderr, "  {} x{}\n", k, c);
            fail(fmt::format("{} entities after the fight against {} before the first", n, baseline));
        }
    }

    void restore_player() {
        if (world().get<combat_mode::combat_resolution::Defeated>(player))
            world().remove<combat_mode::combat_resolution::Defeated>(player);
        if (auto* h = world().get_mut<stats::HealthStat>(player))
            h->value = stats::StatValue::full(h->value.maximum);
        if (auto* m = world().get_mut<stats::ManaStat>(player))
            m->value = stats::StatValue::full(m->value.maximum);
    }

    void run() {
        start_game();
        const std::int64_t baseline = entity_count();
        const auto started = std::chrono::steady_clock::now();
        while (turns < turns_wanted) {
            // Only the running fight's lines are kept for a failure report.
            tail.sink.clear();
            auto creatures = deal_fight();
            if (creatures.empty())
                fail("no creature could be placed");
            std::vector<Entity> joining = creatures;
            joining.push_back(player);
            world().resource_mut<engine::ecs::Messages<combat_mode::transition::EnterCombat>>().write(
                combat_mode::transition::EnterCombat{joining});
            ++fights;
            int frames_in_turn = 0;
            std::uint32_t last_count = 0;
            std::optional<Entity> last_turn;
            bool entered = false;
            frame_began = world().change_tick();
            blows.clear();
            expired.clear();
            health_seen.clear();
            casts_in_flight.clear();
            expiries_read = world().resource<engine::ecs::Messages<combat_mode::summons::SummonExpired>>().next_id();
            blows_read = world().resource<engine::ecs::Messages<combat_mode::animation::AttackExecuted>>().next_id();
            for (int guard = 0;; ++guard) {
                frame();
                pilot.act(world());
                check_frame();
                if (!in_combat()) {
                    if (entered || guard > 30)
                        break;
                    frame_began = world().change_tick();
                    continue;
                }
                entered = true;
                const auto& c = world().resource<CombatState>();
                check_the_fallen(c.current_turn != last_turn ? c.current_turn : std::nullopt);
                check_the_departed();
                check_blows(c.turn_count != last_count || c.current_turn != last_turn);
                if (c.turn_count != last_count || c.current_turn != last_turn) {
                    if (c.turn_count != last_count)
                        ++turns;
                    longest_turn = std::max(longest_turn, frames_in_turn);
                    frames_in_turn = 0;
                    last_count = c.turn_count;
                    last_turn = c.current_turn;
                }
                if (++frames_in_turn > TURN_FRAME_LIMIT)
                    fail(fmt::format("a turn of {} held over {} s of game time ({} frames; queue {}, "
                                     "waiting {}, combatants {})",
                                     c.current_turn ? *c.current_turn : Entity::PLACEHOLDER, TURN_SECONDS,
                                     TURN_FRAME_LIMIT, c.turn_queue.size(), c.waiting_for_animation,
                                     all<With<combat_mode::turn_order::Combatant>>(world()).size()));
                if (c.turn_count > FIGHT_TURN_LIMIT)
                    fail(fmt::format("fight {} lasted over {} turns", fights, FIGHT_TURN_LIMIT));
            }
            if (!entered)
                fail("the fight did not start");
            const bool defeated = world().get<combat_mode::combat_resolution::Defeated>(player) != nullptr;
            (defeated ? lost : won) += 1;
            if (defeated) {
                for (Entity e : creatures)
                    if (world().contains(e))
                        world().despawn(e);
                restore_player();
            }
            for (int i = 0; i < FADE_FRAMES; ++i)
                frame();
            check_clean(baseline);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        fmt::print("soak seed {}: {} turns, {} fights ({} won, {} lost), longest turn {} frames, {:.0f} s, "
                   "{:.0f} turns/s\n",
                   seed, turns, fights, won, lost, longest_turn, seconds,
                   seconds > 0 ? double(turns) / seconds : 0.0);
        std::fflush(stdout);
    }
};

// A count in decimal digits that fits 64 bits, up to 18446744073709551615; nothing for any other text.
std::optional<std::uint64_t> count_of(const std::string& text) {
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return n;
}

// "A-B" or a single "S"; nothing for text that is neither.
std::optional<std::pair<std::uint64_t, std::uint64_t>> seed_range(const std::string& text) {
    const auto dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    const auto a = count_of(first), b = count_of(last);
    if (!a || !b || *a > *b)
        return std::nullopt;
    return std::pair{*a, *b};
}

void usage(std::FILE* to) {
    fmt::print(to, "usage: combat_soak [--turns N] [--seed S | --seeds A-B]\n"
                   "  --turns N     at least N turns for each seed: the fight under way then is played\n"
                   "                to its end (default 10000)\n"
                   "  --seed S      one seed (default 20261217)\n"
                   "  --seeds A-B   every seed from A to B, each in a game of its own\n"
                   "Every seed asked for is played; the run exits 1 if any of them failed.\n");
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t turns = 10000;
    std::pair<std::uint64_t, std::uint64_t> seeds{20261217, 20261217};
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--help" || key == "-h") {
            usage(stdout);
            return 0;
        }
        if (key != "--turns" && key != "--seed" && key != "--seeds") {
            fmt::print(stderr, "combat_soak: unknown option \"{}\"\n", key);
            usage(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            fmt::print(stderr, "combat_soak: {} wants a value\n", key);
            return 2;
        }
        const std::string value = argv[++i];
        if (key == "--turns") {
            const auto n = count_of(value);
            if (!n) {
                fmt::print(stderr,
                           "combat_soak: --turns wants a whole number of turns up to 18446744073709551615, "
                           "not \"{}\"\n",
                           value);
                return 2;
            }
            if (*n == 0) {
                fmt::print(stderr, "combat_soak: --turns wants at least 1 turn, not 0\n");
                return 2;
            }
            turns = *n;
        } else {
            const auto range = seed_range(value);
            if (!range) {
                fmt::print(stderr, "combat_soak: {} wants a seed or a range A-B, not \"{}\"\n", key, value);
                return 2;
            }
            seeds = *range;
        }
    }
    std::uint64_t total_turns = 0, total_fights = 0;
    double total_seconds = 0.0;
    std::vector<std::uint64_t> failed;
    for (std::uint64_t seed = seeds.first;; ++seed) {
        Soak soak(seed, turns);
        try {
            soak.run();
        } catch (const Failure&) {
            failed.push_back(seed);
        }
        total_turns += soak.turns;
        total_fights += soak.fights;
        total_seconds += soak.seconds;
        if (seed == seeds.second)
            break;
    }
    if (!failed.empty()) {
        fmt::print("soak FAILED: seeds {}-{}, {} of them failed ({}), {} turns, {} fights\n", seeds.first,
                   seeds.second, failed.size(), fmt::join(failed, ", "), total_turns, total_fights);
        return 1;
    }
    fmt::print("soak passed: seeds {}-{}, {} turns, {} fights, {:.0f} s\n", seeds.first, seeds.second,
               total_turns, total_fights, total_seconds);
    return 0;
}
