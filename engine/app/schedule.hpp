#pragma once
// Schedules: ordered collections of systems with sets, explicit ordering, run conditions and sync
// points. The executor is single-threaded and deterministic: a topological order of the explicit
// constraints, insertion order where nothing constrains.
// Before a system is considered, the pending sync point (if it is ordered after a system with
// unapplied commands) is applied; only then are its set conditions and its own conditions
// evaluated, so a condition sees what the system would see. A set's conditions are evaluated once
// a frame, at the first member the executor reaches, even when another condition already skips
// that member.
#include "engine/ecs/system.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine::app {

using ecs::SystemBase;
using ecs::World;

struct ScheduleLabel {
    std::uint32_t type = 0; // 0 for the built-in schedules, else 1 + the state type's index
    std::int64_t value = 0;
    int kind = 0; // 0 built-in, 1 OnEnter, 2 OnExit
    std::string_view type_name;
    bool operator==(const ScheduleLabel& o) const { return type == o.type && value == o.value && kind == o.kind; }
    std::string to_string() const;
};

inline constexpr ScheduleLabel Startup{0, 0, 0, {}};
inline constexpr ScheduleLabel First{0, 1, 0, {}};
inline constexpr ScheduleLabel PreUpdate{0, 2, 0, {}};
inline constexpr ScheduleLabel StateTransition{0, 3, 0, {}};
inline constexpr ScheduleLabel FixedUpdate{0, 4, 0, {}};
inline constexpr ScheduleLabel Update{0, 5, 0, {}};
inline constexpr ScheduleLabel PostUpdate{0, 6, 0, {}};
inline constexpr ScheduleLabel Last{0, 7, 0, {}};

template <class S>
ScheduleLabel OnEnter(S value) {
    return {ecs::type_index<S>() + 1, static_cast<std::int64_t>(value), 1, ecs::type_name<S>()};
}
template <class S>
ScheduleLabel OnExit(S value) {
    return {ecs::type_index<S>() + 1, static_cast<std::int64_t>(value), 2, ecs::type_name<S>()};
}

// A named group of systems, made from any enumeration value: in_set(CombatSet::TurnStart).
struct SystemSet {
    std::uint32_t type = 0;
    std::int64_t value = 0;
    std::string name;
    bool anonymous = false;
    bool operator==(const SystemSet& o) const { return type == o.type && value == o.value && anonymous == o.anonymous; }
};
template <class E>
    requires std::is_enum_v<E>
SystemSet system_set(E e) {
    return {ecs::type_index<E>(), static_cast<std::int64_t>(e),
            fmt::format("{}({})", ecs::type_name<E>(), static_cast<std::int64_t>(e)), false};
}

// ---------------------------------------------------------------- run conditions

// A callable usable as a run condition: it returns bool exactly (an int or a pointer would be
// converted silently, so they are refused).
template <class F>
concept RunConditionFn = requires { typename ecs::detail::FnTraits<std::decay_t<F>>::Ret; } &&
                         std::is_same_v<typename ecs::detail::FnTraits<std::decay_t<F>>::Ret, bool>;

// A run condition: a system returning bool (read-only parameters), or a combination of them.
// Each place a condition is attached gets its own instance, with its own change ticks.
class Condition {
public:
    struct Node {
        enum class Kind { System, Not, And, Or } kind = Kind::System;
        std::function<std::unique_ptr<SystemBase>()> make;
        std::shared_ptr<const Node> a, b;
        std::string name;
    };
    struct Instance {
        Node::Kind kind;
        std::unique_ptr<SystemBase> system;
        std::unique_ptr<Instance> a, b;
        std::string name;
    };

    Condition() = default;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Condition> && RunConditionFn<F>)
    Condition(F f) {
        auto node = std::make_shared<Node>();
        node->make = [f]() { return ecs::make_system(f); };
        node->name = node->make()->name();
        node_ = std::move(node);
    }
    Condition(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    Condition named(std::string name) const;

    const std::string& name() const { return node_->name; }
    std::unique_ptr<Instance> instantiate() const;
    static bool evaluate(Instance& instance, World& world);
    const std::shared_ptr<const Node>& node() const { return node_; }

private:
    std::shared_ptr<const Node> node_;
};

Condition not_(Condition c);
// Short-circuits: b is not evaluated (and its ticks do not move) when a is false.
Condition and_(Condition a, Condition b);
Condition or_(Condition a, Condition b);

// ---------------------------------------------------------------- system configuration

// An ordering target: a system function or a set.
struct OrderTarget {
    const void* key = nullptr;
    std::optional<SystemSet> set;
};
template <class T>
OrderTarget order_target(T t) {
    if constexpr (std::is_enum_v<T>)
        return {nullptr, system_set(t)};
    else if constexpr (std::is_same_v<T, SystemSet>)
        return {nullptr, t};
    else
        return {ecs::system_key(t), std::nullopt};
}

class SystemConfigs {
public:
    struct Leaf {
        std::unique_ptr<SystemBase> system;
    };
    SystemConfigs() = default;
    SystemConfigs(SystemConfigs&&) = default;
    SystemConfigs& operator=(SystemConfigs&&) = default;

    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, SystemConfigs>)
    SystemConfigs(F f) {
        leaf_ = std::make_unique<Leaf>(Leaf{ecs::make_system(std::move(f))});
    }

    template <class E>
    SystemConfigs&& in_set(E set) && {
        if constexpr (std::is_same_v<E, SystemSet>)
            sets_.push_back(set);
        else
            sets_.push_back(system_set(set));
        return std::move(*this);
    }
    template <class T>
    SystemConfigs&& before(T target) && {
        before_.push_back(order_target(target));
        return std::move(*this);
    }
    template <class T>
    SystemConfigs&& after(T target) && {
        after_.push_back(order_target(target));
        return std::move(*this);
    }
    SystemConfigs&& run_if(Condition c) && {
        conditions_.push_back(std::move(c));
        return std::move(*this);
    }
    // Gives a single system a readable name (closures have none of their own).
    SystemConfigs&& named(std::string name) && {
        if (leaf_) leaf_->system->meta.name = std::move(name);
        return std::move(*this);
    }
    SystemConfigs&& chain() && {
        chained_ = true;
        return std::move(*this);
    }

    template <class... Fs>
    static SystemConfigs group(bool chained, Fs&&... fs) {
        SystemConfigs c;
        c.chained_ = chained;
        (c.children_.push_back(SystemConfigs(std::forward<Fs>(fs))), ...);
        return c;
    }

private:
    friend class Schedule;
    std::unique_ptr<Leaf> leaf_;
    std::vector<SystemConfigs> children_;
    bool chained_ = false;
    std::vector<SystemSet> sets_;
    std::vector<OrderTarget> before_, after_;
    std::vector<Condition> conditions_;
};

// Systems that run in the given order, each seeing the commands of those before it.
template <class... Fs>
SystemConfigs chain(Fs&&... fs) {
    return SystemConfigs::group(true, std::forward<Fs>(fs)...);
}
// Systems with shared configuration and no order among themselves.
template <class... Fs>
SystemConfigs systems(Fs&&... fs) {
    return SystemConfigs::group(false, std::forward<Fs>(fs)...);
}

class SetConfigs {
public:
    template <class E>
    SetConfigs(E set) {
        if constexpr (std::is_same_v<E, SystemSet>)
            sets_.push_back(set);
        else
            sets_.push_back(system_set(set));
    }
    SetConfigs() = default;
    template <class E>
    SetConfigs&& in_set(E parent) && {
        parents_.push_back(order_target(parent).set.value());
        return std::move(*this);
    }
    template <class T>
    SetConfigs&& before(T target) && {
        before_.push_back(order_target(target));
        return std::move(*this);
    }
    template <class T>
    SetConfigs&& after(T target) && {
        after_.push_back(order_target(target));
        return std::move(*this);
    }
    // One condition for the sets together: evaluated once a frame, at the first of them that is
    // reached, so either all of them run that frame or none does.
    SetConfigs&& run_if(Condition c) && {
        conditions_.push_back(std::move(c));
        return std::move(*this);
    }
    // A separate instance of the condition for each set, evaluated when that set is reached.
    SetConfigs&& distributive_run_if(Condition c) && {
        each_conditions_.push_back(std::move(c));
        return std::move(*this);
    }
    template <class... Es>
    static SetConfigs chain_of(Es... sets) {
        SetConfigs c;
        c.sets_.clear();
        (c.sets_.push_back(order_target(sets).set.value()), ...);
        c.chained_ = true;
        return c;
    }

private:
    friend class Schedule;
    std::vector<SystemSet> sets_;
    std::vector<SystemSet> parents_;
    std::vector<OrderTarget> before_, after_;
    std::vector<Condition> conditions_, each_conditions_;
    bool chained_ = false;
};

// configure_sets(Update, chain_sets(CombatSet::A, CombatSet::B).run_if(is_combat_mode))
template <class... Es>
SetConfigs chain_sets(Es... sets) {
    return SetConfigs::chain_of(sets...);
}

class Schedule {
public:
    explicit Schedule(ScheduleLabel label);
    ~Schedule();
    Schedule(Schedule&&) noexcept;
    Schedule& operator=(Schedule&&) noexcept;

    void add_systems(SystemConfigs configs);
    void configure_sets(SetConfigs configs);
    void run(World& world);

    // Names in the order the systems were added.
    std::vector<std::string> system_names() const;
    // Names in the order the executor runs them.
    std::vector<std::string> execution_order();
    std::size_t system_count() const;
    ScheduleLabel label() const { return label_; }

private:
    struct Impl;
    ScheduleLabel label_;
    std::unique_ptr<Impl> impl_;
    Impl& impl();
};

} // namespace engine::app
