#pragma once
// Stat modifiers: the changes to combat numbers that an active status grants, once per stack.

#include <variant>

#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/actions.hpp"

namespace duskmere::gameplay::entity_stats::modifiers {

using abilities::actions::DamageType;

// The quantity a modifier changes. Two targets are equal when their variants (and, for a
// resistance, their damage types) are equal.
struct ModTarget {
    struct AttackPower {
        friend bool operator==(AttackPower, AttackPower) = default;
    };
    struct Accuracy {
        friend bool operator==(Accuracy, Accuracy) = default;
    };
    struct Evasion {
        friend bool operator==(Evasion, Evasion) = default;
    };
    struct CritChance {
        friend bool operator==(CritChance, CritChance) = default;
    };
    struct CritMult {
        friend bool operator==(CritMult, CritMult) = default;
    };
    struct OutgoingDamage {
        friend bool operator==(OutgoingDamage, OutgoingDamage) = default;
    };
    struct IncomingDamage {
        friend bool operator==(IncomingDamage, IncomingDamage) = default;
    };
    struct OutgoingHealing {
        friend bool operator==(OutgoingHealing, OutgoingHealing) = default;
    };
    struct IncomingHealing {
        friend bool operator==(IncomingHealing, IncomingHealing) = default;
    };
    // Resistance holds its damage type directly.
    std::variant<AttackPower, Accuracy, Evasion, CritChance, CritMult, DamageType, OutgoingDamage,
                 IncomingDamage, OutgoingHealing, IncomingHealing>
        value;

    static ModTarget resistance(DamageType type) { return ModTarget{type}; }
    friend bool operator==(const ModTarget&, const ModTarget&) = default;
};
DUSKMERE_REFLECT_VARIANT(ModTarget, value, UNIT(AttackPower), UNIT(Accuracy), UNIT(Evasion), UNIT(CritChance),
                         UNIT(CritMult), NEWTYPE(Resistance), UNIT(OutgoingDamage), UNIT(IncomingDamage),
                         UNIT(OutgoingHealing), UNIT(IncomingHealing))

// Add(v) is added to the quantity, Mul(v) multiplies it; both hold their number directly.
struct ModifierOp {
    std::variant<float, float> value;

    static ModifierOp add(float v) {
        ModifierOp op;
        op.value.emplace<0>(v);
        return op;
    }
    static ModifierOp mul(float v) {
        ModifierOp op;
        op.value.emplace<1>(v);
        return op;
    }
    bool is_add() const { return value.index() == 0; }
    float amount() const { return is_add() ? std::get<0>(value) : std::get<1>(value); }
    friend bool operator==(const ModifierOp&, const ModifierOp&) = default;
};
DUSKMERE_REFLECT_VARIANT(ModifierOp, value, NEWTYPE(Add), NEWTYPE(Mul))

struct StatModifier {
    ModTarget target;
    ModifierOp op;
    friend bool operator==(const StatModifier&, const StatModifier&) = default;
};
DUSKMERE_REFLECT(StatModifier, target, op)

} // namespace duskmere::gameplay::entity_stats::modifiers
