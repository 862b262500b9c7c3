// The item-list widget and the inventory footer, spawned under a bare node of the running game (its
// fonts and icon sheet) from hand-made rows.
#include "engine/asset/assets.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/text.hpp"
#include "game.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/widgets/inventory_footer.hpp"
#include "src/interface/components/widgets/item_list.hpp"

namespace item_screens_test {
namespace {

using duskmere::gameplay::items::Renderable;
using duskmere::gameplay::items::item_list::ItemListRow;
using duskmere::interface::components::tools::spawner::ComponentSpawner;
using duskmere::interface::components::widgets::item_list::ListRow;
using duskmere::interface::components::widgets::item_list::ListScrollBody;
using engine::render::Color;

// Compared for exact equality with the colours the widgets set, so a changed shade there has to be
// repeated here. Gold marks the active tab, the coins and the use key; beige is the ordinary text.
constexpr Color GOLD = Color::srgb(0.976f, 0.761f, 0.169f);
constexpr Color BEIGE = Color::srgb(0.859f, 0.788f, 0.706f);

// What one list is built from. The indexes in visible point into rows and give the display order,
// so {2, 0} shows the third row first, then the first, and leaves the second out.
struct ListInput {
    std::vector<ItemListRow> rows;
    std::vector<std::size_t> visible;
    // A position in visible, not in rows: with visible {2, 0}, selected 1 highlights row 0.
    std::size_t selected = 0;
    // The tab drawn as active, counted from 0: 2 is "Materials".
    std::uint8_t filter = 0;
};

struct WidgetGame : Game {
    // Builds the list under a fresh root node and returns that root, whose children are the list's
    // parts. The input is taken by value and passed on by pointer, which holds because the system
    // has finished before this function returns.
    Entity spawn_list(ListInput input) {
        const Entity root = world().spawn(engine::ui::Node{});
        // ComponentSpawner reaches the code as a system parameter, so the spawning runs as a
        // one-off system. The leading + turns the lambda into a plain function pointer; it can
        // capture nothing, and root and input have to travel through In.
        EXPECT_TRUE(engine::ecs::run_system_cached_with(
                        world(),
                        +[](engine::ecs::In<std::pair<Entity, ListInput*>> in, ComponentSpawner ui) {
                            engine::ecs::ChildSpawner parent(ui.commands, in.value.first);
                            const ListInput& l = *in.value.second;
                            duskmere::interface::components::widgets::item_list::spawn_item_list(
                                parent, l.rows, l.visible, l.selected, l.filter, *ui.assets);
                        },
                        std::pair<Entity, ListInput*>{root, &input})
                        .has_value());
        frame();
        return root;
    }
    Entity spawn_footer(float weight, float capacity, std::uint32_t coins, std::optional<std::string> use) {
        // Bundles the arguments into one value to point at, since the captureless lambda below
        // cannot see them.
        struct In {
            Entity root;
            float weight, capacity;
            std::uint32_t coins;
            std::optional<std::string> use;
        };
        const Entity root = world().spawn(engine::ui::Node{});
        In in{root, weight, capacity, coins, std::move(use)};
        EXPECT_TRUE(
            engine::ecs::run_system_cached_with(
                world(),
                +[](engine::ecs::In<In*> in, ComponentSpawner ui) {
                    engine::ecs::ChildSpawner parent(ui.commands, in.value->root);
                    duskmere::interface::components::widgets::inventory_footer::spawn_inventory_footer(
                        parent, *ui.assets, in.value->weight, in.value->capacity, in.value->coins,
                        in.value->use);
                },
                &in)
                .has_value());
        frame();
        return root;
    }
    // The entity must be the text node itself, as g.text_node finds it, not the cell around it:
    // the component pointer is dereferenced without a check.
    Color colour(Entity text) { return world().get<engine::ui::TextColor>(text)->color; }
    float size(Entity text) { return world().get<engine::ui::TextFont>(text)->font_size; }
    // Searches the whole subtree, so a row is found however deep the list nests it, and a list
    // without rows gives an empty vector.
    std::vector<Entity> rows_of(Entity root) {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::descendants(world(), root))
            if (world().has<ListRow>(e))
                out.push_back(e);
        return out;
    }
};

// The weight is that of the whole stack, not of one unit: a Gem row of 3 with weight 3.0 is
// expected to show "3.0".
ItemListRow row(std::string name, std::uint32_t count, float weight, std::uint32_t value,
                std::optional<Renderable> icon = std::nullopt) {
    ItemListRow r;
    // Copied before the next line moves the name away; in the other order the id would be taken
    // from a moved-from string.
    r.id = name;
    r.name = std::move(name);
    r.count = count;
    r.total_weight = weight;
    r.value = value;
    r.icon = std::move(icon);
    return r;
}

TEST(ItemListWidget, TabsHeaderAndRowsWithTheirColumnsAndOneHighlight) {
    WidgetGame g;
    // Tooth is left out of visible, so two rows are expected: Gem, then Potion. Position 1 of
    // those is selected, and tab 2 is active.
    const Entity root = g.spawn_list(ListInput{
        {row("Potion", 2, 1.0f, 10), row("Tooth", 1, 0.5f, 3), row("Gem", 3, 3.0f, 100)}, {2, 0}, 1, 2});
    const auto parts = g.children(root);
    ASSERT_EQ(parts.size(), 3u) << "tabs, header, body";

    const auto tabs = g.texts(parts[0]);
    EXPECT_EQ(tabs, (std::vector<std::string>{"All", "Usable", "Materials", "Trade Goods"}));
    for (const char* tab : {"All", "Usable", "Materials", "Trade Goods"}) {
        const Entity t = *g.text_node(parts[0], tab);
        // The string_view makes this a comparison of characters; two const char* would compare
        // addresses.
        EXPECT_EQ(g.colour(t), std::string_view(tab) == "Materials" ? GOLD : BEIGE) << tab;
        EXPECT_EQ(g.size(t), 6.0f);
    }
    // The count column has an empty heading, which still counts as a text and keeps four columns.
    EXPECT_EQ(g.texts(parts[1]), (std::vector<std::string>{"Name", "", "Wt.", "Val"}));
    EXPECT_EQ(g.colour(*g.text_node(parts[1], "Wt.")), Color::srgb(0.7f, 0.7f, 0.7f));
    EXPECT_TRUE(g.world().has<ListScrollBody>(parts[2]));
    EXPECT_TRUE(g.world().has<engine::ui::ScrollPosition>(parts[2]));

    const auto rows = g.children(parts[2]);
    ASSERT_EQ(rows.size(), 2u);
    // The row component keeps the index into the input rows, not the place on screen, so the first
    // row shown carries 2.
    EXPECT_EQ(g.world().get<ListRow>(rows[0])->index, 2u);
    EXPECT_EQ(g.world().get<ListRow>(rows[1])->index, 0u);
    EXPECT_EQ(g.texts(rows[0]), (std::vector<std::string>{"Gem", "\u00d73", "3.0", "100"}));
    EXPECT_EQ(g.texts(rows[1]), (std::vector<std::string>{"Potion", "\u00d72", "1.0", "10"}));
    // An unselected row has no background component at all, rather than a transparent one.
    EXPECT_FALSE(g.world().has<engine::ui::BackgroundColor>(rows[0]));
    EXPECT_EQ(g.world().get<engine::ui::BackgroundColor>(rows[1])->color,
              Color::srgba(1.0f, 1.0f, 0.85f, 0.18f));
    const Entity label = *g.text_node(rows[1], "Potion");
    EXPECT_EQ(g.size(label), 7.0f);
    EXPECT_EQ(g.colour(label), BEIGE);
    const Entity weight = *g.text_node(rows[1], "1.0");
    EXPECT_EQ(g.colour(weight), Color::srgb(0.75f, 0.75f, 0.75f));
    EXPECT_EQ(g.world().get<engine::ui::TextFont>(weight)->font,
              g.world().resource<duskmere::assets::setup::AssetHandles>().get_font("light"));
}

TEST(ItemListWidget, SingleUnitsHalfWeightsNoHighlightPastTheEndAndFallbackIcons) {
    WidgetGame g;
    const auto& handles = g.world().resource<duskmere::assets::setup::AssetHandles>();
    // Three edge cases at once. Tooth names an image that does not exist and the coins have no
    // icon, and both should get the same fallback. Index 7 lies past the two rows. Selected 3 lies
    // past the three entries of visible, so no row is highlighted.
    const Entity root =
        g.spawn_list(ListInput{{row("Tooth", 1, 0.5f, 3, Renderable{Renderable::Image{"no_such_image"}}),
                                row("15 Coins", 15, 0.0f, 15)},
                               {0, 1, 7},
                               3,
                               0});
    const auto rows = g.rows_of(root);
    ASSERT_EQ(rows.size(), 2u) << "an index past the rows is skipped";
    // A count of 1 leaves its cell's text empty instead of showing a multiplier, and the row still
    // has four texts.
    EXPECT_EQ(g.texts(rows[0]), (std::vector<std::string>{"Tooth", "", "0.5", "3"}));
    EXPECT_EQ(g.texts(rows[1]), (std::vector<std::string>{"15 Coins", "\u00d715", "0.0", "15"}));
    for (Entity r : rows) {
        EXPECT_FALSE(g.world().has<engine::ui::BackgroundColor>(r));
        // The icon is the first child of a row; at(0) throws if the row has no children.
        const Entity icon = g.children(r).at(0);
        const auto* image = g.world().get<engine::ui::ImageNode>(icon);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->image, handles.get_image("combat_icons"));
        ASSERT_TRUE(image->texture_atlas.has_value());
        EXPECT_EQ(image->texture_atlas->index, 0u);
        EXPECT_EQ(g.world().get<engine::ui::Node>(icon)->width, engine::ui::px(16.0f));
    }

    // With no rows, selected 0 is already past the end; the tabs, header and body are still
    // expected.
    const Entity empty = g.spawn_list(ListInput{});
    EXPECT_EQ(g.children(empty).size(), 3u);
    EXPECT_TRUE(g.rows_of(empty).empty());
}

// The largest count and its weight fit their columns, in the inventory's columns and the transfer
// screen's narrow ones: no number runs into its neighbour.
TEST(ItemListWidget, NumbersFitTheirColumns) {
    using duskmere::interface::components::widgets::item_list::ListColumns;
    using duskmere::interface::components::widgets::item_list::NARROW_COLUMNS;
    // Each set of widths gets a game and a root of its own, so the two layouts cannot mix.
    for (const ListColumns columns : {ListColumns{}, NARROW_COLUMNS}) {
        SCOPED_TRACE(columns.count);
        WidgetGame g;
        const Entity root = g.world().spawn(engine::ui::Node{.width = engine::ui::px(220.0f)});
        // The count is the largest a 32-bit unsigned number holds. At 0.5 apiece the stack weighs
        // 2147483647.5, which a float rounds to 2147483648.
        ListInput input{{row("Minor Healing Potion", 4294967295u, 2147483648.0f, 25)}, {0}, 0, 0};
        // spawn_list passes no column widths, so this test runs the spawning system itself with
        // the widths added to the tuple.
        ASSERT_TRUE(
            engine::ecs::run_system_cached_with(
                g.world(),
                +[](engine::ecs::In<std::tuple<Entity, ListInput*, ListColumns>> in, ComponentSpawner ui) {
                    auto [at, l, widths] = in.value;
                    engine::ecs::ChildSpawner parent(ui.commands, at);
                    duskmere::interface::components::widgets::item_list::spawn_item_list(
                        parent, l->rows, l->visible, l->selected, l->filter, *ui.assets, {.columns = widths});
                },
                std::tuple<Entity, ListInput*, ListColumns>{root, &input, columns})
                .has_value());
        // The checks below read computed boxes, so frames have to run before there is a layout to
        // measure.
        g.frame(2);
        const auto cells = g.children(g.rows_of(root).at(0));
        ASSERT_EQ(cells.size(), 5u) << "icon, name, count, weight, value";
        EXPECT_EQ(g.texts(cells[2]), (std::vector<std::string>{"\u00d74294967295"}));
        const auto box = [&](Entity e) { return *g.world().get<engine::ui::ComputedNode>(e); };
        // Starts at 2 to pass over the icon and the name. Each number must lie inside its cell,
        // and each cell must end before the next begins, with half a pixel allowed on right edges.
        // The last cell has no neighbour to compare with.
        for (std::size_t i = 2; i < 5; ++i) {
            SCOPED_TRACE(i);
            const auto cell = box(cells[i]);
            const auto number = box(g.children(cells[i]).at(0));
            EXPECT_GE(number.position.x, cell.position.x);
            EXPECT_LE(number.position.x + number.size.x, cell.position.x + cell.size.x + 0.5f);
            if (i + 1 < 5) {
                EXPECT_LE(cell.position.x + cell.size.x, box(cells[i + 1]).position.x + 0.5f);
            }
        }
    }
}

TEST(InventoryFooter, WeightAndCoinsLeftKeysRight) {
    WidgetGame g;
    // Without a usable item the right group holds the close key alone. The carried weight keeps
    // its decimal even at 0.0, while a whole capacity drops it: 250, not 250.0.
    const Entity bare = g.spawn_footer(0.0f, 250.0f, 0, std::nullopt);
    auto groups = g.children(bare);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(g.texts(groups[0]), (std::vector<std::string>{"Weight 0.0 / 250", "Coins 0"}));
    EXPECT_EQ(g.texts(groups[1]), (std::vector<std::string>{"[Esc] Close"}));
    EXPECT_EQ(g.world().get<engine::ui::Node>(groups[0])->column_gap, engine::ui::px(8.0f));
    EXPECT_EQ(g.world().get<engine::ui::Node>(groups[1])->column_gap, engine::ui::px(6.0f));
    EXPECT_EQ(g.colour(*g.text_node(groups[0], "Coins 0")), GOLD);
    EXPECT_EQ(g.colour(*g.text_node(groups[0], "Weight 0.0 / 250")), BEIGE);
    EXPECT_EQ(g.size(*g.text_node(groups[0], "Coins 0")), 6.0f);

    // A second footer in the same world; the lookups start from its own root, so the first one
    // does not disturb them. A capacity of 12.5 keeps its fraction, and the use key comes before
    // the close key.
    const Entity with_use = g.spawn_footer(2.0f, 12.5f, 7, "Minor Healing Potion");
    groups = g.children(with_use);
    EXPECT_EQ(g.texts(groups[0]), (std::vector<std::string>{"Weight 2.0 / 12.5", "Coins 7"}));
    EXPECT_EQ(g.texts(groups[1]), (std::vector<std::string>{"[E] Use Minor Healing Potion", "[Esc] Close"}));
    EXPECT_EQ(g.colour(*g.text_node(groups[1], "[E] Use Minor Healing Potion")), GOLD);
    EXPECT_EQ(g.colour(*g.text_node(groups[1], "[Esc] Close")), BEIGE);
}

} // namespace
} // namespace item_screens_test
