/*
 * Turns the embedded JSON document into a screen of headings and link lists. On entry to the
 * Credits state, spawn_credits_screen fetches the text, parses it into sorted categories and gives
 * these to credits_layout, which builds the panel. A document that is missing or unreadable leaves
 * the list empty, so the screen and its Back button still appear. Back queues go_to_menu, and the
 * state change then removes the root with everything below it.
 */
#include "src/interface/credits_screen.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/json/value.hpp"
#include "engine/log/log.hpp"
#include "engine/reflect/declare.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/links.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/utils/ui.hpp"

#include <algorithm>
#include <map>

namespace duskmere::interface::credits_screen {

using engine::ui::AlignContent;
using engine::ui::AlignItems;
using engine::ui::JustifyContent;
using engine::ui::Val;
using utils::ui::set_field;

namespace {
constexpr std::string_view TARGET = "duskmere::interface::credits_screen";
constexpr float HEADING_SIZE = 10.0f;
constexpr float LIST_GAP = 2.0f;
// The back row floats over the first heading rather than pushing the list down.
constexpr float BACK_ROW_OVERLAP = -20.0f;
} // namespace

DUSKMERE_JSON_RECORD_DEFINE(Credit, author, link)

std::expected<CreditList, engine::json::Error> parse_credits(std::string_view text) {
    auto document = engine::json::parse(text);
    if (!document)
        return std::unexpected(std::move(document.error()));
    const engine::json::Value& root = document->root();
    if (!root.is_object())
        return std::unexpected(engine::json::invalid_type(root, "a map"));
    // std::string orders by unsigned bytes, so "é" (0xC3 ...) sorts after "z".
    std::map<std::string, std::vector<Credit>> categories;
    // One category that cannot be read fails the whole document; those read before it are dropped
    // along with the map.
    for (const engine::json::Member& member : root.members()) {
        auto credits = engine::json::read<std::vector<Credit>>(member.value);
        if (!credits)
            return std::unexpected(std::move(credits.error()));
        // For the keys "Art": [a], "Music": [b], "Art": [c] the last list replaces the first, so
        // Art ends as [c]; emplace would have kept [a]. The key is copied into a string of its own
        // because document is gone once the function returns.
        categories.insert_or_assign(std::string(member.key), std::move(*credits));
    }
    // Walking the map gives the entries in key order, which is the order the header promises. The
    // credit lists are moved out; the keys are const inside a map and are therefore copied.
    return CreditList(std::make_move_iterator(categories.begin()), std::make_move_iterator(categories.end()));
}

// The parse error ends here, in the log. The caller gets the same empty list that a document of {}
// would give.
CreditList read_credits(std::string_view text) {
    auto credits = parse_credits(text);
    if (credits)
        return std::move(*credits);
    engine::log::warn(TARGET, "Failed to parse credits: {}", credits.error().to_string());
    return {};
}

// Nothing is copied: the view is good only as long as the bytes behind it. The length goes with
// it, as the bytes need not end in a zero.
std::optional<std::string_view> embedded_credits(const engine::asset::EmbeddedAssetSet& files) {
    if (!files.files)
        return std::nullopt;
    auto bytes = files.files->get(CREDITS_PATH);
    if (!bytes)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

void spawn_credits_screen(ComponentSpawner spawner,
                          std::optional<engine::ecs::Res<engine::asset::EmbeddedAssetSet>> files) {
    // Both an absent resource and an absent file give nullopt here and share the warning below; a
    // document that is present but malformed is logged by read_credits instead.
    std::optional<std::string_view> text = files ? embedded_credits(**files) : std::nullopt;
    CreditList credits;
    if (text)
        credits = read_credits(*text);
    else
        engine::log::warn(TARGET, "Failed to parse credits: the program carries no {}", CREDITS_PATH);

    utils::ui::NodeTemplate root{
        utils::ui::full_screen(),
        {set_field("justify_content", JustifyContent::Center), set_field("align_items", AlignItems::Center)}};
    const engine::ecs::Entity screen = utils::ui::spawn_root_node(std::move(root), spawner.commands)
                                           .insert(engine::app::DespawnOnExit<GameState>{GameState::Credits})
                                           .id();
    credits_layout(screen, spawner, credits);
}

void credits_layout(engine::ecs::Entity root, ComponentSpawner& spawner, const CreditList& credits) {
    namespace rich_text = components::widgets::rich_text;
    const auto& assets = *spawner.assets;
    engine::ecs::ChildSpawner children(spawner.commands, root);
    // spawn_panel returns the content node inside the frame, so the back row, headings and lists
    // all become children of that node, in the order they are spawned.
    const engine::ecs::Entity panel = utils::ui::spawn_panel(utils::ui::panel_node(), children, assets).id();
    engine::ecs::ChildSpawner inside(spawner.commands, panel);

    // The row opts out of vertical scrolling, so Back stays in reach while a long list moves
    // beneath it.
    engine::ui::Node back_row;
    back_row.justify_content = JustifyContent::End;
    back_row.margin.bottom = Val::px(BACK_ROW_OVERLAP);
    const engine::ecs::Entity back =
        inside.spawn(std::move(back_row), engine::ui::IgnoreScroll{false, true}).id();
    engine::ecs::ChildSpawner back_children(spawner.commands, back);
    components::widgets::button::basic_button("Back", &credits_back_action, back_children, assets);

    // A category without entries still gets its heading, followed by an empty list node.
    for (const auto& [category, entries] : credits) {
        rich_text::UiTextStyle heading = rich_text::text_style(category);
        heading.font_size = HEADING_SIZE;
        rich_text::styled_text(std::move(heading), inside, assets);

        engine::ui::Node list;
        list.flex_wrap = engine::ui::FlexWrap::Wrap;
        list.row_gap = Val::px(LIST_GAP);
        list.column_gap = Val::px(LIST_GAP);
        list.justify_content = JustifyContent::FlexStart;
        list.align_content = AlignContent::FlexStart;
        const engine::ecs::Entity list_entity = inside.spawn(std::move(list)).id();
        engine::ecs::ChildSpawner links(spawner.commands, list_entity);
        for (const Credit& credit : entries)
            components::widgets::links::WebLinkBlock(credit.author, credit.link).spawn_ui(links, assets);
    }
}

// A button action receives only the click and Commands, so the state change, which needs
// NextState, is queued as a system of its own.
void credits_back_action(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>,
                         engine::ecs::Commands commands) {
    commands.run_system_cached(&go_to_menu);
}

void go_to_menu(engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    next->set(GameState::MainMenu);
}

void plugin(engine::app::App& app) {
    app.add_systems(engine::app::OnEnter(GameState::Credits), &spawn_credits_screen);
}

} // namespace duskmere::interface::credits_screen
