/*
 * Spawns a push button and keeps its look in step with the pointer. The pointer observers do
 * nothing but set flags in the button's `UiState`; an update system then picks up the changed
 * states and sets the image frame and the label margin from them. The click action is a further
 * observer and takes no part in the feedback.
 */
#include "src/interface/components/widgets/button.hpp"

#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

namespace duskmere::interface::components::widgets::button {

using engine::ecs::Children;
using engine::ecs::ChildSpawner;
using engine::ecs::Mut;
using engine::ecs::Query;
using engine::render::Color;
using engine::ui::px;
using engine::ui::UiRect;

namespace {

// Top and bottom add up to 12 in both cases (6 + 6 and 7 + 5), so the label moves down while the
// space it takes, and with it the button's size, stays the same.
UiRect label_margin(bool pressed) {
    return pressed ? UiRect::new_(px(10.0f), px(10.0f), px(7.0f), px(5.0f))
                   : UiRect::new_(px(10.0f), px(10.0f), px(6.0f), px(6.0f));
}

// An event whose target has no `UiState` is ignored.
template <class E> void update_state(const On<Pointer<E>>& event, Query<Mut<UiState>>& states, auto change) {
    if (auto state = states.get(event.target()))
        change(**state);
}

} // namespace

engine::ui::TextureSlicer button_slicer() {
    using engine::ui::SliceScaleMode;
    return engine::ui::TextureSlicer{engine::ui::BorderRect{5.0f, 5.0f, 6.0f, 6.0f},
                                     SliceScaleMode::stretch(), SliceScaleMode::stretch(), 2.0f};
}

engine::ecs::Entity ButtonWidget::spawn_ui(ChildSpawner& parent, const AssetHandles& assets) && {
    engine::ui::ImageNode image = engine::ui::ImageNode::from_atlas_image(
        assets.get_image("button_basic"), engine::ui::TextureAtlas{assets.get_atlas("button_basic"), 0});
    image.color = Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
    image.image_mode = engine::ui::NodeImageMode::sliced(button_slicer());
    engine::ui::Node node;
    node.align_items = engine::ui::AlignItems::Center;
    node.justify_content = engine::ui::JustifyContent::Center;

    engine::ecs::EntityCommands button =
        parent.spawn(std::move(node), std::move(image), UiState{}, ButtonVariant{});
    button.observe(&on_button_over)
        .observe(&on_button_out)
        .observe(&on_button_press)
        .observe(&on_button_release);
    // The function pointer itself becomes the click observer, so it has to match the
    // `ButtonAction` signature.
    button.observe(action);

    rich_text::StyledText style = rich_text::text_style(label);
    style.shadow_color = Color::srgba(0.196f, 0.235f, 0.224f, 0.5f);
    // The label is the first child the button gets, and `on_button_interaction` relies on that to
    // find it. A child spawned ahead of it would receive the margin changes instead.
    ChildSpawner inside(parent.commands(), button.id());
    const engine::ecs::Entity text = rich_text::styled_text(std::move(style), inside, assets);
    engine::ui::Node margin;
    margin.margin = label_margin(false);
    parent.commands().entity(text).insert(std::move(margin));
    return button.id();
}

engine::ecs::Entity basic_button(std::string_view label, ButtonAction action, ChildSpawner& parent,
                                 const AssetHandles& assets) {
    // This calls the overload with two arguments, which merely builds the widget; it does not call
    // itself.
    return basic_button(label, action).spawn_ui(parent, assets);
}

void on_button_over(On<Pointer<engine::picking::Over>> event, Query<Mut<UiState>> states) {
    update_state(event, states, [](UiState& s) { s.hovered = true; });
}

// Leaving also ends the press, so a button left with the pointer held down does not stay drawn as
// pressed. Coming back gives frame 1, not 3, until the next press.
void on_button_out(On<Pointer<engine::picking::Out>> event, Query<Mut<UiState>> states) {
    update_state(event, states, [](UiState& s) {
        s.hovered = false;
        s.pressed = false;
    });
}

void on_button_press(On<Pointer<engine::picking::Press>> event, Query<Mut<UiState>> states) {
    update_state(event, states, [](UiState& s) { s.pressed = true; });
}

void on_button_release(On<Pointer<engine::picking::Release>> event, Query<Mut<UiState>> states) {
    update_state(event, states, [](UiState& s) { s.pressed = false; });
}

void on_button_interaction(Query<Mut<engine::ui::ImageNode>, const UiState&, const ButtonVariant&,
                                 const Children*, engine::ecs::Changed<UiState>>
                               buttons,
                           Query<Mut<engine::ui::Node>> nodes) {
    for (auto [image, state, variant, children] : buttons) {
        (void)variant;
        // Hover adds 1 and press adds 2, so a button both hovered and pressed shows 1 + 2 = 3.
        if (image.get().texture_atlas)
            image->texture_atlas->index = (state.hovered ? 1u : 0u) + (state.pressed ? 2u : 0u);
        if (image.get().image_mode.kind == engine::ui::NodeImageMode::Sliced)
            image->image_mode.slicer = button_slicer();
        // A button without children has its frame updated already; there is just no label to move.
        if (!children || children->entities.empty())
            continue;
        if (auto label = nodes.get(children->entities.front()))
            (*label)->margin = label_margin(state.pressed);
    }
}

} // namespace duskmere::interface::components::widgets::button
