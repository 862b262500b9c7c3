#pragma once
// Spawn templates: one creature, character or container per record, read from "*.tm.json" files.
// Each file loads to an index of its templates, which are labelled sub-assets under their ids.
#include "engine/app/app.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/loader.hpp"
#include "engine/json/error.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/dice/dice.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/definitions/set.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/items/interaction.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace duskmere::spawning::template_file {

using norrick_dice::Dice;

// What is drawn for a spawned entity: nothing, a static image by key, or an animated sprite set.
struct SpawnSprite {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Image {
        std::string key;
        bool operator==(const Image&) const = default;
    };
    struct AnimatedAtlas {
        std::string atlas;
        std::string animation;
        bool operator==(const AnimatedAtlas&) const = default;
    };
    std::variant<None, Image, AnimatedAtlas> value = None{};
    bool operator==(const SpawnSprite&) const = default;
};
// null, then a string, then {"atlas", "animation"}, whose own refusal an object that is no animated
// atlas gives; else the untagged-enum mismatch.
engine::json::Result read_json(const engine::json::Value& value, SpawnSprite& out);
DUSKMERE_REFLECT_DECLARE(SpawnSprite)

// The basic AI of a spawned actor; also a component.
enum class BasicAiType : std::uint8_t { None, Melee, Ranged };
DUSKMERE_REFLECT_DECLARE(BasicAiType)

struct HazardSpec {
    Dice damage;
    gameplay::abilities::actions::DamageType damage_type = gameplay::abilities::actions::DamageType::Piercing;
    bool operator==(const HazardSpec&) const = default;
};
DUSKMERE_REFLECT_DECLARE(HazardSpec)

struct InventoryEntry {
    std::string item;
    float chance = 1.0f;
    Dice amount;
    bool operator==(const InventoryEntry&) const = default;
};
DUSKMERE_REFLECT_DECLARE(InventoryEntry)
// The record's fields, and an item id that is not empty: an empty one names no item.
engine::json::Result read_json(const engine::json::Value& value, InventoryEntry& out);

struct InventorySpec {
    std::optional<Dice> coins;
    std::vector<InventoryEntry> drops;
    bool operator==(const InventorySpec&) const = default;
};
DUSKMERE_REFLECT_DECLARE(InventorySpec)

struct SpawnTemplateFile {
    std::string id;
    std::uint32_t size = 1;
    float anchor = 0.0625f;
    std::optional<std::string> name;
    std::optional<std::int32_t> health;
    std::optional<std::int32_t> mana;
    std::optional<std::int32_t> move_speed;
    SpawnSprite sprite;
    BasicAiType ai_type = BasicAiType::None;
    std::vector<std::string> ability_inventory;
    std::optional<HazardSpec> hazard;
    std::optional<float> coward_mult;
    std::optional<std::uint32_t> summon_limit;
    std::optional<InventorySpec> inventory;
    std::optional<gameplay::items::interaction::InteractionKind> interactable;
    std::vector<std::string> barks;
    bool operator==(const SpawnTemplateFile&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnTemplateFile)

// Reads a whole template file: one template, else a list of them, each on its own; only
// whitespace may follow.
std::expected<gameplay::definitions::DefinitionSet<SpawnTemplateFile>, engine::json::Error>
read_template_file(std::string_view text);

// The templates of one file by id.
struct SpawnTemplateFileIndex {
    std::unordered_map<std::string, engine::asset::Handle<SpawnTemplateFile>> defs;
};

struct SpawnTemplateFileLoaderError {
    enum class Kind : std::uint8_t { Io, Json } kind = Kind::Io;
    std::string message;
    const std::string& to_string() const { return message; }
};

struct SpawnTemplateFileLoader {
    using Asset = SpawnTemplateFileIndex;
    std::vector<std::string> extensions() const { return {"tm.json"}; }
    std::expected<SpawnTemplateFileIndex, SpawnTemplateFileLoaderError> load(engine::asset::Reader& reader,
                                                                            engine::asset::LoadContext& context) const;
};

// Copies the templates of every loaded index into the template map of AssetHandles.
void spawn_template_file_load_handler(
    engine::ecs::MessageReader<engine::asset::AssetEvent<SpawnTemplateFileIndex>> events,
    engine::ecs::Res<engine::asset::Assets<SpawnTemplateFileIndex>> indexes,
    engine::ecs::ResMut<assets::AssetHandles> handles);

// The five embedded template files, as (file key, path), in the order they are requested.
const std::vector<std::pair<std::string, std::string>>& embedded_template_files();
// Entry of Preload: requests the template files into the template-file map.
void register_template_files(assets::AssetHandlesLoader loader);

struct SpawnTemplateFilePlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::spawning::template_file
