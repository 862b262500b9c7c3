/*
 * Puts one status on each target through the status manager and answers one record per target, in
 * list order and with repeated targets kept.
 */
#include "src/gameplay/abilities/action_execution/status.hpp"

namespace duskmere::gameplay::abilities::action_execution::status {

std::vector<StatusOutcome> StatusHandler::apply_status_action(std::span<const engine::ecs::Entity> targets,
                                                              const actions::ApplyStatusAction& action) {
    std::vector<StatusOutcome> out;
    out.reserve(targets.size());
    for (engine::ecs::Entity target : targets) {
        statuses.apply_status(target, action.status, action.duration);
        // The record repeats what the action asked for; nothing is read back from the manager.
        out.push_back({target, action.status, action.duration});
    }
    return out;
}

} // namespace duskmere::gameplay::abilities::action_execution::status
