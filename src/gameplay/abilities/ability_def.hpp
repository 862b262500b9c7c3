#pragma once
// Ability definitions: the record read from an ability file ("*.ability.json", one definition or an
// array of them), the per-file index asset with one labelled sub-asset per id, and its loader.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/loader.hpp"
#include "engine/ecs/system.hpp"
#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/abilities/common.hpp"
#include "src/gameplay/abilities/execution.hpp"
#include "src/gameplay/abilities/targeting/targeting_def.hpp"
#include "src/gameplay/abilities/visuals.hpp"
#include "src/gameplay/definitions/index.hpp"
#include "src/gameplay/items/renderable.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
struct AssetHandlesLoader;
} // namespace duskmere::assets::setup

namespace duskmere::gameplay::abilities::ability_def {

// What an ability is for, as the interface and the AI read it.
enum class AbilityIntent : std::uint8_t { Offense, Defense, Mobility, Summon, Control, Support, Idle };
DUSKMERE_REFLECT_DECLARE(AbilityIntent)

// `Own` is written "self" in the files.
enum class AbilityTargetType : std::uint8_t { Own, Ally, Enemy, AnyEmpty, AnyOccupied };
DUSKMERE_REFLECT_DECLARE(AbilityTargetType)

struct AbilityUsageRules {
    bool requires_los = true;
    bool requires_path = false;
    std::vector<AbilityTargetType> allowed_targets{AbilityTargetType::AnyEmpty,
                                                   AbilityTargetType::AnyOccupied};
    friend bool operator==(const AbilityUsageRules&, const AbilityUsageRules&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityUsageRules)

struct AbilityUiHints {
    bool show_targeting_overlay = true;
    bool show_predicted_path = true;
    bool show_affected_tiles = true;
    AbilityIntent intent = AbilityIntent::Idle;
    friend bool operator==(const AbilityUiHints&, const AbilityUiHints&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityUiHints)

using actions::AbilityAction;

// One ability. Never changed after loading; the defaults below are those of an absent key.
struct AbilityDef {
    std::string id;
    std::string name;
    std::string description;
    common::AbilityCategory category = common::AbilityCategory::Attack;
    std::vector<common::AbilityTag> tags;
    items::Renderable icon;
    execution::AbilityCosts costs{1, 0, 0, 0, 0};
    AbilityUsageRules usage;
    targeting::TargetingDef targeting;
    execution::AbilityExecutionDef execution;
    std::vector<AbilityAction> begin_phase;
    // Absent and present-but-empty differ for these two.
    std::optional<std::vector<AbilityAction>> sustain_phase;
    std::vector<AbilityAction> complete_phase;
    std::optional<std::vector<AbilityAction>> interrupt_phase;
    visuals::AbilityVisuals visuals;
    visuals::AbilityAudio audio;
    AbilityUiHints ui;
    float ai_weight = 1.0f;

    friend bool operator==(const AbilityDef&, const AbilityDef&) = default;
};

// The record rules of the data files (unknown keys skipped, repeated keys refused, an array of the
// values in key order accepted); a refused nested value refuses the definition.
engine::json::Result read_json(const engine::json::Value& value, AbilityDef& out);

// The definitions of one ability file by id; strong handles, so the index keeps them loaded.
struct AbilityDefIndex {
    definitions::DefinitionHandles<AbilityDef> defs;
    // Ids the file held whose definitions did not read, for the checks of names given elsewhere.
    std::set<std::string> refused;
};

using AbilityDefLoaderError = definitions::DefinitionLoaderError;

// The file's top-level value: one definition or an array of them, each read on its own. Only a
// value that holds no definition at all fails the file, with "data did not match any variant of
// untagged enum AbilityDefSet".
inline constexpr std::string_view ABILITY_DEF_SET = "AbilityDefSet";
std::expected<definitions::DefinitionSet<AbilityDef>, AbilityDefLoaderError>
read_ability_def_set(std::string_view text);

struct AbilityDefLoader {
    using Asset = AbilityDefIndex;
    std::vector<std::string> extensions() const { return {"ability.json"}; }
    std::expected<AbilityDefIndex, AbilityDefLoaderError> load(engine::asset::Reader& reader,
                                                               engine::asset::LoadContext& context) const;
};

// The ability files of the game, requested on entering Preload, as (path, key) in request order.
struct AbilityFile {
    std::string_view path;
    std::string_view key;
};
inline constexpr AbilityFile ABILITY_FILES[] = {
    {"abilities/bow_actions.ability.json", "bow_actions"},
    {"abilities/slashing_actions.ability.json", "slashing_actions"},
    {"abilities/test_abilities.ability.json", "test_abilities"},
    {"abilities/status_spells.ability.json", "status_spells"},
    {"abilities/test_combat.ability.json", "test_combat"},
};

// Copies the ids of every loaded (or re-read) ability file into `AssetHandles::abilities`. Ids a
// re-read file no longer holds keep their entries.
void ability_def_load_handler(engine::ecs::MessageReader<engine::asset::AssetEvent<AbilityDefIndex>> events,
                              engine::ecs::Res<engine::asset::Assets<AbilityDefIndex>> indexes,
                              engine::ecs::ResMut<assets::setup::AssetHandles> handles);

// Requests the ability files into `AssetHandles::ability_files` (a step of the Preload registration).
void register_ability_files(assets::setup::AssetHandlesLoader& loader);

// Registers the definition and index asset types, the loader and the load handler.
struct AbilityDefPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::abilities::ability_def
