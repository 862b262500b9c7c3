#pragma once
// The credits: the outside work the game uses, by category, each name a link to its web page.
// The list is a JSON document built into the program and read each time the screen is shown.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/json/error.hpp"
#include "engine/json/fwd.hpp"
#include "engine/picking/events.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/system/state.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::asset {
struct EmbeddedAssetSet;
}

namespace duskmere::interface::credits_screen {

using components::tools::spawner::ComponentSpawner;
using system::state::GameState;

// Where the document sits in the embedded file set.
inline constexpr std::string_view CREDITS_PATH = "credits.json";

struct Credit {
    std::string author;
    std::string link;
    bool operator==(const Credit&) const = default;
};
engine::json::Result read_json(const engine::json::Value& value, Credit& out);

using CreditCategory = std::pair<std::string, std::vector<Credit>>;
// Categories sorted by name, byte by byte (a name before every longer name it begins).
using CreditList = std::vector<CreditCategory>;

// The document as sorted categories; a category given twice keeps its last list.
std::expected<CreditList, engine::json::Error> parse_credits(std::string_view text);
// The same, but a document that cannot be read gives no categories and a warning.
CreditList read_credits(std::string_view text);
// The text of the built-in document; nothing when the program carries none.
std::optional<std::string_view> embedded_credits(const engine::asset::EmbeddedAssetSet& files);

void spawn_credits_screen(ComponentSpawner spawner,
                          std::optional<engine::ecs::Res<engine::asset::EmbeddedAssetSet>> files);
void credits_layout(engine::ecs::Entity root, ComponentSpawner& spawner, const CreditList& credits);

void credits_back_action(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> click,
                         engine::ecs::Commands commands);
void go_to_menu(engine::ecs::ResMut<engine::app::NextState<GameState>> next);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::credits_screen
