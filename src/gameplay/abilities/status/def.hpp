#pragma once
// Status effects as data: one StatusEffectDef per status, read from "*.status.json" files; each file
// becomes a StatusEffectDefIndex asset with one labelled definition per id.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/loader.hpp"
#include "engine/json/read.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/definitions/index.hpp"
#include "src/gameplay/entity_stats/modifiers.hpp"
#include "src/gameplay/items/renderable.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::gameplay::abilities::status::def {

// What applying the status again while it is active does.
struct StackingPolicy {
    struct Refresh {
        friend bool operator==(Refresh, Refresh) = default;
    };
    struct Stack {
        std::uint32_t max_stacks;
        friend bool operator==(Stack, Stack) = default;
    };
    struct Extend {
        friend bool operator==(Extend, Extend) = default;
    };
    std::variant<Refresh, Stack, Extend> value;

    friend bool operator==(const StackingPolicy&, const StackingPolicy&) = default;
};
DUSKMERE_REFLECT_VARIANT(StackingPolicy, value, UNIT(Refresh), STRUCT(Stack, max_stacks), UNIT(Extend))

// How the status wears off at each of its bearer's turn starts.
enum class DecayPolicy : std::uint8_t { Duration, PerTurnStack, Persistent };
DUSKMERE_REFLECT_ENUM(DecayPolicy, Duration, PerTurnStack, Persistent)

// What the status forbids its bearer; each flag implies a marker component.
struct ControlFlags {
    bool prevents_action = false;
    bool prevents_casting = false;
    bool prevents_movement = false;
    friend bool operator==(const ControlFlags&, const ControlFlags&) = default;
};
DUSKMERE_REFLECT(ControlFlags, (prevents_action, false), (prevents_casting, false),
                 (prevents_movement, false))

struct StatusEffectDef {
    std::string id;
    std::string name;
    std::string description;
    items::Renderable icon;
    StackingPolicy stacking;
    DecayPolicy decay = DecayPolicy::Duration;
    // Run on the bearer at each of its turn starts, once per stack.
    std::vector<actions::AbilityAction> tick;
    ControlFlags control;
    // Granted once per stack.
    std::vector<entity_stats::modifiers::StatModifier> modifiers;
};
// Read from JSON only: the asset type carries no run-time description.
engine::json::Result read_json(const engine::json::Value& value, StatusEffectDef& out);

// The asset of one status file: definition id to its labelled sub-asset.
struct StatusEffectDefIndex {
    definitions::DefinitionHandles<StatusEffectDef> defs;
};

using StatusEffectDefLoaderError = definitions::DefinitionLoaderError;

// Reads a status file: one definition or an array of them, each on its own.
std::expected<definitions::DefinitionSet<StatusEffectDef>, StatusEffectDefLoaderError>
read_status_file(std::string_view text);

struct StatusEffectDefLoader {
    using Asset = StatusEffectDefIndex;
    std::vector<std::string> extensions() const { return {"status.json"}; }
    std::expected<StatusEffectDefIndex, StatusEffectDefLoaderError>
    load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const;
};

// Copies the ids of every loaded status file into AssetHandles' `statuses`.
void status_effect_def_load_handler(
    engine::ecs::MessageReader<engine::asset::AssetEvent<StatusEffectDefIndex>> events,
    engine::ecs::Res<engine::asset::Assets<StatusEffectDefIndex>> indexes,
    engine::ecs::ResMut<assets::setup::AssetHandles> handles);

// Registers the two asset types, the loader and the handler that keeps AssetHandles' maps.
struct StatusEffectDefPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::abilities::status::def
