/*
 * Reads spawn templates from JSON files, registers those files for loading and warns about names
 * in them that lead nowhere. Entering Preload requests the listed files; the loader turns a file
 * into an index of templates, and the load handler copies template handles into AssetHandles as
 * asset events arrive. Two checks try in Update until the template files and the item or ability
 * files have settled, then compare the names once and stay quiet.
 */
#include "src/spawning/template_file.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "engine/log/log.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/definitions/index.hpp"
#include "src/gameplay/definitions/settled.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/system/state.hpp"

namespace duskmere::spawning::template_file {

using engine::json::Value;

namespace {
// Named in the error when a file is neither one template nor an array of them.
constexpr std::string_view TEMPLATE_FILE_SET = "SpawnTemplateFileSet";
using AnimatedAtlas = SpawnSprite::AnimatedAtlas;
// Gives the atlas struct a JSON reader of its own, which the object branch of the SpawnSprite
// reader calls.
DUSKMERE_JSON_RECORD_DEFINE(AnimatedAtlas, atlas, animation)
} // namespace

// In the definitions below, a field paired with default may be left out of a file. A template
// therefore has to give its id, and a drop its item and amount.
DUSKMERE_REFLECT_VARIANT_DEFINE(SpawnSprite, value, UNIT(None), TUPLE(Image, key), STRUCT(AnimatedAtlas, atlas, animation))
DUSKMERE_REFLECT_ENUM_DEFINE(BasicAiType, None, Melee, Ranged)
DUSKMERE_REFLECT_DEFINE(HazardSpec, damage, damage_type)
DUSKMERE_REFLECT_DEFINE(InventoryEntry, item, (chance, default), amount)
DUSKMERE_REFLECT_DEFINE(InventorySpec, (coins, default), (drops, default))
DUSKMERE_REFLECT_DEFINE(SpawnTemplateFile, id, (size, default), (anchor, default), (name, default), (health, default),
                        (mana, default), (move_speed, default), (sprite, default), (ai_type, default),
                        (ability_inventory, default), (hazard, default), (coward_mult, default),
                        (summon_limit, default), (inventory, default), (interactable, default), (barks, default))

engine::json::Result read_json(const Value& value, InventoryEntry& out) {
    // The generated reader fills the fields first; the check after it adds the one rule it does
    // not know, that an item id must not be empty.
    if (auto r = read_json_derived(value, out); !r) return r;
    if (out.item.empty()) {
        // The error points at the item's own value where it can be found, otherwise at the whole
        // entry.
        const Value* item = engine::json::record_member(value, "item", 0);
        return std::unexpected(engine::json::invalid_value(item ? *item : value, "an item id").in_field("item"));
    }
    return {};
}

// The JSON type alone picks the alternative, with no tag in the file: null means no sprite, a
// string such as "crate" becomes Image{"crate"}, and an object is an animated atlas. A number, a
// boolean or an array is refused.
engine::json::Result read_json(const Value& value, SpawnSprite& out) {
    if (value.is_null()) {
        out.value = SpawnSprite::None{};
        return {};
    }
    if (value.is_string()) {
        out.value = SpawnSprite::Image{std::string(value.as_string())};
        return {};
    }
    if (value.is_object()) {
        // Only the animated atlas is written as an object, so its own refusal says what is wrong.
        SpawnSprite::AnimatedAtlas atlas{};
        if (auto r = read_json(value, atlas); !r) return r;
        out.value = std::move(atlas);
        return {};
    }
    return std::unexpected(engine::json::untagged_mismatch("SpawnSprite"));
}

std::expected<gameplay::definitions::DefinitionSet<SpawnTemplateFile>, engine::json::Error>
read_template_file(std::string_view text) {
    // A syntax error ends here; errors about the content come from read_definitions, which accepts
    // one template or an array of them.
    auto doc = engine::json::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return gameplay::definitions::read_definitions<SpawnTemplateFile>(doc->root(), TEMPLATE_FILE_SET);
}

std::expected<SpawnTemplateFileIndex, SpawnTemplateFileLoaderError>
SpawnTemplateFileLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    auto index = gameplay::definitions::load_definition_index<SpawnTemplateFile, SpawnTemplateFileIndex>(
        reader, context, TEMPLATE_FILE_SET);
    if (!index) {
        // Io stays Io, and any other kind is reported as Json. The message is carried over, so the
        // detail survives the narrowing.
        const auto kind = index.error().kind == gameplay::definitions::DefinitionLoaderError::Kind::Io
                              ? SpawnTemplateFileLoaderError::Kind::Io
                              : SpawnTemplateFileLoaderError::Kind::Json;
        return std::unexpected(SpawnTemplateFileLoaderError{kind, index.error().message()});
    }
    // The two results differ in their error type, so the index is moved out and wrapped anew.
    return std::move(*index);
}

void spawn_template_file_load_handler(
    engine::ecs::MessageReader<engine::asset::AssetEvent<SpawnTemplateFileIndex>> events,
    engine::ecs::Res<engine::asset::Assets<SpawnTemplateFileIndex>> indexes,
    engine::ecs::ResMut<assets::AssetHandles> handles) {
    // Without events there is nothing to copy, and the handles are left untouched.
    if (events.is_empty()) return;
    auto& registry = *handles;
    gameplay::definitions::copy_definition_handles<SpawnTemplateFile>(events, *indexes, registry.template_files,
                                                                       registry.spawn_template_file);
}

// Pairs of key and path; the key is the name the file is registered under in template_files.
const std::vector<std::pair<std::string, std::string>>& embedded_template_files() {
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"beholder", "templates/creatures/beholder.tm.json"},
        {"swamp_orcs", "templates/creatures/swamp_orcs.tm.json"},
        {"test_combat", "templates/testing/test_combat.tm.json"},
        {"aldric", "templates/npcs/aldric.tm.json"},
        {"town_chest", "templates/containers/town_chest.tm.json"},
    };
    return files;
}

void register_template_files(assets::AssetHandlesLoader loader) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // add_assets is given the path first, so the pairs are turned round: {"aldric", path} becomes
    // {path, "aldric"}.
    for (const auto& [key, path] : embedded_template_files()) pairs.emplace_back(path, key);
    // Fills the same map that the name checks later wait on.
    loader.add_assets<SpawnTemplateFileIndex>(pairs, &assets::AssetHandles::template_files);
}

namespace {

using ItemIndexes = engine::asset::Assets<gameplay::items::item_def::ItemDefIndex>;
using AbilityIndexes = engine::asset::Assets<gameplay::abilities::ability_def::AbilityDefIndex>;
using TemplateIndexes = engine::asset::Assets<SpawnTemplateFileIndex>;

// Once the template files and `files` (of another kind, read into `indexes`) have all loaded or
// failed, warns about every id that a template names through `named` and none of `files` defines,
// once per template and id: "Template "{template}" of {file} {names} "{id}", which no {kind} file
// defines", or ", whose definition in {file} did not load" when one of `files` held it but refused
// it. Answers whether the check could be made.
template <class Index, class FileMap, class Named>
bool warn_unknown_names(const engine::asset::AssetServer& server, const assets::AssetHandles& handles,
                        const TemplateIndexes& template_indexes,
                        const engine::asset::Assets<SpawnTemplateFile>& templates, const FileMap& files,
                        const engine::asset::Assets<Index>& indexes, Named named, std::string_view names,
                        std::string_view kind) {
    auto template_files = gameplay::definitions::settled_files(handles.template_files, template_indexes, server);
    auto other_files = gameplay::definitions::settled_files(files, indexes, server);
    // Both sides must have settled. Comparing earlier would warn about ids whose files are merely
    // still loading, so the caller gets false and tries again in a later run.
    if (!template_files || !other_files) return false;
    const gameplay::definitions::KnownIds known = gameplay::definitions::known_ids(*other_files);
    for (const auto& file : *template_files) {
        // A file without an index did not load, so it has no templates to check.
        if (!file.index) continue;
        // Sorted ids keep the warnings in the same order from run to run.
        for (const std::string& id : gameplay::definitions::sorted_ids(*file.index)) {
            const SpawnTemplateFile* tmpl = templates.get(file.index->defs.at(id).id());
            if (!tmpl) continue;
            // Made anew for each template: one that names a missing item twice is reported once,
            // while a second template naming it gets its own warning.
            std::set<std::string> warned;
            for (const std::string& name : named(*tmpl))
                if (!known.defined.contains(name) && warned.insert(name).second)
                    engine::log::warn("duskmere::spawning::template_file",
                                      "Template \"{}\" of {} {} \"{}\", {}", engine::log::printable(id),
                                      engine::log::printable(file.path), names, engine::log::printable(name),
                                      known.why_undefined(name, kind));
        }
    }
    // True means that the comparison was made, not that the names were all known.
    return true;
}

// Loot naming an unknown item would drop as a nameless row. Checks once.
void warn_unknown_loot_items(engine::ecs::Local<bool> checked, engine::ecs::Res<engine::asset::AssetServer> server,
                             engine::ecs::Res<assets::AssetHandles> handles,
                             engine::ecs::Res<TemplateIndexes> template_indexes,
                             engine::ecs::Res<engine::asset::Assets<SpawnTemplateFile>> templates,
                             std::optional<engine::ecs::Res<ItemIndexes>> item_indexes) {
    // The Local keeps its value between runs. It turns true once the comparison is made or when
    // there is no item index to compare with; until then the work below is tried again on later
    // updates.
    if (*checked) return;
    // Without items in this app there is nothing to compare with.
    auto drops = [](const SpawnTemplateFile& tmpl) {
        // The item names sit inside the drop entries, so they are gathered into a new list; a
        // template without an inventory gives an empty one.
        std::vector<std::string> items;
        if (tmpl.inventory)
            for (const InventoryEntry& drop : tmpl.inventory->drops) items.push_back(drop.item);
        return items;
    };
    *checked = !item_indexes || warn_unknown_names(*server, *handles, *template_indexes, *templates,
                                                   handles->item_files, **item_indexes, drops, "drops the item",
                                                   "item");
}

// A creature cannot cast an ability of its inventory that no file defines. Checks once.
void warn_unknown_template_abilities(engine::ecs::Local<bool> checked,
                                     engine::ecs::Res<engine::asset::AssetServer> server,
                                     engine::ecs::Res<assets::AssetHandles> handles,
                                     engine::ecs::Res<TemplateIndexes> template_indexes,
                                     engine::ecs::Res<engine::asset::Assets<SpawnTemplateFile>> templates,
                                     std::optional<engine::ecs::Res<AbilityIndexes>> ability_indexes) {
    // Works like the flag of the loot check, but is separate from it, so slow ability files do not
    // hold back the item warnings.
    if (*checked) return;
    // Without abilities in this app there is nothing to compare with.
    auto abilities = [](const SpawnTemplateFile& tmpl) -> const std::vector<std::string>& {
        // The template already holds a plain list of names, so the explicit return type hands out
        // a reference instead of a copy.
        return tmpl.ability_inventory;
    };
    *checked = !ability_indexes || warn_unknown_names(*server, *handles, *template_indexes, *templates,
                                                      handles->ability_files, **ability_indexes, abilities,
                                                      "has the ability", "ability");
}

}  // namespace

void SpawnTemplateFilePlugin::build(engine::app::App& app) {
    // Two asset types are involved: the single template, and the index that the loader produces
    // for a file.
    engine::asset::init_asset<SpawnTemplateFile>(app);
    engine::asset::init_asset<SpawnTemplateFileIndex>(app);
    engine::asset::register_asset_loader(app, SpawnTemplateFileLoader{});
    app.add_systems(engine::app::Update, spawn_template_file_load_handler);
    app.add_systems(engine::app::Update, warn_unknown_loot_items);
    app.add_systems(engine::app::Update, warn_unknown_template_abilities);
    // The files are requested on entering Preload, and only after asset_registration has run in
    // that same transition.
    app.add_systems(engine::app::OnEnter(system::state::GameState::Preload),
                    engine::app::SystemConfigs(&register_template_files).after(&assets::setup::asset_registration));
}

} // namespace duskmere::spawning::template_file
