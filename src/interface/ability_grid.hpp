#pragma once
// The ability grid: the icons of the player's skills, spells or usable items that pop up above the
// combat-action bar. A click on a usable icon writes `SelectAbilityEvent`, which combat turns into
// the target markers; the grid then fades out.
#include "src/interface/combat_actions.hpp"

#include <optional>
#include <string>

namespace engine::app {
class App;
}

namespace duskmere::interface::ability_grid {

// The ability grid's pick: an ability, and the item whose use casts it when picked from the items.
struct SelectAbilityEvent {
    std::string ability_id;
    std::optional<std::string> item_id;
};

// A request to close the open grid.
struct CloseAbilityGrid {};

// The kind of the grid on screen (`Abilities`, `Spells` or `Items`), or none.
struct OpenAbilityGrid {
    std::optional<combat_actions::CombatAction> kind;
    bool operator==(const OpenAbilityGrid&) const = default;
};

// On the root of the current grid; a root that fades out has lost it.
struct AbilityGridUi {
    bool operator==(const AbilityGridUi&) const = default;
};

// On a grid root that fades out and is then despawned with its tree.
struct FadingOut {
    bool operator==(const FadingOut&) const = default;
};

void plugin(engine::app::App& app);

} // namespace duskmere::interface::ability_grid
