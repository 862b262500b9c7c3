#include "src/spawning/template_file.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"
#include "src/system/state.hpp"

namespace duskmere::spawning::template_file {

using engine::json::Value;

DUSKMERE_REFLECT_VARIANT_DEFINE(SpawnSprite, value, UNIT(None), TUPLE(Image, key), STRUCT(AnimatedAtlas, atlas, animation))
DUSKMERE_REFLECT_ENUM_DEFINE(BasicAiType, None, Melee, Ranged)
DUSKMERE_REFLECT_DEFINE(HazardSpec, damage, damage_type)
DUSKMERE_REFLECT_DEFINE(InventoryEntry, item, (chance, default), amount)
DUSKMERE_REFLECT_DEFINE(InventorySpec, (coins, default), (drops, default))
DUSKMERE_REFLECT_DEFINE(SpawnTemplateFile, id, (size, default), (anchor, default), (name, default), (health, default),
                        (mana, default), (move_speed, default), (sprite, default), (ai_type, default),
                        (ability_inventory, default), (hazard, default), (coward_mult, default),
                        (summon_limit, default), (inventory, default), (interactable, default), (barks, default))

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
        const Value* atlas = nullptr;
        const Value* animation = nullptr;
        bool twice = false;
        for (const auto& m : value.members()) {
            if (m.key == "atlas") {
                twice |= atlas != nullptr;
                atlas = &m.value;
            } else if (m.key == "animation") {
                twice |= animation != nullptr;
                animation = &m.value;
            }
        }
        if (!twice && atlas && animation && atlas->is_string() && animation->is_string()) {
            out.value = SpawnSprite::AnimatedAtlas{std::string(atlas->as_string()), std::string(animation->as_string())};
            return {};
        }
    }
    return std::unexpected(engine::json::untagged_mismatch("SpawnSprite"));
}

std::expected<std::vector<SpawnTemplateFile>, engine::json::Error> read_template_file(std::string_view text) {
    auto doc = engine::json::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return engine::json::read_one_or_many<SpawnTemplateFile>(doc->root(), "SpawnTemplateFileSet");
}

std::expected<SpawnTemplateFileIndex, SpawnTemplateFileLoaderError>
SpawnTemplateFileLoader::load(engine::asset::Reader& reader, engine::asset::LoadContext& context) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(SpawnTemplateFileLoaderError{SpawnTemplateFileLoaderError::Kind::Io, bytes.error()});
    auto templates = read_template_file(bytes->text());
    if (!templates)
        return std::unexpected(
            SpawnTemplateFileLoaderError{SpawnTemplateFileLoaderError::Kind::Json, templates.error().to_string()});
    SpawnTemplateFileIndex index;
    for (auto& t : *templates) {
        std::string id = t.id;
        auto handle = context.add_labeled_asset(id, std::move(t));
        index.templates.insert_or_assign(std::move(id), std::move(handle));
    }
    return index;
}

void spawn_template_file_load_handler(
    engine::ecs::MessageReader<engine::asset::AssetEvent<SpawnTemplateFileIndex>> events,
    engine::ecs::Res<engine::asset::Assets<SpawnTemplateFileIndex>> indexes,
    engine::ecs::ResMut<assets::AssetHandles> handles) {
    using engine::asset::AssetEventKind;
    std::vector<std::string> files_to_remove;
    std::vector<std::string> templates_to_remove;
    for (const auto* event : events.read()) {
        switch (event->kind) {
        case AssetEventKind::Added:
        case AssetEventKind::Modified:
        case AssetEventKind::LoadedWithDependencies:
            if (const auto* index = indexes->get(event->id))
                for (const auto& [id, handle] : index->templates) handles->spawn_template_file.insert_or_assign(id, handle);
            break;
        case AssetEventKind::Removed: {
            const auto* index = indexes->get(event->id);
            for (const auto& [key, handle] : handles.get().template_files) {
                if (handle.id() != event->id || !index) continue;
                for (const auto& [id, _] : index->templates) templates_to_remove.push_back(id);
                files_to_remove.push_back(key);
            }
            break;
        }
        case AssetEventKind::Unused:
            break;
        }
    }
    if (files_to_remove.empty() && templates_to_remove.empty()) return;
    auto& map = handles.bypass_change_detection();
    for (const auto& key : files_to_remove) map.template_files.erase(key);
    for (const auto& id : templates_to_remove) map.spawn_template_file.erase(id);
}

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
    for (const auto& [key, path] : embedded_template_files()) pairs.emplace_back(path, key);
    loader.add_assets<SpawnTemplateFileIndex>(pairs, &assets::AssetHandles::template_files);
}

void SpawnTemplateFilePlugin::build(engine::app::App& app) {
    engine::asset::init_asset<SpawnTemplateFile>(app);
    engine::asset::init_asset<SpawnTemplateFileIndex>(app);
    engine::asset::register_asset_loader(app, SpawnTemplateFileLoader{});
    app.add_systems(engine::app::Update, spawn_template_file_load_handler);
    app.add_systems(engine::app::OnEnter(system::state::GameState::Preload),
                    engine::app::SystemConfigs(&register_template_files).after(&assets::setup::asset_registration));
}

} // namespace duskmere::spawning::template_file
