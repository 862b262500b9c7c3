#pragma once
// The numbers an actor fights with: health and mana with their previous values, movement speed,
// action points and the base combat values. Effective values (with status modifiers) are computed on
// demand by the modifier manager and never written back.

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "engine/ecs/ecs.hpp"
#include "engine/ecs/query_data.hpp"
#include "engine/reflect/declare.hpp"
#include "engine/reflect/map.hpp"
#include "src/gameplay/abilities/actions.hpp"

namespace duskmere::gameplay::entity_stats::combat_stats {

using abilities::actions::DamageType;

// The one float-to-i32 conversion of the stat arithmetic: saturates at the i32 limits, NaN gives 0.
// Callers round or truncate first.
std::int32_t saturate_to_i32(float value);

// Invariant kept by every writer: 0 <= current <= maximum; previous is current before the last write.
struct StatValue {
    std::int32_t current = 0;
    std::int32_t previous = 0;
    std::int32_t maximum = 0;

    static constexpr StatValue full(std::int32_t n) { return {n, n, n}; }

    // A loss floored at 0 (amounts below 0 count as 0); previous keeps the old value.
    constexpr void lose(std::int32_t amount) {
        std::int64_t next = std::int64_t(current) - (amount > 0 ? amount : 0);
        set(static_cast<std::int32_t>(next < 0 ? 0 : next));
    }
    // A gain capped at the maximum (amounts below 0 count as 0).
    constexpr void gain(std::int32_t amount) {
        std::int64_t next = std::int64_t(current) + (amount > 0 ? amount : 0);
        set(static_cast<std::int32_t>(next > maximum ? maximum : next));
    }
    // Stores an already clamped value, keeping the old one in `previous`.
    constexpr void set(std::int32_t value) {
        previous = current;
        current = value;
    }
    // The filled share in percent; an empty maximum shows an empty bar rather than NaN.
    float fill_percentage() const;

    friend bool operator==(const StatValue&, const StatValue&) = default;
};
DUSKMERE_REFLECT(StatValue, current, previous, maximum)

// What a fighter's stat lost and gained since the combat feedback last read it: every hit of a
// frame (all the stacks of a tick, an area struck twice, a blow on top of a heal) counts, and a
// change made where nothing reads it waits for the next reader. The sums saturate, however long
// they wait. Not a saved or reflected value: it lives only until the feedback has shown it.
struct UnreadChanges {
    std::int64_t lost = 0;
    std::int64_t gained = 0;
    // Went from above 0 to 0 or below.
    bool fell = false;

    // Counts the change a write has just made (previous to current).
    constexpr void count(const StatValue& v) {
        constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max();
        const std::int64_t delta = std::int64_t(v.current) - std::int64_t(v.previous);
        std::int64_t& sum = delta < 0 ? lost : gained;
        const std::int64_t size = delta < 0 ? -delta : delta;
        sum = size > LIMIT - sum ? LIMIT : sum + size;
        if (v.previous > 0 && v.current <= 0)
            fell = true;
    }
    friend bool operator==(const UnreadChanges&, const UnreadChanges&) = default;
};

// A fighter's stat with what it lost and gained since the feedback last read it. Health and mana
// are changed only through lose, gain and set here, which count each change for the feedback;
// writing `value` directly changes the stat silently.
struct CountedStat {
    StatValue value;
    UnreadChanges unread;

    constexpr explicit CountedStat(StatValue v = {}, UnreadChanges u = {}) : value(v), unread(u) {}

    constexpr void lose(std::int32_t amount) {
        value.lose(amount);
        unread.count(value);
    }
    constexpr void gain(std::int32_t amount) {
        value.gain(amount);
        unread.count(value);
    }
    constexpr void set(std::int32_t v) {
        value.set(v);
        unread.count(value);
    }
    friend bool operator==(const CountedStat&, const CountedStat&) = default;
};

struct HealthStat : CountedStat {
    using CountedStat::CountedStat;
};
DUSKMERE_REFLECT_TUPLE(HealthStat, value)

struct ManaStat : CountedStat {
    using CountedStat::CountedStat;
};
DUSKMERE_REFLECT_TUPLE(ManaStat, value)

// The turn-start regeneration: the ceiling of 5 % of the maximum, capped at the maximum. A full
// bar is not written at all, so it is not marked changed. Answers whether it wrote.
bool regenerate_mana(engine::ecs::Mut<ManaStat>& mana);

// Tiles of movement that one action point buys.
struct GridSpeed {
    std::int32_t value = 0;
    friend bool operator==(const GridSpeed&, const GridSpeed&) = default;
};
DUSKMERE_REFLECT_TUPLE(GridSpeed, value)

// Action points granted at the start of each of the actor's turns.
struct ActionPoints {
    std::uint64_t value = 0;
    friend bool operator==(const ActionPoints&, const ActionPoints&) = default;
};
DUSKMERE_REFLECT_TUPLE(ActionPoints, value)

// Action points left in the running turn; never below 0.
struct ActionPointState {
    std::uint64_t value = 0;

    // Pays `cost` when enough points are left; otherwise leaves them and answers false.
    constexpr bool try_spend(std::uint64_t cost) {
        if (cost > value)
            return false;
        value -= cost;
        return true;
    }
    friend bool operator==(const ActionPointState&, const ActionPointState&) = default;
};
DUSKMERE_REFLECT_TUPLE(ActionPointState, value)

using Resistances = std::unordered_map<DamageType, std::int32_t>;

struct CombatStats {
    std::int32_t attack_power = 0;
    std::int32_t accuracy = 0;
    std::int32_t evasion = 0;
    std::int32_t crit_chance = 0;
    float crit_mult = 1.5f;
    // A damage type without an entry has no resistance.
    Resistances resistances;

    std::int32_t resistance(DamageType type) const {
        auto it = resistances.find(type);
        return it == resistances.end() ? 0 : it->second;
    }
    friend bool operator==(const CombatStats&, const CombatStats&) = default;
};
DUSKMERE_REFLECT(CombatStats, attack_power, accuracy, evasion, crit_chance, crit_mult, resistances)

// Kinds of stat; described for tools, read by no system.
enum class StatId : std::uint8_t { Health, Mana, Strength, Sorcery, Defence };
DUSKMERE_REFLECT_ENUM(StatId, Health, Mana, Strength, Sorcery, Defence)

// An actor's allowance and its remaining points, as one query term.
struct ActionPointQuery {
    const ActionPoints& allowance;
    engine::ecs::Mut<ActionPointState> points_left;
    using query_terms = engine::ecs::QueryTerms<const ActionPoints&, engine::ecs::Mut<ActionPointState>>;
};

} // namespace duskmere::gameplay::entity_stats::combat_stats
