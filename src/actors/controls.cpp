/*
 * Holds the default key and pad bindings, the press test for exploration and the registration of
 * both action sets. Each action set has its own input map, so one key can mean different things in
 * exploration and in combat. An action bound several times answers to each of its inputs.
 */
#include "src/actors/controls.hpp"

#include "engine/input/actions/plugin.hpp"

namespace duskmere::actors::controls {

using engine::input::GamepadButton;
using engine::input::GamepadStick;
using engine::input::InputMap;
using engine::input::KeyCode;
using engine::input::VirtualDPad;

// Both lists name the enumerators in the order the header declares them; an action added there
// belongs here too.
DUSKMERE_REFLECT_ENUM_DEFINE(AdventureAction, Move, Interact, CycleTarget, OpenInventory, ListUp, ListDown,
                             PreviousTab, NextTab, TakeAll, CloseScreen)
DUSKMERE_REFLECT_ENUM_DEFINE(CombatAction, Move, Select, Cancel)

std::pair<InputMap<AdventureAction>, InputMap<CombatAction>> default_input_bindings() {
    InputMap<AdventureAction> explore;
    // The stick and the WASD keys feed the same dual axis, so code that reads Move need not know
    // which device is in use.
    explore.insert_dual_axis(AdventureAction::Move, GamepadStick::LEFT);
    explore.insert_dual_axis(AdventureAction::Move, VirtualDPad::wasd());
    // Keys and pad buttons are different types; wrapping each in ButtonBinding gives the braced
    // list the single element type it needs.
    for (engine::input::ButtonBinding b : {engine::input::ButtonBinding(GamepadButton::South),
                                           engine::input::ButtonBinding(KeyCode::Enter),
                                           engine::input::ButtonBinding(KeyCode::KeyE),
                                           engine::input::ButtonBinding(KeyCode::Space)})
        explore.insert(AdventureAction::Interact, b);
    explore.insert(AdventureAction::CycleTarget, KeyCode::Tab);
    explore.insert(AdventureAction::CycleTarget, GamepadButton::RightTrigger);
    explore.insert(AdventureAction::OpenInventory, GamepadButton::North);
    explore.insert(AdventureAction::OpenInventory, KeyCode::KeyI);
    // Arrows and the directional pad step through rows and tabs. They are left out of Move, since
    // in this one map an arrow would then walk and scroll at once.
    explore.insert(AdventureAction::ListUp, KeyCode::ArrowUp);
    explore.insert(AdventureAction::ListUp, GamepadButton::DPadUp);
    explore.insert(AdventureAction::ListDown, KeyCode::ArrowDown);
    explore.insert(AdventureAction::ListDown, GamepadButton::DPadDown);
    explore.insert(AdventureAction::PreviousTab, KeyCode::ArrowLeft);
    explore.insert(AdventureAction::PreviousTab, GamepadButton::DPadLeft);
    explore.insert(AdventureAction::NextTab, KeyCode::ArrowRight);
    explore.insert(AdventureAction::NextTab, GamepadButton::DPadRight);
    explore.insert(AdventureAction::TakeAll, KeyCode::KeyR);
    explore.insert(AdventureAction::TakeAll, GamepadButton::West);
    explore.insert(AdventureAction::CloseScreen, KeyCode::Escape);
    explore.insert(AdventureAction::CloseScreen, GamepadButton::East);

    // Select takes the same four inputs as Interact above, and Cancel the same two as CloseScreen,
    // so confirming and backing out feel alike in both sets.
    InputMap<CombatAction> combat;
    combat.insert_dual_axis(CombatAction::Move, GamepadStick::LEFT);
    combat.insert_dual_axis(CombatAction::Move, VirtualDPad::wasd());
    combat.insert(CombatAction::Select, KeyCode::Space);
    combat.insert(CombatAction::Select, KeyCode::Enter);
    combat.insert(CombatAction::Select, KeyCode::KeyE);
    combat.insert(CombatAction::Select, GamepadButton::South);
    combat.insert(CombatAction::Cancel, KeyCode::Escape);
    combat.insert(CombatAction::Cancel, GamepadButton::East);
    // Without the moves, building the pair would copy both maps, as named locals inside braces are
    // not moved by themselves.
    return {std::move(explore), std::move(combat)};
}

bool adventure_just_pressed(const AdventureActions& actions, AdventureAction action) {
    // The result is empty unless exactly one entity matches, so it has to be tested before it is
    // dereferenced.
    const auto state = actions.single();
    return state && state->just_pressed(action);
}

engine::app::PluginGroupBuilder ActorsPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    // The manager is a template over the action type, so a further action set needs its own line
    // here.
    b.add(engine::input::InputManagerPlugin<CombatAction>{});
    b.add(engine::input::InputManagerPlugin<AdventureAction>{});
    return b;
}

} // namespace duskmere::actors::controls
