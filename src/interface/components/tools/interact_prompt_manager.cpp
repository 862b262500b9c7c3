/*
 * Builds the interaction prompt's text and shows it on the node registered under
 * `INTERACT_PROMPT_ID`. The last node and text are kept in the state, so repeated calls with the
 * same prompt end after a comparison.
 */
#include "src/interface/components/tools/interact_prompt_manager.hpp"

#include "libs/tween/commands.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::components::tools::interact_prompt_manager {

// With action "Talk", name "Guard" and `several` true the result is "[E] Talk • Guard • [Tab]
// Next"; without a name its separator goes too.
std::string format_interact_prompt(std::string_view action, std::optional<std::string_view> name,
                                   bool several) {
    std::string text = "[E] ";
    text += action;
    if (name) {
        text += " \u2022 ";
        text += *name;
    }
    if (several)
        text += " \u2022 [Tab] Next";
    return text;
}

void InteractPromptManager::set_prompt(std::optional<std::string> text) {
    const std::optional<engine::ecs::Entity> element = el_map->get(INTERACT_PROMPT_ID);
    const InteractPromptState& current = state.get();
    // The node is compared as well as the text, so a newly created node is filled even when the
    // text is the same.
    if (current.element == element && current.text == text)
        return;
    state->element = element;
    state->text = text;
    // The text is recorded even with no node; when a later call finds one, the element differs and
    // the prompt is built.
    if (!element)
        return;

    auto fade = [&](float to) {
        norrick_tween::commands::update_tween(commands,
                                              norrick_tween::UpdateTween<graphics::opacity::TweenTreeOpacity>{
                                                  .target = *element,
                                                  .user_data = norrick_tween::UserDataUpdate::clear(),
                                                  .end = to,
                                                  .duration = engine::app::Duration::from_millis(200),
                                                  .easing = norrick_tween::EaseKind::Linear,
                                              });
    };
    if (text) {
        // Commands are applied in order: clearing after the badge was spawned would remove the new
        // badge too.
        commands.entity(*element).despawn_children();
        fade(1.0f);
        engine::ecs::ChildSpawner inside(commands, *element);
        utils::ui::spawn_text_badge(inside, *text, *ui);
    } else {
        // The old text stays and fades out with the node.
        fade(0.0f);
    }
}

} // namespace duskmere::interface::components::tools::interact_prompt_manager
