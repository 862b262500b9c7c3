// The hierarchy's lists and links under every way of changing them: direct calls, several changes
// in one command, changes made by an observer. A list may hold a child for a while before the
// child's link moves (a list inserted directly takes its entries at once), so the upkeep must never
// lose track of which lists hold a child, or a child ends up listed twice, listed by its former
// parent, or despawned with it.
// DUSKMERE_HIERARCHY_SEEDS=<n> runs the randomized case over n seeds instead of the usual few.
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <variant>

using namespace engine::ecs;

namespace hierarchy_test {

void apply(World& w, std::function<void(World&)> f) {
    CommandQueue queue;
    Commands(w, queue).queue(std::move(f));
    queue.apply(w);
}

std::vector<Entity> list_of(const World& w, Entity e) {
    const auto* c = w.get<Children>(e);
    return c ? c->entities : std::vector<Entity>{};
}

TEST(HierarchyListing, AChildTakenByTwoListsInOneCommandIsListedOnce) {
    World w;
    Entity a = w.spawn();
    Entity b = w.spawn();
    Entity s = w.spawn(ChildOf{b});
    apply(w, [&](World& world) {
        world.insert(a, Children{{s}});
        world.insert(b, Children{{s}});
    });
    EXPECT_EQ(list_of(w, a), (std::vector<Entity>{s}));
    EXPECT_EQ(descendants(w, a), (std::vector<Entity>{s}));
    EXPECT_EQ(w.get<ChildOf>(s)->parent, a);
    EXPECT_FALSE(w.has<Children>(b));
}

// A list that took the child in and went again in the same command leaves the child with its
// parent, which must let it go when it moves on.
TEST(HierarchyListing, AChildMovedOnAfterAListCameAndWentLeavesItsFormerParent) {
    struct Case {
        const char* name;
        bool despawn_child_first;
    };
    for (const Case& c : {Case{"former parent despawned", false}, Case{"child despawned", true}}) {
        SCOPED_TRACE(c.name);
        World w;
        Entity a = w.spawn();
        Entity b = w.spawn();
        Entity next = w.spawn();
        Entity s = w.spawn(ChildOf{b});
        apply(w, [&](World& world) {
            world.insert(a, Children{{s}});
            world.remove<Children>(a);
        });
        EXPECT_EQ(list_of(w, b), (std::vector<Entity>{s}));
        w.insert(s, ChildOf{next});
        EXPECT_FALSE(w.has<Children>(b));
        EXPECT_EQ(list_of(w, next), (std::vector<Entity>{s}));
        if (c.despawn_child_first) {
            w.despawn(s);
            EXPECT_FALSE(w.has<Children>(b));
            EXPECT_FALSE(w.has<Children>(next));
        } else {
            w.despawn(b);
            EXPECT_TRUE(w.contains(s));
            EXPECT_EQ(list_of(w, next), (std::vector<Entity>{s}));
        }
    }
}

// A child listed by a list inserted directly and despawned before its link moves is not left in
// that list.
TEST(HierarchyListing, AChildDespawnedBeforeItsLinkMovesLeavesTheListThatTookIt) {
    World w;
    Entity a = w.spawn();
    Entity b = w.spawn();
    Entity linked = w.spawn(ChildOf{b});
    Entity loose = w.spawn();
    Entity stays = w.spawn();
    apply(w, [&](World& world) {
        world.insert(a, Children{{linked, loose, stays}});
        world.despawn(linked);
        world.despawn(loose);
    });
    EXPECT_EQ(list_of(w, a), (std::vector<Entity>{stays}));
    EXPECT_FALSE(w.has<Children>(b));
}

// Despawning the children of a wide parent takes them all and leaves the parent without a list;
// the grandchildren go too.
TEST(HierarchyListing, DespawningTheChildrenOfAWideParentTakesThemAll) {
    World w;
    Entity p = w.spawn();
    Entity other = w.spawn();
    std::vector<Entity> kids;
    for (int i = 0; i < 1000; ++i) kids.push_back(w.spawn(ChildOf{p}));
    Entity grandchild = w.spawn(ChildOf{kids[500]});
    Entity cousin = w.spawn(ChildOf{other});
    CommandQueue queue;
    Commands(w, queue).entity(p).despawn_children();
    queue.apply(w);
    EXPECT_TRUE(w.contains(p));
    EXPECT_FALSE(w.has<Children>(p));
    EXPECT_TRUE(std::none_of(kids.begin(), kids.end(), [&](Entity k) { return w.contains(k); }));
    EXPECT_FALSE(w.contains(grandchild));
    EXPECT_EQ(list_of(w, other), (std::vector<Entity>{cousin}));
}

// The ways a group of changes reaches the world: each call on its own, all in one command, all
// inside an observer. Each way must end where the first does.
enum class Mode { Direct, OneCommand, Observer };
constexpr const char* kModes[] = {"direct", "one command", "observer"};
struct Go {};

void run_in(World& w, Mode mode, std::function<void(World&)> f) {
    switch (mode) {
    case Mode::Direct: f(w); break;
    case Mode::OneCommand: apply(w, std::move(f)); break;
    case Mode::Observer:
        add_observer(w, [&f](On<Go>, World& world) { f(world); });
        w.trigger(Go{});
        break;
    }
}

// despawn_children applied where it is called, as a command would be on its own.
void despawn_children_now(World& w, Entity parent) {
    CommandQueue queue;
    Commands(w, queue).entity(parent).despawn_children();
    queue.apply(w);
}

// A child that a list takes away from its parent belongs to that list at once, even while its link
// has yet to move: despawning the parent it left, or that parent's children, does not take it
// along; with two takers it belongs to the last. The taker's own despawn does take it; and a list
// below the child takes it away from its parent too, though the take closes a cycle and is
// refused, leaving the child without a parent.
TEST(HierarchyListing, AChildTakenByAnotherListDoesNotGoWithTheParentItLeft) {
    struct Case {
        const char* name;
        // Runs on the child's parent, the child, and two more entities; returns who should hold
        // the child afterwards (PLACEHOLDER: no one).
        Entity (*run)(World&, Entity parent, Entity child, Entity a, Entity b);
        bool child_goes;
    };
    const Case cases[] = {
        {"taken, then its parent despawned",
         [](World& w, Entity parent, Entity child, Entity a, Entity) {
             w.insert(a, Children{{child}});
             w.despawn(parent);
             return a;
         },
         false},
        {"taken by two lists, then the first taker despawned",
         [](World& w, Entity, Entity child, Entity a, Entity b) {
             w.insert(a, Children{{child}});
             w.insert(b, Children{{child}});
             w.despawn(a);
             return b;
         },
         false},
        {"taken by two lists, its parent's list removed, then the first taker despawned",
         [](World& w, Entity parent, Entity child, Entity a, Entity b) {
             w.insert(a, Children{{child}});
             w.insert(b, Children{{child}});
             w.remove<Children>(parent);
             w.despawn(a);
             return b;
         },
         false},
        {"taken, then its parent's children despawned",
         [](World& w, Entity parent, Entity child, Entity a, Entity) {
             w.insert(a, Children{{child}});
             despawn_children_now(w, parent);
             return a;
         },
         false},
        {"taken, then the taker despawned",
         [](World& w, Entity, Entity child, Entity a, Entity) {
             w.insert(a, Children{{child}});
             w.despawn(a);
             return Entity::PLACEHOLDER;
         },
         true},
        {"taken by a list below it, then its parent despawned",
         [](World& w, Entity parent, Entity child, Entity a, Entity) {
             w.insert(a, ChildOf{child});
             w.insert(a, Children{{child}});
             w.despawn(parent);
             return Entity::PLACEHOLDER;
         },
         false},
    };
    engine::log::CaptureSink quiet; // the refused cycle warns
    for (const Case& c : cases)
        for (Mode mode : {Mode::Direct, Mode::OneCommand, Mode::Observer}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.name, kModes[int(mode)]));
            World w;
            Entity parent = w.spawn();
            Entity a = w.spawn();
            Entity b = w.spawn();
            Entity child = w.spawn(ChildOf{parent});
            Entity grandchild = w.spawn(ChildOf{child});
            Entity holder = Entity::PLACEHOLDER;
            run_in(w, mode, [&](World& world) { holder = c.run(world, parent, child, a, b); });
            EXPECT_EQ(w.contains(grandchild), !c.child_goes);
            if (w.contains(child) == c.child_goes) {
                ADD_FAILURE() << (c.child_goes ? "the child lives on" : "the child is gone");
                continue;
            }
            if (c.child_goes) continue;
            const auto* link = w.get<ChildOf>(child);
            EXPECT_EQ(link ? link->parent : Entity::PLACEHOLDER, holder)
                << "the child's parent is " << (link ? link->parent.to_string() : "none");
            const auto* below = w.get<ChildOf>(grandchild);
            EXPECT_TRUE(below && below->parent == child);
            for (Entity other : {parent, a, b}) {
                if (!w.contains(other)) continue;
                const auto want = other == holder ? std::vector<Entity>{child} : std::vector<Entity>{};
                EXPECT_EQ(list_of(w, other), want) << other.to_string();
            }
        }
}

// ---------------------------------------------------------------- randomized against a model

// A plain picture of the hierarchy: who is alive, each child's parent, each parent's list.
struct Model {
    std::set<Entity> alive;
    std::map<Entity, Entity> parent;
    std::map<Entity, std::vector<Entity>> lists;

    bool is_alive(Entity e) const { return alive.contains(e); }
    void unlist(Entity s) {
        auto it = parent.find(s);
        if (it == parent.end()) return;
        auto& l = lists[it->second];
        l.erase(std::find(l.begin(), l.end(), s));
        if (l.empty()) lists.erase(it->second);
        parent.erase(it);
    }
    bool above(Entity s, Entity e) const { // s is a proper ancestor of e
        for (auto it = parent.find(e); it != parent.end(); it = parent.find(it->second))
            if (it->second == s) return true;
        return false;
    }
    void attach(Entity s, Entity p) {
        if (!is_alive(s)) return;
        unlist(s);
        if (s == p || !is_alive(p) || above(s, p)) return; // refused
        parent[s] = p;
        lists[p].push_back(s);
    }
    void detach(Entity s) { unlist(s); }
    void despawn(Entity e) {
        if (!is_alive(e)) return;
        unlist(e);
        std::vector<Entity> stack{e};
        while (!stack.empty()) {
            Entity cur = stack.back();
            stack.pop_back();
            if (auto it = lists.find(cur); it != lists.end()) {
                for (Entity c : it->second) {
                    parent.erase(c);
                    stack.push_back(c);
                }
                lists.erase(it);
            }
            alive.erase(cur);
        }
    }
    void despawn_children(Entity p) {
        if (auto it = lists.find(p); it != lists.end())
            for (Entity c : std::vector<Entity>(it->second)) despawn(c);
    }
    void insert_list(Entity p, const std::vector<Entity>& given) {
        if (!is_alive(p)) return;
        std::vector<Entity> fresh;
        for (Entity s : given)
            if (s != p && is_alive(s) && std::find(fresh.begin(), fresh.end(), s) == fresh.end()) fresh.push_back(s);
        for (Entity s : lists[p])
            if (std::find(fresh.begin(), fresh.end(), s) == fresh.end()) parent.erase(s);
        lists[p] = fresh;
        for (Entity s : fresh) {
            auto it = parent.find(s);
            if (it != parent.end() && it->second == p) continue;
            if (it != parent.end()) unlist(s);
            if (above(s, p)) {
                auto& l = lists[p];
                l.erase(std::find(l.begin(), l.end(), s));
            } else {
                parent[s] = p;
            }
        }
        if (lists[p].empty()) lists.erase(p);
    }
    void remove_list(Entity p) {
        if (auto it = lists.find(p); it != lists.end()) {
            for (Entity s : it->second) parent.erase(s);
            lists.erase(it);
        }
    }
    // Takes the world's state as it is (after a step the model cannot follow exactly).
    void read(const World& w) {
        parent.clear();
        lists.clear();
        for (auto it = alive.begin(); it != alive.end();)
            it = w.contains(*it) ? std::next(it) : alive.erase(it);
        for (Entity e : alive) {
            if (const auto* c = w.get<ChildOf>(e)) parent[e] = c->parent;
            if (const auto* l = w.get<Children>(e); l && !l->empty()) lists[e] = l->entities;
        }
    }
};

struct Spawn {};
struct Attach {
    Entity child, parent;
};
struct Detach {
    Entity child;
};
struct Despawn {
    Entity e;
};
struct DespawnChildren {
    Entity parent;
};
struct InsertList {
    Entity parent;
    std::vector<Entity> list;
};
struct RemoveList {
    Entity parent;
};
using Op = std::variant<Spawn, Attach, Detach, Despawn, DespawnChildren, InsertList, RemoveList>;

std::string describe(const Op& op) {
    return std::visit(
        [](const auto& o) -> std::string {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Spawn>) return "spawn";
            else if constexpr (std::is_same_v<O, Attach>) return fmt::format("attach {} to {}", o.child, o.parent);
            else if constexpr (std::is_same_v<O, Detach>) return fmt::format("detach {}", o.child);
            else if constexpr (std::is_same_v<O, Despawn>) return fmt::format("despawn {}", o.e);
            else if constexpr (std::is_same_v<O, DespawnChildren>) return fmt::format("despawn children of {}", o.parent);
            else if constexpr (std::is_same_v<O, InsertList>) return fmt::format("insert list [{}] on {}", fmt::join(o.list, " "), o.parent);
            else return fmt::format("remove list of {}", o.parent);
        },
        op);
}

void model_op(Model& m, const Op& op, Entity spawned) {
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Spawn>) m.alive.insert(spawned);
            else if constexpr (std::is_same_v<O, Attach>) m.attach(o.child, o.parent);
            else if constexpr (std::is_same_v<O, Detach>) m.detach(o.child);
            else if constexpr (std::is_same_v<O, Despawn>) m.despawn(o.e);
            else if constexpr (std::is_same_v<O, DespawnChildren>) m.despawn_children(o.parent);
            else if constexpr (std::is_same_v<O, InsertList>) m.insert_list(o.parent, o.list);
            else m.remove_list(o.parent);
        },
        op);
}

// Runs an operation on the world at once; despawn_children, a command, goes to `later`.
Entity world_op(World& w, CommandQueue& later, const Op& op) {
    Entity spawned = Entity::PLACEHOLDER;
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Spawn>) spawned = w.spawn_empty();
            else if constexpr (std::is_same_v<O, Attach>) w.insert(o.child, ChildOf{o.parent});
            else if constexpr (std::is_same_v<O, Detach>) w.template remove<ChildOf>(o.child);
            else if constexpr (std::is_same_v<O, Despawn>) w.despawn(o.e);
            else if constexpr (std::is_same_v<O, DespawnChildren>) Commands(w, later).entity(o.parent).despawn_children();
            else if constexpr (std::is_same_v<O, InsertList>) w.insert(o.parent, Children{o.list});
            else w.template remove<Children>(o.parent);
        },
        op);
    return spawned;
}

// The same operation as a command.
Entity command_op(Commands& c, const Op& op) {
    Entity spawned = Entity::PLACEHOLDER;
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Spawn>) spawned = c.spawn_empty().id();
            else if constexpr (std::is_same_v<O, Attach>) c.entity(o.child).try_insert(ChildOf{o.parent});
            else if constexpr (std::is_same_v<O, Detach>) c.entity(o.child).template remove<ChildOf>();
            else if constexpr (std::is_same_v<O, Despawn>) c.entity(o.e).try_despawn();
            else if constexpr (std::is_same_v<O, DespawnChildren>) c.entity(o.parent).despawn_children();
            else if constexpr (std::is_same_v<O, InsertList>) c.entity(o.parent).try_insert(Children{o.list});
            else c.entity(o.parent).template remove<Children>();
        },
        op);
    return spawned;
}

struct Mix {};

// How a step's operations reach the world.
enum class Way {
    Direct,            // one call at a time, each with its follow-up work done before the next
    OneCommand,        // all inside one command
    ObserverWorld,     // all inside an observer, through its World&
    ObserverCommands,  // queued by an observer, one command each
};

class Soak {
public:
    explicit Soak(std::uint32_t seed) : rng_(seed) {
        add_observer(w_, [this](On<Mix>, World& world) {
            if (by_commands_) return;
            CommandQueue later;
            for (const Op& op : *pending_) {
                record_spawn(world_op(world, later, op));
                if (settling_) later.apply(world);
            }
            world.deferred().append(later);
        });
        add_observer(w_, [this](On<Mix>, Commands c) {
            if (!by_commands_) return;
            for (const Op& op : *pending_) record_spawn(command_op(c, op));
        });
    }

    void step(int index) {
        const Way way = Way(pick(4));
        // Half the groups in one command or an observer's World& are ones the model can follow.
        settling_ = (way == Way::OneCommand || way == Way::ObserverWorld) && pick(2) == 0;
        std::vector<Op> ops = settling_ ? settling_ops() : std::vector<Op>{};
        const int n = way == Way::Direct ? 1 : 1 + pick(5);
        for (int i = 0; !settling_ && i < n; ++i) ops.push_back(random_op());
        if (ops.empty()) ops.push_back(Spawn{});
        constexpr const char* kWays[] = {"direct", "one command", "observer's World&", "observer's commands"};
        std::string trace =
            fmt::format("step {}, {}{}:", index, kWays[int(way)], settling_ ? ", settling" : "");
        for (const Op& op : ops) trace += "\n  " + describe(op);
        SCOPED_TRACE(trace);

        const std::set<Entity> before = model_.alive;
        const std::map<Entity, Entity> parents_before = model_.parent;
        spawned_.clear();
        pending_ = &ops;
        switch (way) {
        case Way::Direct: {
            CommandQueue later;
            record_spawn(world_op(w_, later, ops[0]));
            later.apply(w_);
            break;
        }
        case Way::OneCommand:
            apply(w_, [&](World& world) {
                CommandQueue later;
                for (const Op& op : ops) {
                    record_spawn(world_op(world, later, op));
                    if (settling_) later.apply(world);
                }
                world.deferred().append(later);
            });
            break;
        case Way::ObserverWorld:
        case Way::ObserverCommands:
            by_commands_ = way == Way::ObserverCommands;
            w_.trigger(Mix{});
            by_commands_ = false;
            break;
        }
        pending_ = nullptr;
        const bool settling = std::exchange(settling_, false);

        // Where the world took each operation in turn, with its follow-up work done before the
        // next, or the group is one whose follow-up work settles as it would then, the model
        // follows exactly; otherwise it takes the world's state once checked.
        const bool exact = way == Way::Direct || way == Way::ObserverCommands || settling;
        if (exact) {
            std::size_t next_spawn = 0;
            for (const Op& op : ops)
                model_op(model_, op, std::holds_alternative<Spawn>(op) ? spawned_[next_spawn++] : Entity::PLACEHOLDER);
            expect_model();
        } else {
            for (Entity e : spawned_) model_.alive.insert(e);
            expect_only_doomed_died(ops, before, parents_before);
            model_.read(w_);
        }
        expect_consistent();
        for (Entity e : before)
            if (!model_.alive.contains(e)) dead_.push_back(e);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Entity any_entity() {
        // Mostly the living; now and then a dead handle.
        if (!dead_.empty() && pick(10) == 0) return dead_[std::size_t(pick(int(dead_.size())))];
        if (model_.alive.empty()) return Entity::PLACEHOLDER;
        auto it = model_.alive.begin();
        std::advance(it, pick(int(model_.alive.size())));
        return *it;
    }
    // A parent from the few that the ops share, so that lists grow and meet.
    Entity parent_like() {
        if (model_.lists.empty() || pick(3) == 0) return any_entity();
        auto it = model_.lists.begin();
        std::advance(it, pick(int(model_.lists.size())));
        return it->first;
    }

    Op random_op() {
        if (model_.alive.size() < 3 || (model_.alive.size() < 24 && pick(8) == 0)) return Spawn{};
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: return Attach{any_entity(), parent_like()};
        case 3: return Detach{any_entity()};
        case 4: return Despawn{any_entity()};
        case 5: return DespawnChildren{parent_like()};
        case 6:
        case 7:
        case 8: {
            InsertList l{parent_like(), {}};
            const int n = pick(5);
            for (int i = 0; i < n; ++i) {
                const int kind = pick(8);
                if (kind == 0 && !l.list.empty()) l.list.push_back(l.list[std::size_t(pick(int(l.list.size())))]);
                else if (kind == 1) l.list.push_back(l.parent);
                else l.list.push_back(any_entity());
            }
            return l;
        }
        case 9: return RemoveList{parent_like()};
        case 10: return Spawn{};
        default: return Attach{any_entity(), any_entity()};
        }
    }

    // A group of changes that one command or an observer's World& ends as direct calls would,
    // though their follow-up work waits for the end: links changed first; then lists taking
    // children in (each list once, none taking back a child an earlier list took from it); then
    // perhaps a despawn or despawn_children, mostly of a parent a child was taken from. Left out
    // are the groups whose ends differ by design: a despawn that at once reaches a list a link of
    // the group has yet to reach, or a list whose link moves another take leans on (a list gone
    // before its links move leaves them where they were), and any despawn after a take that
    // closes a cycle (the refusal is found when the links move, after the despawn).
    // despawn_children is applied where it stands, seeing the lists as they are then.
    std::vector<Op> settling_ops() {
        Model m = model_;
        std::vector<Op> ops;
        std::set<Entity> unsettled; // lists not to be despawned at once
        std::set<Entity> owners;
        std::vector<std::pair<Entity, std::vector<Entity>>> moves; // each list and the children it moved
        std::vector<Entity> left;                                  // parents a list took a child from
        bool closes_cycle = false;
        auto parent_in = [](const std::map<Entity, Entity>& parents, Entity e) {
            const auto it = parents.find(e);
            return it == parents.end() ? Entity::PLACEHOLDER : it->second;
        };
        auto on_way_up = [&](const Model& model, Entity from, const std::vector<Entity>& any) {
            for (Entity up = from; up != Entity::PLACEHOLDER; up = parent_in(model.parent, up))
                if (std::find(any.begin(), any.end(), up) != any.end()) return true;
            return false;
        };
        for (int i = pick(3); i > 0; --i) {
            const Entity s = any_entity();
            if (pick(3) == 0) {
                ops.push_back(Detach{s});
                m.detach(s);
                continue;
            }
            const Entity p = parent_like();
            // A refused link lingers till the end, in the way of the cycle checks after it.
            if (!m.is_alive(s) || s == p || !m.is_alive(p) || m.above(s, p)) continue;
            ops.push_back(Attach{s, p});
            m.attach(s, p);
            unsettled.insert(p);
        }
        const Model settled = m;
        for (int i = pick(4); i > 0; --i) {
            InsertList l{parent_like(), {}};
            if (!m.is_alive(l.parent) || owners.contains(l.parent) || unsettled.contains(l.parent)) continue;
            for (int k = 1 + pick(4); k > 0; --k) {
                const Entity s = !l.list.empty() && pick(5) == 0 ? l.list.back() : any_entity();
                if (parent_in(settled.parent, s) == l.parent && parent_in(m.parent, s) != l.parent) continue;
                l.list.push_back(s);
                closes_cycle |= m.is_alive(s) && m.above(s, l.parent);
            }
            owners.insert(l.parent);
            const std::map<Entity, Entity> before_take = m.parent;
            m.insert_list(l.parent, l.list);
            auto& moved = moves.emplace_back(l.parent, std::vector<Entity>{}).second;
            for (Entity s : l.list) {
                const Entity from = parent_in(before_take, s);
                if (parent_in(m.parent, s) != l.parent || from == l.parent) continue;
                moved.push_back(s);
                if (from != Entity::PLACEHOLDER) left.push_back(from);
            }
            ops.push_back(std::move(l));
        }
        // A take's cycle check walks up from its list when the links move; a child that another
        // list moved on that way is still where it was, had that list gone at once.
        for (const auto& [owner, moved] : moves)
            for (const auto& [other, _] : moves)
                if (other != owner && (on_way_up(settled, other, moved) || on_way_up(m, other, moved)))
                    unsettled.insert(owner);
        if (!closes_cycle && pick(3) != 0) {
            const Entity e =
                !left.empty() && pick(4) != 0 ? left[std::size_t(pick(int(left.size())))] : parent_like();
            const bool children = pick(2) == 0;
            bool at_once = unsettled.contains(e);
            for (Entity x : unsettled)
                at_once |= children && (parent_in(settled.parent, x) == e || parent_in(m.parent, x) == e);
            if (!at_once) ops.push_back(children ? Op{DespawnChildren{e}} : Op{Despawn{e}});
        }
        return ops;
    }

    void record_spawn(Entity e) {
        if (e != Entity::PLACEHOLDER) spawned_.push_back(e);
    }

    void expect_model() {
        std::set<Entity> alive;
        for (Entity e : w_.entities()) alive.insert(e);
        if (alive != model_.alive) {
            std::string gone, kept;
            for (Entity e : model_.alive)
                if (!alive.contains(e)) gone += " " + e.to_string();
            for (Entity e : alive)
                if (!model_.alive.contains(e)) kept += " " + e.to_string();
            FAIL() << "despawned, though direct calls keep them:" << gone
                   << "; alive, though direct calls despawn them:" << kept;
        }
        for (Entity e : model_.alive) {
            const auto* link = w_.get<ChildOf>(e);
            auto p = model_.parent.find(e);
            const Entity want = p == model_.parent.end() ? Entity::PLACEHOLDER : p->second;
            EXPECT_EQ(link ? link->parent : Entity::PLACEHOLDER, want) << "the parent of " << e.to_string();
            auto l = model_.lists.find(e);
            EXPECT_EQ(list_of(w_, e), l == model_.lists.end() ? std::vector<Entity>{} : l->second) << e.to_string();
        }
    }

    // Lists and links agree, each child once, nothing dead in them; and the world's own record of
    // which lists hold a child says what the lists say.
    void expect_consistent() {
        const std::vector<Entity> alive = w_.entities();
        std::map<Entity, std::vector<Entity>> lists;
        for (Entity e : alive) lists[e] = list_of(w_, e);
        for (Entity e : alive) {
            const std::vector<Entity>& list = lists[e];
            std::set<Entity> seen;
            for (Entity s : list) {
                EXPECT_TRUE(seen.insert(s).second) << e.to_string() << " lists " << s.to_string() << " twice";
                EXPECT_TRUE(w_.contains(s)) << e.to_string() << " lists the dead " << s.to_string();
                const auto* link = w_.get<ChildOf>(s);
                EXPECT_TRUE(link && link->parent == e) << e.to_string() << " lists " << s.to_string() << ", which is not its child";
            }
            if (const auto* link = w_.get<ChildOf>(e)) {
                EXPECT_TRUE(w_.contains(link->parent)) << e.to_string() << "'s parent " << link->parent.to_string() << " is dead";
                const std::vector<Entity> up = list_of(w_, link->parent);
                EXPECT_NE(std::find(up.begin(), up.end(), e), up.end()) << link->parent.to_string() << " does not list " << e.to_string();
            }
            for (Entity t : alive) {
                const std::vector<Entity>& l = lists[t];
                EXPECT_EQ(engine::ecs::detail::relationship_listed_in<ChildOf>(w_, e, t), std::find(l.begin(), l.end(), e) != l.end())
                    << "whether " << t.to_string() << " lists " << e.to_string();
            }
        }
    }

    // Several operations at once: the model cannot say who died, but only entities that a despawn
    // named, that the step moved or listed, or that stood below one of those, may have.
    void expect_only_doomed_died(const std::vector<Op>& ops, const std::set<Entity>& before,
                                 const std::map<Entity, Entity>& parents_before) {
        std::set<Entity> named;
        for (const Op& op : ops)
            std::visit(
                [&](const auto& o) {
                    using O = std::decay_t<decltype(o)>;
                    if constexpr (std::is_same_v<O, Attach>) {
                        named.insert({o.child, o.parent});
                    }
                    else if constexpr (std::is_same_v<O, Detach>) named.insert(o.child);
                    else if constexpr (std::is_same_v<O, Despawn>) named.insert(o.e);
                    else if constexpr (std::is_same_v<O, DespawnChildren>) named.insert(o.parent);
                    else if constexpr (std::is_same_v<O, InsertList>) {
                        named.insert(o.parent);
                        named.insert(o.list.begin(), o.list.end());
                    } else if constexpr (std::is_same_v<O, RemoveList>) named.insert(o.parent);
                },
                op);
        auto doomed = [&](Entity e) {
            for (Entity cur = e;;) {
                if (named.contains(cur)) return true;
                auto it = parents_before.find(cur);
                if (it == parents_before.end()) return false;
                cur = it->second;
            }
        };
        for (Entity e : before)
            EXPECT_TRUE(w_.contains(e) || doomed(e)) << e.to_string() << " died, though nothing in the step reached it";
    }

    std::mt19937 rng_;
    World w_;
    Model model_;
    std::vector<Entity> dead_;
    std::vector<Entity> spawned_;
    const std::vector<Op>* pending_ = nullptr;
    bool by_commands_ = false;
    bool settling_ = false;
};

TEST(HierarchyListing, RandomChangesKeepListsAndLinksInStep) {
    std::uint32_t seeds = 48;
    if (const char* env = std::getenv("DUSKMERE_HIERARCHY_SEEDS")) seeds = std::uint32_t(std::strtoul(env, nullptr, 10));
    engine::log::CaptureSink quiet; // refused links and missing entities warn
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        Soak soak(seed);
        for (int i = 0; i < 300; ++i) {
            soak.step(i);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace hierarchy_test
