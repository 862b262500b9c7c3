/*
 * Builds one stat bar as a small tree of UI nodes: a container holding a label, a background, a
 * track and a frame, with the backing and the fill inside the track. Everything in the container
 * is placed absolutely, so the pieces overlap and z indices decide what shows on top. The optional
 * name becomes the element ids by which the label, backing and fill can be found later. Nothing
 * here updates a bar once it is built.
 */
#include "src/interface/stat_bar.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/z_index.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

#include <fmt/format.h>

namespace duskmere::interface::stat_bar {

using engine::picking::Pickable;
using engine::render::Color;
using engine::ui::BorderRect;
using engine::ui::ImageNode;
using engine::ui::NodeImageMode;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::SliceScaleMode;
using engine::ui::TextureSlicer;

namespace {

constexpr Color LABEL_COLOUR = Color::srgb(0.196f, 0.235f, 0.224f);
// Shared by the background and the frame so that both pictures are cut at the same places; the
// insets below do the same for the backing and the fill.
constexpr BorderRect CONTAINER_INSETS{10.0f, 16.0f, 5.0f, 5.0f};
constexpr BorderRect BAR_INSETS{2.0f, 5.0f, 2.0f, 2.0f};

// The tint multiplies into the picture, so white leaves it as drawn and only the fill passes
// another colour.
ImageNode sliced(const components::tools::spawner::AssetHandles& assets, const char* key, Color tint,
                 TextureSlicer slicer) {
    return ImageNode::from_image(assets.get_image(key))
        .with_color(tint)
        .with_mode(NodeImageMode::sliced(slicer));
}

// Out of the flow, so the background and the frame can both span the container without pushing
// each other aside.
engine::ui::Node full_width(float height) {
    engine::ui::Node node;
    node.position_type = engine::ui::PositionType::Absolute;
    node.width = percent(100.0f);
    node.height = px(height);
    return node;
}

// The backing and the fill lie on top of each other; in the track's row they would share its width
// side by side instead, so both are placed out of the flow at the track's left edge.
engine::ui::Node bar_node() {
    engine::ui::Node node;
    node.position_type = engine::ui::PositionType::Absolute;
    node.left = px(0.0f);
    node.top = px(3.0f);
    // Both bars start at the full width of the track; a value of 50 % would be shown by setting
    // the fill's width to 50 %.
    node.width = percent(100.0f);
    node.height = px(6.0f);
    return node;
}

} // namespace

void spawn_stat_bar(StatBar bar, engine::ecs::EntityCommands& parent,
                    components::tools::spawner::ComponentSpawner& spawner) {
    const auto& assets = *spawner.assets;
    const Color white = Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);

    engine::ui::Node container_node;
    container_node.width = bar.width;
    container_node.height = px(12.0f);
    // Keeps room for the frame's end pieces when the bar's own width comes out very small.
    container_node.min_width = px(11.0f);
    engine::ecs::ChildSpawner under_parent(spawner.commands, parent.id());
    const engine::ecs::Entity container = under_parent.spawn(std::move(container_node)).id();
    engine::ecs::ChildSpawner inside(spawner.commands, container);

    namespace rich_text = components::widgets::rich_text;
    rich_text::StyledText label = rich_text::text_style(bar.text);
    label.font = "default";
    label.font_size = 6.0f;
    label.color = LABEL_COLOUR;
    // A bar named "health" gets a label "stat_bar_health_label", a backing "health_backing" and a
    // fill "health". Code that looks the parts up depends on these exact forms.
    if (bar.name)
        label.element_id = fmt::format("stat_bar_{}_label", *bar.name);
    const engine::ecs::Entity label_entity = rich_text::styled_text(std::move(label), inside, assets);
    engine::ui::Node label_node;
    // The label spans the whole container, which gives Justify::Center the full width to centre
    // the text in. It is spawned first but has z index 10, above the frame's 3.
    label_node.position_type = engine::ui::PositionType::Absolute;
    label_node.width = percent(100.0f);
    label_node.align_self = engine::ui::AlignSelf::Center;
    spawner.commands.entity(label_entity)
        .insert(engine::ui::ZIndex{10},
                engine::ui::TextLayout{engine::ui::Justify::Center, engine::ui::LineBreak::WordBoundary},
                std::move(label_node));

    const TextureSlicer frame_slicer{CONTAINER_INSETS, SliceScaleMode::tile(1.0f), SliceScaleMode::tile(1.0f),
                                     1.0f};
    // Lowest of the container's pieces, and ignored by picking so that it does not catch the
    // pointer.
    inside.spawn(sliced(assets, "large_stat_container_bg", white, frame_slicer), full_width(12.0f),
                 engine::ui::ZIndex{0}, Pickable::IGNORE);

    // The track stops 1 px short of the frame's left end and 3 px short of its cap; the bars'
    // percentages are of what lies between.
    engine::ui::Node track_node;
    // No width is set, since left and right fix it: in a 100 px container the track is 96 px wide,
    // and a half-full bar is 48 px.
    track_node.position_type = engine::ui::PositionType::Absolute;
    track_node.left = px(1.0f);
    track_node.right = px(3.0f);
    track_node.height = px(6.0f);
    track_node.align_items = engine::ui::AlignItems::Center;
    const engine::ecs::Entity track = inside.spawn(std::move(track_node), Pickable::IGNORE).id();
    engine::ecs::ChildSpawner in_track(spawner.commands, track);
    auto backing = in_track.spawn(
        sliced(assets, "stat_bar_remains", white,
               TextureSlicer{BAR_INSETS, SliceScaleMode::stretch(), SliceScaleMode::stretch(), 2.0f}),
        bar_node());
    if (bar.name)
        backing.insert(components::ElementID{fmt::format("{}_backing", *bar.name)});
    // Uses the neutral picture so that bar.color alone decides the look. Z index 2 keeps it over
    // the backing, which has none and shows only where the fill is shorter.
    auto fill = in_track.spawn(
        sliced(assets, "stat_bar_neutral", bar.color,
               TextureSlicer{BAR_INSETS, SliceScaleMode::stretch(), SliceScaleMode::stretch(), 2.0f}),
        bar_node(), engine::ui::ZIndex{2});
    if (bar.name)
        fill.insert(components::ElementID{*bar.name});

    // Drawn over the track so that the frame's border covers the ends of the bars.
    inside.spawn(
        sliced(assets, "large_stat_container", white,
               TextureSlicer{CONTAINER_INSETS, SliceScaleMode::tile(1.0f), SliceScaleMode::tile(1.0f), 2.0f}),
        full_width(12.0f), engine::ui::ZIndex{3});
}

} // namespace duskmere::interface::stat_bar
