/*
 * Wires target selection, interaction requests, reactions, prompt, marker and floating text into
 * the app's update schedule. InteractTarget carries the choice from targeting to dispatch and
 * display, and InteractionRequested messages carry a key press from dispatch to the reactors.
 */
#include "src/gameplay/interaction/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/interaction/prompt.hpp"
#include "src/gameplay/interaction/reactors.hpp"
#include "src/gameplay/interaction/targeting.hpp"
#include "src/gameplay/interaction/transient_text.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::interaction {

using interface::components::tools::interact_prompt_manager::InteractPromptState;

void InteractionPlugin::build(engine::app::App& app) {
    using engine::app::Condition;
    using engine::app::Update;
    app.add_message<InteractionRequested>();
    app.init_resource<InteractTarget>();
    // Chained so that dispatch reads the target chosen in the same update; unordered, a key press
    // could act on the previous update's target.
    app.add_systems(Update, engine::app::chain(&update_targeting, &dispatch_interaction)
                                .run_if(mode_manager::explore_interaction_condition(
                                    Condition(&items::interaction::no_screen_open))));
    // No order against the chain above is declared here, so neither reactor may assume that it
    // runs after dispatch.
    app.add_systems(Update, engine::app::systems(&reactors::on_open_container, &reactors::on_talk)
                                .run_if(Condition(&mode_manager::is_explore_mode)));
    app.add_systems(Update, engine::app::systems(&update_interact_marker, &update_interact_prompt,
                                                 &animate_transient_text)
                                .run_if(Condition(&mode_manager::is_explore_mode)));
    // The in-game screen initialises the prompt record too; whichever comes first makes it.
    app.init_resource<InteractPromptState>();
}

} // namespace duskmere::gameplay::interaction
