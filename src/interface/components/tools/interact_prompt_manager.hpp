#pragma once
// The one-line interaction prompt of the in-game screen ("[E] Open"): its text and the parameter
// through which the interaction logic shows or hides it. An unchanged prompt costs nothing.
#include "engine/ecs/ecs.hpp"
#include "src/interface/components/element_map.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::tools::interact_prompt_manager {

using assets::setup::AssetHandles;

inline constexpr std::string_view INTERACT_PROMPT_ID = "interact_prompt";

// "[E] {action}", then " • {name}" when named, then " • [Tab] Next" when several targets are in reach.
std::string format_interact_prompt(std::string_view action, std::optional<std::string_view> name,
                                   bool several);

// What the prompt shows; initialised empty by the in-game screen.
struct InteractPromptState {
    std::optional<std::string> text;            // none: hidden
    std::optional<engine::ecs::Entity> element; // the prompt node the last change went to
    bool operator==(const InteractPromptState&) const = default;
};

struct InteractPromptManager {
    engine::ecs::Res<ElementMap> el_map;
    engine::ecs::ResMut<InteractPromptState> state;
    engine::ecs::Res<AssetHandles> ui;
    engine::ecs::Commands commands;

    // Shows the text, or hides the prompt when given none.
    void set_prompt(std::optional<std::string> text);
};
ENGINE_SYSTEM_PARAM(InteractPromptManager, el_map, state, ui, commands)

} // namespace duskmere::interface::components::tools::interact_prompt_manager
