#pragma once
// The toolkit's push button: a nine-slice image from a four-frame sheet, a text label, pointer
// feedback (frame change, and the label one pixel lower while pressed) and an action on click.
#include "engine/ecs/ecs.hpp"
#include "engine/picking/events.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"

#include <string_view>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::widgets::button {

using assets::setup::AssetHandles;
using engine::ecs::On;
using engine::picking::Pointer;

// What a button does; any number of buttons may share one.
using ButtonAction = void (*)(On<Pointer<engine::picking::Click>> click, engine::ecs::Commands commands);

// The look of a button; every button has the one there is.
struct ButtonVariant {
    bool operator==(const ButtonVariant&) const = default;
};

// The pointer's relation to a button, kept by the button's observers.
struct UiState {
    bool pressed = false;
    bool hovered = false;
    bool operator==(const UiState&) const = default;
};

struct ButtonWidget {
    std::string_view label; // lives for the whole program
    ButtonAction action = nullptr;

    // Spawns the button under the parent; returns the button's entity.
    engine::ecs::Entity spawn_ui(engine::ecs::ChildSpawner& parent, const AssetHandles& assets) &&;
};

inline ButtonWidget basic_button(std::string_view label, ButtonAction action) {
    return ButtonWidget{label, action};
}
// Builds the button and spawns it under `parent` at once; returns the button's entity.
engine::ecs::Entity basic_button(std::string_view label, ButtonAction action,
                                 engine::ecs::ChildSpawner& parent, const AssetHandles& assets);

// The slice settings of the button sheet.
engine::ui::TextureSlicer button_slicer();

void on_button_over(On<Pointer<engine::picking::Over>> event,
                    engine::ecs::Query<engine::ecs::Mut<UiState>> states);
void on_button_out(On<Pointer<engine::picking::Out>> event,
                   engine::ecs::Query<engine::ecs::Mut<UiState>> states);
void on_button_press(On<Pointer<engine::picking::Press>> event,
                     engine::ecs::Query<engine::ecs::Mut<UiState>> states);
void on_button_release(On<Pointer<engine::picking::Release>> event,
                       engine::ecs::Query<engine::ecs::Mut<UiState>> states);

// Update: frame by state (0 idle, 1 hovered, 2 pressed off the button, 3 pressed on it) and the
// label's margin, for every button whose state changed.
void on_button_interaction(
    engine::ecs::Query<engine::ecs::Mut<engine::ui::ImageNode>, const UiState&, const ButtonVariant&,
                       const engine::ecs::Children*, engine::ecs::Changed<UiState>>
        buttons,
    engine::ecs::Query<engine::ecs::Mut<engine::ui::Node>> nodes);

} // namespace duskmere::interface::components::widgets::button
