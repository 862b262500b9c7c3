// Node builders: named overrides, the framed panel, root nodes the pointer passes through, the
// text badge and the layout presets.
#include "src/graphics/opacity/opacity.hpp"
#include "src/utils/ui.hpp"
#include "toolkit_app.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "src/interface/components/element_map.hpp"

namespace {

using namespace toolkit_test;
using namespace duskmere::utils::ui;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiRect;

// A later override of the same field wins, so padding ends at 9 and not 1. The name "margin_top"
// matches no field here and is skipped without an error.
TEST(NodeOverrides, AppliedByNameInOrder) {
    Node node;
    apply_overrides(node, {
                              set_field("margin_top", px(3)),
                              set_field("padding", UiRect::all(px(1))),
                              set_field("flex_direction", FlexDirection::Column),
                              set_field("padding", UiRect::all(px(9))),
                              set_field("flex_grow", 2.0f),
                          });
    // Starts from a default node, so comparing whole nodes also shows that the unknown name
    // changed nothing else.
    Node expected;
    expected.padding = UiRect::all(px(9));
    expected.flex_direction = FlexDirection::Column;
    expected.flex_grow = 2.0f;
    EXPECT_EQ(node, expected);

    // Turns a fatal log into an exception while it is in scope, which lets the two checks below
    // observe it.
    engine::log::ThrowOnFatal stop;
    // A known name with a value of the wrong type is fatal, unlike an unknown name. No conversion
    // is tried: a bare float is not taken as a length, nor one enum as another.
    EXPECT_THROW(apply_overrides(node, {set_field("width", 12.0f)}), engine::log::FatalError);
    EXPECT_THROW(apply_overrides(node, {set_field("flex_direction", AlignItems::Center)}),
                 engine::log::FatalError);
}

TEST(NodeBuilders, PresetsAndStatBarDefaults) {
    EXPECT_EQ(row().column_gap, px(2));
    EXPECT_EQ(row().align_items, AlignItems::Center);
    EXPECT_EQ(row().flex_direction, FlexDirection::Row);
    EXPECT_EQ(column().flex_direction, FlexDirection::Column);
    EXPECT_EQ(column().row_gap, px(2));
    EXPECT_EQ(full_screen().position_type, engine::ui::PositionType::Absolute);
    EXPECT_EQ(full_screen().width, engine::ui::vw(100));
    EXPECT_EQ(full_screen().height, engine::ui::vh(100));

    // A new spec has a width of 32 percent and no element id. The with_ calls chain, each handing
    // on the changed spec.
    const auto bar = StatBarSpec::new_("HP", engine::render::Color::BLACK);
    EXPECT_EQ(bar.width, engine::ui::percent(32));
    EXPECT_FALSE(bar.element_id);
    const auto named = StatBarSpec::new_("HP", engine::render::Color::BLACK)
                           .with_element_id("health_bar")
                           .with_width(px(50));
    EXPECT_EQ(named.element_id, "health_bar");
    EXPECT_EQ(named.width, px(50));
}

// The outer node is the panel's root; frame and content are its two children, in that order.
struct PanelParts {
    Entity outer, frame, content;
};

// Spawns a panel under a fresh parent and collects its parts. Only the content's id comes back
// from spawn_panel, so the outer node and the frame are found by walking down from the parent,
// after the commands have been applied.
PanelParts spawn(ToolkitApp& t, PanelTemplate panel) {
    const Entity parent = t.world().spawn(Node{});
    Entity content;
    t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
        engine::ecs::ChildSpawner under(commands, parent);
        content = spawn_panel(std::move(panel), under, handles).id();
    });
    const Entity outer = t.children(parent).at(0);
    const auto inside = t.children(outer);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(inside.size(), 2u);
    // Later siblings are drawn over earlier ones, so the content has to be the second child or the
    // frame would cover it.
    EXPECT_EQ(inside.at(1), content) << "the content is drawn above the frame";
    return {outer, inside.at(0), content};
}

TEST(Panels, HousePanelHasADecoratedFrameAndAPaddedColumn) {
    ToolkitApp t;
    const PanelParts p = spawn(t, panel_node());
    World& w = t.world();
    EXPECT_EQ(w.get<engine::ui::BackgroundColor>(p.outer)->color,
              engine::render::Color::srgb(0.267f, 0.141f, 0.204f));
    // The outer node keeps the default layout and only brings the colour; size and spacing come
    // from its children.
    EXPECT_EQ(*w.get<Node>(p.outer), Node{});

    // Absolute position at full size takes the frame out of the layout flow, so it stretches over
    // the panel without pushing the content aside.
    const auto& frame_node = *w.get<Node>(p.frame);
    EXPECT_EQ(frame_node.position_type, engine::ui::PositionType::Absolute);
    EXPECT_EQ(frame_node.width, engine::ui::percent(100));
    EXPECT_EQ(frame_node.height, engine::ui::percent(100));
    const auto& image = *w.get<engine::ui::ImageNode>(p.frame);
    EXPECT_EQ(image.image, t.handles().images.at("panel_decorated"));
    // The decorated frame is a whole image, while the active one below is picked from an atlas.
    EXPECT_FALSE(image.texture_atlas);
    EXPECT_EQ(image.image_mode.kind, engine::ui::NodeImageMode::Sliced);
    // The border differs from side to side, so swapping two values would cut the corners wrongly.
    // The sides are tiled, not stretched.
    EXPECT_EQ(image.image_mode.slicer.border, (engine::ui::BorderRect{7, 8, 8, 7}));
    EXPECT_EQ(image.image_mode.slicer.max_corner_scale, 2.0f);
    EXPECT_EQ(image.image_mode.slicer.sides_scale_mode, engine::ui::SliceScaleMode::tile(1.0f));

    // Compared as a whole node, so a stray change to a field not set here fails too.
    Node content;
    content.padding = UiRect::all(px(15));
    content.flex_direction = FlexDirection::Column;
    content.align_items = AlignItems::Stretch;
    content.row_gap = px(4);
    EXPECT_EQ(*w.get<Node>(p.content), content);
}

TEST(Panels, ActivePanelUsesTheAtlasFrameAndKeepsItsOverrides) {
    ToolkitApp t;
    PanelTemplate panel = panel_node();
    panel.active = true;
    // Without a background the component is left off altogether, not inserted with a clear colour.
    panel.background.reset();
    panel.element_id = "inventory";
    // The call consumes the template, hence the move and the assignment back. These overrides
    // reach the outer node, not the content.
    panel = std::move(panel).with_outer_overrides({set_field("width", px(120))});
    const PanelParts p = spawn(t, std::move(panel));
    World& w = t.world();
    EXPECT_FALSE(w.has<engine::ui::BackgroundColor>(p.outer));
    EXPECT_EQ(w.get<Node>(p.outer)->width, px(120));
    EXPECT_EQ(w.get<duskmere::interface::components::ElementID>(p.outer)->id, "inventory");
    const auto& image = *w.get<engine::ui::ImageNode>(p.frame);
    EXPECT_EQ(image.image, t.handles().images.at("panel_active"));
    ASSERT_TRUE(image.texture_atlas);
    EXPECT_EQ(image.texture_atlas->index, 1u);
    EXPECT_EQ(image.image_mode.slicer.border, engine::ui::BorderRect::all(6));
    EXPECT_EQ(image.image_mode.slicer.max_corner_scale, 1.0f);
    // The padding that panel_node() sets wins over the active default of 5 checked below.
    EXPECT_EQ(w.get<Node>(p.content)->padding, UiRect::all(px(15)));

    // A bare template: the builder's own padding, 5 when active.
    PanelTemplate bare;
    bare.active = true;
    // The content node can be built from the template alone, with no world or commands.
    EXPECT_EQ(standard_panel_content(bare).padding, UiRect::all(px(5)));
    bare.active = false;
    EXPECT_EQ(standard_panel_content(bare).padding, UiRect::new_(px(5), px(5), px(4), px(4)));
}

// The root fills the screen and is spawned after the target, so it would take the hit at (20, 20)
// if the pointer did not pass through it.
TEST(NodeBuilders, RootNodesLetThePointerThrough) {
    ToolkitApp t;
    Node below;
    below.width = px(100);
    below.height = px(100);
    const Entity target = t.world().spawn(std::move(below));
    Entity root;
    t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles&) {
        root =
            spawn_root_node(NodeTemplate{full_screen(), {set_field("padding", UiRect::all(px(1)))}, "screen"},
                            commands)
                .id();
    });
    // Layout has to run before the hit test, since nodes have no computed size or position until
    // then.
    t.update();
    EXPECT_EQ(t.world().get<Node>(root)->padding, UiRect::all(px(1)));
    // The template's third value becomes the element id under which the root is found.
    EXPECT_EQ(t.world().resource<duskmere::interface::components::ElementMap>().get("screen"), root);
    std::vector<Entity> hit;
    for (const auto& h : engine::picking::ui_hits_at(t.world(), {20, 20}))
        hit.push_back(h.entity);
    // The whole list is compared: the root must neither block the target nor appear beside it.
    EXPECT_EQ(hit, std::vector<Entity>{target});
}

TEST(NodeBuilders, EmptyTextBadgeStillHasItsContainerAndText) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ToolkitApp t;
    const Entity parent = t.world().spawn(Node{});
    Entity badge;
    t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
        engine::ecs::ChildSpawner under(commands, parent);
        badge = spawn_text_badge(under, "", handles);
    });
    World& w = t.world();
    EXPECT_EQ(w.get<Node>(badge)->padding, UiRect::new_(px(5), px(5), px(2), px(2)));
    EXPECT_TRUE(w.has<duskmere::graphics::opacity::OpacityPassThrough>(badge));
    const auto text = t.children(badge);
    // An empty string still gets its text child. The assert stops the test before text[0] is read
    // from an empty list.
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(w.get<engine::ui::Text>(text[0])->text, "");
    EXPECT_EQ(w.get<engine::ui::TextFont>(text[0])->font_size, 6.0f);
    // The text starts fully transparent, with its own opacity value.
    EXPECT_EQ(w.get<duskmere::graphics::opacity::TreeOpacity>(text[0])->value, 0.0f);
    EXPECT_FALSE(w.has<engine::ui::TextShadow>(text[0])) << "an offset without a colour draws no shadow";
}

} // namespace
