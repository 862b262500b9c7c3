#pragma once
// The data of a running tween. Every tween is an entity of its own carrying a `Tween<K>` for one
// tween kind K, a `TweenMode` and a `TweenTarget` naming the entity it animates; the animated
// entity lists its tweens in `Tweens`.
#include "engine/app/time.hpp"
#include "engine/ecs/core.hpp"
#include "libs/tween/easing.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace norrick_tween::components {

using engine::app::Duration;
using engine::ecs::Entity;

// User data that asks the library to despawn the target when a `Once` tween completes.
inline constexpr std::uint32_t DESPAWN_ON_COMPLETE = 4294967295u;
// User data that asks for the topmost ancestor of the target to be despawned instead.
inline constexpr std::uint32_t DESPAWN_ANCESTORS_ON_COMPLETE = 4294967294u;

// A tween kind: a type without fields naming the component that holds the property (`Target`),
// the property's value type (`Value`), and how to read, blend and write it.
template <class K>
concept Tweenable = requires(const typename K::Target& target, typename K::Target& out,
                             const typename K::Value& value, float eased) {
    { K::read(target) } -> std::convertible_to<typename K::Value>;
    { K::interpolate(value, value, eased) } -> std::convertible_to<typename K::Value>;
    K::write(out, value);
}
&&std::copyable<typename K::Value>;

// What happens when a run reaches its end.
enum class TweenMode : std::uint8_t {
    Once = 0,     // finished; the tween entity is despawned
    PingPong = 1, // start and end swap and a new run begins
    Loop = 2,     // a new run begins from start
};

template <class K> struct Tween {
    // With a tag, each end of a run is reported (TweenComplete / TweenLooped); without, nothing is.
    std::optional<std::uint32_t> user_data;
    typename K::Value start{};
    typename K::Value end{};
    EaseFunction easing{};
    // Counts down before the first run; a restarted run does not wait again.
    Duration delay{};
    Duration duration{};
    Duration elapsed{};

    using required = std::tuple<TweenMode>;

    static Tween between(typename K::Value from, typename K::Value to, Duration length,
                         EaseFunction curve = EaseKind::Linear) {
        Tween t;
        t.start = std::move(from);
        t.end = std::move(to);
        t.duration = length;
        t.easing = curve;
        return t;
    }
    Tween with_delay(Duration d) && {
        delay = d;
        return std::move(*this);
    }
    Tween with_user_data(std::uint32_t tag) && {
        user_data = tag;
        return std::move(*this);
    }
};

struct Tweens;

// On a tween entity: the entity it animates. Never changed in place; a tween moves to another
// target by inserting a new TweenTarget.
struct TweenTarget {
    Entity entity;

    using relationship_target = Tweens;
    static constexpr auto relationship_field = &TweenTarget::entity;
    static constexpr bool immutable = true;
    bool operator==(const TweenTarget&) const = default;
};

// On an animated entity: its tween entities, in the order they were linked.
struct Tweens {
    std::vector<Entity> entities;

    using relationship_source = TweenTarget;
    static constexpr auto relationship_list = &Tweens::entities;
    // A tween whose target is gone can never run again; it goes with its target rather than
    // lingering in the world.
    static constexpr bool linked_spawn = true;

    auto begin() const { return entities.begin(); }
    auto end() const { return entities.end(); }
    std::size_t size() const { return entities.size(); }
    bool empty() const { return entities.empty(); }
};

// A `Once` run with user data reached its end. Both a message and an entity event on `entity`.
struct TweenComplete {
    Entity entity; // the target, not the tween entity
    std::uint32_t user_data = 0;
    bool operator==(const TweenComplete&) const = default;
};

// A `PingPong` or `Loop` run with user data reached its end and the next run begins.
struct TweenLooped {
    Entity entity;
    std::uint32_t user_data = 0;
    bool operator==(const TweenLooped&) const = default;
};

// What an update request does to a tween's user data.
struct UserDataUpdate {
    enum class Kind : std::uint32_t { Keep = 0, Set = 1, Clear = 2 };
    Kind kind = Kind::Keep;
    std::uint32_t value = 0;

    static constexpr UserDataUpdate keep() { return {}; }
    static constexpr UserDataUpdate set(std::uint32_t tag) { return {Kind::Set, tag}; }
    static constexpr UserDataUpdate clear() { return {Kind::Clear, 0}; }

    // The user data of an existing tween after the update.
    constexpr std::optional<std::uint32_t> applied_to(std::optional<std::uint32_t> current) const {
        switch (kind) {
        case Kind::Keep:
            return current;
        case Kind::Set:
            return value;
        case Kind::Clear:
            return std::nullopt;
        }
        return current;
    }
    // The user data of a tween created by the update.
    constexpr std::optional<std::uint32_t> for_new_tween() const {
        if (kind == Kind::Set)
            return value;
        return std::nullopt;
    }
    constexpr bool operator==(const UserDataUpdate&) const = default;
};

// A request to move one property of `target` smoothly from its present value to `end`.
template <class T> struct UpdateTween {
    Entity target;
    UserDataUpdate user_data{};
    typename T::Value end{};
    Duration duration{};
    EaseFunction easing{};
};

} // namespace norrick_tween::components

namespace norrick_tween {
using components::DESPAWN_ANCESTORS_ON_COMPLETE;
using components::DESPAWN_ON_COMPLETE;
using components::Tween;
using components::Tweenable;
using components::TweenComplete;
using components::TweenLooped;
using components::TweenMode;
using components::Tweens;
using components::TweenTarget;
using components::UpdateTween;
using components::UserDataUpdate;
} // namespace norrick_tween
