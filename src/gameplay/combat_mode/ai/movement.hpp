#pragma once
// What an AI combatant does when no ability is worth casting: the behaviour of its AIType, with the
// chase that walks a melee or ranged fighter into its attack band.
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/ai/context.hpp"

namespace duskmere::gameplay::combat_mode::ai {

// Distances at which a fighter of a BasicAiType attacks, and the one it prefers.
struct AttackBand {
    std::uint32_t min_range = 0;
    std::uint32_t max_range = 0;
    std::uint32_t ideal_range = 0;
};
// Nothing for a creature that does not fight on its own.
std::optional<AttackBand> attack_band(spawning::template_file::BasicAiType type);

actions::QueuedAction decide_by_ai_type(AIType type, AiDecisionContext& ctx);
actions::QueuedAction decide_chase_action(AiDecisionContext& ctx);

namespace movement {

// A move into the band of `k` around the nearest foe, or a wait when no tile can be reached.
actions::QueuedAction plan_chase_move(AiDecisionContext& ctx, Entity nearest_foe,
                                      const gameplay::movement::path_manager::TargetConstraints& k);

} // namespace movement

} // namespace duskmere::gameplay::combat_mode::ai
