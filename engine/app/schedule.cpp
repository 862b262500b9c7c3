/*
 * Turns systems, sets and run conditions into a single-threaded execution order and runs it
 * against a world. Adding systems or configuring sets only records entries and marks the schedule
 * dirty; the next run or execution_order call rebuilds. The rebuild checks the set hierarchy,
 * reduces chains, set rules and system rules to edges between system indices, and sorts them.
 * Running walks that order, evaluates conditions, and applies deferred commands as late as the
 * ordering allows. Conditions are shared immutable trees, instantiated separately wherever they
 * are attached so that each use has its own system state.
 */
#include "engine/app/schedule.hpp"

#include "engine/log/log.hpp"

#include <algorithm>
#include <queue>

namespace engine::app {

namespace {
constexpr std::string_view kTarget = "engine::app::schedule";
// Type id for the sets made here on behalf of groups. Together with the running number from
// anonymous_sets it tells one group's set from another's within a schedule.
constexpr std::uint32_t kAnonymousType = 0xFFFFFFFFu;
} // namespace

std::string ScheduleLabel::to_string() const {
    // Indexed by the label's value, so the names must stay in the order of those values: value 3
    // gives "StateTransition". Labels of another kind print as, for example, "OnEnter(Type::2)".
    static constexpr std::string_view builtin[] = {"Startup", "First",  "PreUpdate",  "StateTransition",
                                                   "FixedUpdate", "Update", "PostUpdate", "Last"};
    if (kind == 0 && value >= 0 && value < 8) return std::string(builtin[value]);
    return fmt::format("{}({}::{})", kind == 1 ? "OnEnter" : "OnExit", type_name, value);
}

// ---------------------------------------------------------------- conditions

Condition Condition::named(std::string name) const {
    // Nodes are shared between copies of a condition and never altered, so renaming copies the top
    // node. Its operands stay shared, and other holders keep the old name.
    auto node = std::make_shared<Node>(*node_);
    node->name = std::move(name);
    return Condition(std::shared_ptr<const Node>(std::move(node)));
}

// Copies the node tree into a tree of instances, calling make() at each System leaf. Two uses of
// one condition therefore get separate systems, and running one does not advance the other.
std::unique_ptr<Condition::Instance> Condition::instantiate() const {
    // A lambda cannot name itself, so it receives itself as the first argument in order to
    // recurse.
    auto build = [](auto& self, const Node& n) -> std::unique_ptr<Instance> {
        auto inst = std::make_unique<Instance>();
        inst->kind = n.kind;
        inst->name = n.name;
        if (n.kind == Node::Kind::System) inst->system = n.make();
        if (n.a) inst->a = self(self, *n.a);
        if (n.b) inst->b = self(self, *n.b);
        return inst;
    };
    return build(build, *node_);
}

// Evaluates the tree recursively against the world. And and Or stop as soon as the left side
// decides, so a system on the right does not run in that evaluation.
bool Condition::evaluate(Instance& inst, World& world) {
    switch (inst.kind) {
    case Node::Kind::System: {
        auto& sys = *inst.system;
        // A condition whose parameters cannot be supplied is reported and counts as false; a
        // surrounding Not turns that into true.
        if (auto err = sys.validate(world)) {
            ecs::report_param_error(sys, *err);
            return false;
        }
        bool out = false;
        sys.run(world, nullptr, &out, nullptr);
        // Commands queued by a condition are applied at once rather than joining the pending list
        // of the run, so whatever is evaluated next sees them.
        if (sys.has_deferred()) sys.apply_deferred(world);
        return out;
    }
    case Node::Kind::Not: return !evaluate(*inst.a, world);
    case Node::Kind::And: return evaluate(*inst.a, world) && evaluate(*inst.b, world);
    case Node::Kind::Or: return evaluate(*inst.a, world) || evaluate(*inst.b, world);
    }
    return false;
}

// Wraps the operand's node without copying it. The name is built from the operand's name at this
// moment, so naming the operand later does not change it.
Condition not_(Condition c) {
    auto node = std::make_shared<Condition::Node>();
    node->kind = Condition::Node::Kind::Not;
    node->name = "!" + c.name();
    node->a = c.node();
    return Condition(std::shared_ptr<const Condition::Node>(std::move(node)));
}

Condition and_(Condition a, Condition b) {
    auto node = std::make_shared<Condition::Node>();
    node->kind = Condition::Node::Kind::And;
    node->name = a.name() + " && " + b.name();
    node->a = a.node();
    node->b = b.node();
    return Condition(std::shared_ptr<const Condition::Node>(std::move(node)));
}

Condition or_(Condition a, Condition b) {
    auto node = std::make_shared<Condition::Node>();
    node->kind = Condition::Node::Kind::Or;
    node->name = a.name() + " || " + b.name();
    node->a = a.node();
    node->b = b.node();
    return Condition(std::shared_ptr<const Condition::Node>(std::move(node)));
}

// ---------------------------------------------------------------- schedule

struct Schedule::Impl {
    using Conditions = std::vector<std::unique_ptr<Condition::Instance>>;
    // One added system with everything it inherited from the groups around it. Its position in the
    // systems list is its index in the edges, the order and the ancestor bits, so entries must not
    // be moved or removed without rebuilding all of these.
    struct SysEntry {
        std::unique_ptr<SystemBase> sys;
        std::vector<SystemSet> sets;
        std::vector<OrderTarget> before, after;
        Conditions conditions;
    };
    // One set and the rules given to it. Parents are the sets that contain it, and its ordering
    // rules apply to every member, including those that belong through nested sets.
    struct SetEntry {
        SystemSet set;
        std::vector<SystemSet> parents;
        std::vector<OrderTarget> before, after;
        Conditions conditions;
    };

    std::vector<SysEntry> systems;
    std::vector<SetEntry> sets;
    // Pairs of system indices, first before second, recorded while adding because the nesting of
    // the groups is not kept afterwards.
    std::vector<std::pair<std::size_t, std::size_t>> chain_edges;
    // Consecutive sets of chained set configurations, first before second. They are kept by value
    // and resolved to indices in build, when membership is known.
    std::vector<std::pair<SystemSet, SystemSet>> set_edges;
    std::int64_t anonymous_sets = 0;

    // True when the three fields below no longer match the recorded entries. Whatever changes
    // systems or sets must set it; build clears it as its last step.
    bool dirty = true;
    std::vector<std::size_t> order;
    std::vector<std::vector<std::uint64_t>> ancestors; // per system index, bits over system indices
    std::vector<std::vector<std::size_t>> condition_sets; // per system index: sets with conditions

    static Conditions instantiate(const std::vector<Condition>& cs) {
        Conditions out;
        for (const auto& c : cs) out.push_back(c.instantiate());
        return out;
    }

    // Finds the set or registers an empty one, so a set may be named before it is configured.
    // Registering can reallocate the list, so references into sets do not survive a call, while
    // indices stay valid because sets are never removed.
    std::size_t set_index(const SystemSet& s) {
        for (std::size_t i = 0; i < sets.size(); ++i)
            if (sets[i].set == s) return i;
        sets.push_back(SetEntry{s, {}, {}, {}, {}});
        return sets.size() - 1;
    }

    // Flattens a configuration tree and returns the indices of the systems found in it. Sets and
    // ordering rules pass down to each leaf, while group conditions are attached through a set.
    // Systems are moved out of the tree, so it cannot be added a second time.
    std::vector<std::size_t> add(SystemConfigs& c, const std::vector<SystemSet>& inherited_sets,
                                 const std::vector<OrderTarget>& inherited_before,
                                 const std::vector<OrderTarget>& inherited_after) {
        auto sets_here = inherited_sets;
        sets_here.insert(sets_here.end(), c.sets_.begin(), c.sets_.end());
        auto before = inherited_before;
        before.insert(before.end(), c.before_.begin(), c.before_.end());
        auto after = inherited_after;
        after.insert(after.end(), c.after_.begin(), c.after_.end());
        if (c.leaf_) {
            SysEntry e;
            e.sys = std::move(c.leaf_->system);
            e.sets = std::move(sets_here);
            e.before = std::move(before);
            e.after = std::move(after);
            e.conditions = instantiate(c.conditions_);
            systems.push_back(std::move(e));
            return {systems.size() - 1};
        }
        if (!c.conditions_.empty()) {
            // Conditions on a group are evaluated once for the whole group.
            SystemSet anon{kAnonymousType, anonymous_sets++, "anonymous set", true};
            auto idx = set_index(anon);
            sets[idx].conditions = instantiate(c.conditions_);
            sets_here.push_back(anon);
        }
        std::vector<std::size_t> all;
        std::vector<std::size_t> previous;
        for (auto& child : c.children_) {
            auto leaves = add(child, sets_here, before, after);
            // Each leaf of one child comes before each leaf of the next. For a chain of (a, b) and
            // then c this adds a→c and b→c, and nothing between a and b. Only neighbouring
            // children need edges, as the order carries over to later ones.
            if (c.chained_)
                for (auto a : previous)
                    for (auto b : leaves) chain_edges.emplace_back(a, b);
            all.insert(all.end(), leaves.begin(), leaves.end());
            previous = std::move(leaves);
        }
        return all;
    }

    // A set that contains itself through its parents, or that is ordered against a set it belongs
    // to, cannot be ordered; both are refused like system-level cycles.
    void check_set_hierarchy(const ScheduleLabel& label) {
        for (std::size_t s = 0; s < sets.size(); ++s) {
            const auto parents = sets[s].parents; // set_index may grow the list
            for (const auto& p : parents) set_index(p);
        }
        for (const auto& [a, b] : set_edges) {
            set_index(a);
            set_index(b);
        }
        // The matrix below is sized by this count. Sets named as parents or in chains are
        // registered above, so the lookups that follow do not grow the list.
        const std::size_t m = sets.size();
        std::vector<std::vector<bool>> above(m, std::vector<bool>(m, false)); // above[s][p]: s is inside p
        for (std::size_t s = 0; s < m; ++s) {
            std::vector<std::size_t> stack;
            for (const auto& p : sets[s].parents) stack.push_back(set_index(p));
            while (!stack.empty()) {
                auto p = stack.back();
                stack.pop_back();
                // Skipping containers already marked lets the walk end even when the parents form
                // a cycle. A set that reaches itself is then marked above[s][s], which is what the
                // check below looks for.
                if (above[s][p]) continue;
                above[s][p] = true;
                for (const auto& q : sets[p].parents) stack.push_back(set_index(q));
            }
        }
        std::string names;
        for (std::size_t s = 0; s < m; ++s)
            if (above[s][s]) names += (names.empty() ? "" : ", ") + sets[s].set.name;
        if (!names.empty())
            log::fatal(fmt::format("Schedule {} has a set hierarchy cycle among: {}", label.to_string(), names));
        // Sets related this way share members, so one cannot run wholly before the other. Sets
        // that merely overlap, with neither inside the other, are not refused here.
        auto related = [&](std::size_t a, std::size_t b) { return a == b || above[a][b] || above[b][a]; };
        auto refuse = [&](std::size_t a, std::size_t b) {
            log::fatal(fmt::format("Schedule {} has an ordering cycle among: {}, {} (one set contains the other)",
                                   label.to_string(), sets[a].set.name, sets[b].set.name));
        };
        for (std::size_t s = 0; s < m; ++s)
            for (const auto* list : {&sets[s].before, &sets[s].after})
                for (const auto& t : *list)
                    if (t.set) {
                        // The value m stands for not found: a rule may name a set that nobody
                        // registered, and it is then ignored.
                        std::size_t other = m;
                        for (std::size_t k = 0; k < m; ++k)
                            if (sets[k].set == *t.set) other = k;
                        if (other < m && related(s, other)) refuse(s, other);
                    }
        for (const auto& [a, b] : set_edges) {
            auto ia = set_index(a), ib = set_index(b);
            if (ia < m && ib < m && related(ia, ib)) refuse(ia, ib);
        }
    }

    // Recomputes order, ancestors and condition_sets from the recorded entries. The hierarchy
    // check must come first, since it registers the parent and chained sets and rejects cyclic
    // nesting.
    void build(const ScheduleLabel& label) {
        check_set_hierarchy(label);
        const std::size_t n = systems.size();
        // Set membership, following set parents transitively.
        std::vector<std::vector<std::size_t>> closure(n);
        std::vector<std::vector<std::size_t>> members(sets.size());
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<std::size_t> stack;
            for (const auto& s : systems[i].sets) stack.push_back(set_index(s));
            while (!stack.empty()) {
                auto s = stack.back();
                stack.pop_back();
                // A set can be reached by several paths, for instance through two parents that
                // share a container. Each is kept once, so the system appears once in members.
                if (std::find(closure[i].begin(), closure[i].end(), s) != closure[i].end()) continue;
                closure[i].push_back(s);
                for (const auto& p : sets[s].parents) stack.push_back(set_index(p));
            }
        }
        // Sized again because the loop above may have registered sets that only systems had named.
        members.assign(sets.size(), {});
        for (std::size_t i = 0; i < n; ++i)
            for (auto s : closure[i]) members[s].push_back(i);

        // Resolves an ordering rule to system indices. A key matches every system added with it,
        // so one function added twice gives two targets. A rule whose target has no systems yields
        // nothing and constrains nothing.
        auto targets = [&](const OrderTarget& t) {
            std::vector<std::size_t> out;
            if (t.set) {
                for (std::size_t s = 0; s < sets.size(); ++s)
                    if (sets[s].set == *t.set) out = members[s];
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    if (systems[i].sys->key == t.key) out.push_back(i);
            }
            return out;
        };

        std::vector<std::vector<std::size_t>> succ(n);
        // Records that a runs before b. Self-edges are dropped so that a system ordered against a
        // set it belongs to is ordered against the other members only.
        auto edge = [&](std::size_t a, std::size_t b) {
            if (a != b) succ[a].push_back(b);
        };
        for (auto [a, b] : chain_edges) edge(a, b);
        for (std::size_t i = 0; i < n; ++i) {
            for (const auto& t : systems[i].before)
                for (auto j : targets(t)) edge(i, j);
            for (const auto& t : systems[i].after)
                for (auto j : targets(t)) edge(j, i);
        }
        for (std::size_t s = 0; s < sets.size(); ++s) {
            for (const auto& t : sets[s].before)
                for (auto j : targets(t))
                    for (auto i : members[s]) edge(i, j);
            for (const auto& t : sets[s].after)
                for (auto j : targets(t))
                    for (auto i : members[s]) edge(j, i);
        }
        // Chained sets order their members transitively: an empty set in the middle of a chain
        // still keeps the sets on either side of it in order.
        std::vector<std::vector<std::size_t>> set_succ(sets.size());
        for (const auto& [a, b] : set_edges) set_succ[set_index(a)].push_back(set_index(b));
        for (std::size_t a = 0; a < sets.size(); ++a) {
            if (members[a].empty() || set_succ[a].empty()) continue;
            std::vector<char> seen(sets.size(), 0);
            std::vector<std::size_t> stack(set_succ[a].begin(), set_succ[a].end());
            while (!stack.empty()) {
                auto b = stack.back();
                stack.pop_back();
                if (seen[b]) continue;
                seen[b] = 1;
                for (auto i : members[a])
                    for (auto j : members[b]) edge(i, j);
                // Only empty sets are walked through. With A→B→C and B empty, the members of A get
                // edges to those of C; if B has members, its own pass adds the edges to C.
                if (members[b].empty())
                    stack.insert(stack.end(), set_succ[b].begin(), set_succ[b].end());
            }
        }

        // Kahn's algorithm, always taking the earliest-added ready system.
        std::vector<std::size_t> indegree(n, 0);
        // Several rules can produce the same edge. Removing duplicates counts each predecessor
        // once in indegree and lists it once in pred further down.
        for (auto& s : succ) {
            std::sort(s.begin(), s.end());
            s.erase(std::unique(s.begin(), s.end()), s.end());
            for (auto j : s) ++indegree[j];
        }
        // A min-heap on the index, which is the order of adding. For systems 0, 1 and 2 with the
        // single edge 2→0, the result is 1, 2, 0, so the order is the same on each rebuild.
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
        for (std::size_t i = 0; i < n; ++i)
            if (indegree[i] == 0) ready.push(i);
        order.clear();
        while (!ready.empty()) {
            auto i = ready.top();
            ready.pop();
            order.push_back(i);
            for (auto j : succ[i])
                if (--indegree[j] == 0) ready.push(j);
        }
        // Systems on a cycle never reach indegree zero, nor do those that depend on them. With a
        // and b in a cycle and c after b, the message names all three.
        if (order.size() != n) {
            std::string names;
            for (std::size_t i = 0; i < n; ++i)
                if (indegree[i] > 0) names += (names.empty() ? "" : ", ") + systems[i].sys->name();
            log::fatal(fmt::format("Schedule {} has an ordering cycle among: {}", label.to_string(), names));
        }

        // Explicit ancestors of each system, for sync points.
        const std::size_t words = (n + 63) / 64;
        ancestors.assign(n, std::vector<std::uint64_t>(words, 0));
        std::vector<std::vector<std::size_t>> pred(n);
        for (std::size_t i = 0; i < n; ++i)
            for (auto j : succ[i]) pred[j].push_back(i);
        // Walking in execution order means a predecessor's bits are complete before they are
        // merged, so one pass collects indirect ancestors too.
        for (auto i : order)
            for (auto p : pred[i]) {
                ancestors[i][p / 64] |= std::uint64_t(1) << (p % 64);
                for (std::size_t w = 0; w < words; ++w) ancestors[i][w] |= ancestors[p][w];
            }

        // Lists containing sets as well as direct ones, so a condition on an outer set also gates
        // systems in the sets nested in it.
        condition_sets.assign(n, {});
        for (std::size_t i = 0; i < n; ++i)
            for (auto s : closure[i])
                if (!sets[s].conditions.empty()) condition_sets[i].push_back(s);
        dirty = false;
    }

    // True when each condition holds, and so for an empty list. The call stands left of && so that
    // an earlier false cannot skip it.
    static bool all_true(Conditions& cs, World& world) {
        bool ok = true;
        for (auto& c : cs) ok = Condition::evaluate(*c, world) && ok; // every condition updates its ticks
        return ok;
    }

    void run(World& world, const ScheduleLabel& label) {
        if (dirty) build(label);
        // Verdicts for this run only: -1 not yet evaluated, 0 false, 1 true.
        std::vector<signed char> set_state(sets.size(), -1);
        // Systems that have run in this pass and whose deferred commands are not yet applied, in
        // the order they ran.
        std::vector<std::size_t> pending;
        auto apply_pending = [&] {
            for (auto p : pending) systems[p].sys->apply_deferred(world);
            pending.clear();
        };
        for (auto i : order) {
            auto& e = systems[i];
            // The sync point comes first, so that conditions see the commands of the systems
            // ordered before this one, exactly as the system itself would.
            if (!pending.empty()) {
                const auto& anc = ancestors[i];
                bool sync = false;
                for (auto p : pending)
                    if (anc[p / 64] & (std::uint64_t(1) << (p % 64))) {
                        sync = true;
                        break;
                    }
                // One pending ancestor is enough to apply everything pending, in run order. If A
                // and an unrelated X have queued commands and B is ordered after A, both are
                // applied before B. A system without an ordering rule must not count on seeing
                // another's commands.
                if (sync) apply_pending();
            }
            // Every set condition is evaluated at the first system of its set that the executor
            // reaches in a frame, whatever the other conditions say, so a group's verdict is fixed
            // once for all its members.
            bool should_run = true;
            for (auto s : condition_sets[i]) {
                if (set_state[s] < 0) set_state[s] = all_true(sets[s].conditions, world) ? 1 : 0;
                if (set_state[s] == 0) should_run = false;
            }
            // A system's own conditions are evaluated only once its sets have agreed, so they keep
            // their old ticks in frames where a set is off.
            if (should_run && !e.conditions.empty()) should_run = all_true(e.conditions, world);
            if (!should_run) continue;
            // Checked just before running, as earlier systems and sync points may have changed the
            // world. On failure this system alone is skipped and the run goes on.
            if (auto err = e.sys->validate(world)) {
                ecs::report_param_error(*e.sys, *err);
                continue;
            }
            e.sys->running = true;
            e.sys->run(world, nullptr, nullptr, nullptr);
            e.sys->running = false;
            if (e.sys->has_deferred()) pending.push_back(i);
        }
        // Commands that no later system was waiting for are applied here, so none are left over
        // when the run returns.
        apply_pending();
    }
};

// These members are defined here because destroying the implementation needs Impl to be a complete
// type.
Schedule::Schedule(ScheduleLabel label) : label_(label) {}
Schedule::~Schedule() = default;
Schedule::Schedule(Schedule&&) noexcept = default;
Schedule& Schedule::operator=(Schedule&&) noexcept = default;

// Creates the implementation on first need, so a schedule that was never filled has none. The
// const methods below test for that instead of calling this.
Schedule::Impl& Schedule::impl() {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return *impl_;
}

void Schedule::add_systems(SystemConfigs configs) {
    auto& i = impl();
    i.add(configs, {}, {}, {});
    i.dirty = true;
}

// Adds to what is already recorded for each set, so repeated calls accumulate parents, rules and
// conditions instead of replacing them.
void Schedule::configure_sets(SetConfigs c) {
    auto& i = impl();
    // Conditions given to several sets at once belong to the group: one instance, held by an
    // anonymous set that contains them all, evaluated once a frame at the first of them.
    std::optional<SystemSet> group;
    // With a single set there is nothing to share, and the conditions go directly on that set
    // further down.
    if (!c.conditions_.empty() && c.sets_.size() > 1) {
        group = SystemSet{kAnonymousType, i.anonymous_sets++, "anonymous set group", true};
        i.sets[i.set_index(*group)].conditions = Impl::instantiate(c.conditions_);
    }
    for (const auto& s : c.sets_) {
        auto idx = i.set_index(s);
        auto& e = i.sets[idx];
        e.parents.insert(e.parents.end(), c.parents_.begin(), c.parents_.end());
        if (group) e.parents.push_back(*group);
        e.before.insert(e.before.end(), c.before_.begin(), c.before_.end());
        e.after.insert(e.after.end(), c.after_.begin(), c.after_.end());
        if (!group)
            for (auto& cond : Impl::instantiate(c.conditions_)) e.conditions.push_back(std::move(cond));
        // Instantiated anew for each set, so every set gets its own verdict, unlike the shared
        // group conditions.
        for (auto& cond : Impl::instantiate(c.each_conditions_)) e.conditions.push_back(std::move(cond));
    }
    // Sets A, B, C give A→B and B→C. Writing the test as k + 1 < size keeps it correct for an
    // empty list, where size - 1 would wrap around.
    if (c.chained_)
        for (std::size_t k = 0; k + 1 < c.sets_.size(); ++k) i.set_edges.emplace_back(c.sets_[k], c.sets_[k + 1]);
    i.dirty = true;
}

void Schedule::run(World& world) { impl().run(world, label_); }

std::vector<std::string> Schedule::system_names() const {
    std::vector<std::string> out;
    if (impl_)
        for (const auto& e : impl_->systems) out.push_back(e.sys->name());
    return out;
}

// Builds first if needed, so it returns the order the next run would use and reports cycles
// without running any system.
std::vector<std::string> Schedule::execution_order() {
    auto& i = impl();
    if (i.dirty) i.build(label_);
    std::vector<std::string> out;
    for (auto idx : i.order) out.push_back(i.systems[idx].sys->name());
    return out;
}

std::size_t Schedule::system_count() const { return impl_ ? impl_->systems.size() : 0; }

} // namespace engine::app
