#pragma once
// The status step of an ability phase: one status applied to every resolved target.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/abilities/status/manager.hpp"

namespace duskmere::gameplay::abilities::action_execution::status {

struct StatusOutcome {
    engine::ecs::Entity target;
    std::string status;
    std::uint32_t duration = 0;
    friend bool operator==(const StatusOutcome&, const StatusOutcome&) = default;
};

struct StatusHandler {
    abilities::status::manager::StatusManager statuses;

    // Applies to each target in list order, stacking as the status's definition says; never fails.
    std::vector<StatusOutcome> apply_status_action(std::span<const engine::ecs::Entity> targets,
                                                   const actions::ApplyStatusAction& action);
};
ENGINE_SYSTEM_PARAM(StatusHandler, statuses)

} // namespace duskmere::gameplay::abilities::action_execution::status
