// Every shipped data file loads through the game's own loaders, and the files agree with each
// other: manifests name files that exist, frames lie in their sheets, animations in their atlases,
// actors hold the animations the game plays, the code-named keys exist and the embedded/disk
// split is the intended one. A new kind of data file needs a row in LINT_RULES.
#include "engine/anim/anim.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/embedded_assets.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/assets/manifest.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/sprite_geometry.hpp"
#include "libs/gridcore/components.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/spawning/template_file.hpp"
#include "src/spawning/templates.hpp"
#include "src/world/interaction/navigation.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace assets_test;
using duskmere::assets::entity_manifest::EntityManifest;
using duskmere::assets::manifest::AssetManifest;
using engine::anim::AnimationSet;
using engine::app::App;
using engine::asset::Image;
using engine::asset::TextureAtlasLayout;
using engine::asset::UntypedHandle;

namespace data_lint_test {

const fs::path ASSETS = fs::path(DUSKMERE_SOURCE_DIR) / "assets";

struct LintRule {
    std::string suffix;  // matched against the end of the path inside the asset folder
    // Requests the file through the real loader; an empty handle means "not a data file".
    std::function<UntypedHandle(const engine::asset::AssetServer&, const std::string&)> request;
};

template <class T>
UntypedHandle request_as(const engine::asset::AssetServer& server, const std::string& path) {
    return server.load<T>(path).untyped();
}

const std::vector<LintRule>& lint_rules() {
    static const std::vector<LintRule> rules = {
        {".embedignore", nullptr},
        {".gitignore", nullptr},
        {"LICENSE-DejaVu.txt", nullptr},
        // No asset: the credits screen parses it itself, and its tests read it through that reader.
        {"credits.json", nullptr},
        {".png", &request_as<Image>},
        {".otf", &request_as<engine::asset::Font>},
        {".ttf", &request_as<engine::asset::Font>},
        {".atlas.json", &request_as<TextureAtlasLayout>},
        {".anim.json", &request_as<AnimationSet>},
        {"images.manifest.json", &request_as<AssetManifest>},
        {"entities/entities.json", &request_as<EntityManifest>},
        {".ability.json", &request_as<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>},
        {".status.json", &request_as<duskmere::gameplay::abilities::status::def::StatusEffectDefIndex>},
        {".tm.json", &request_as<duskmere::spawning::template_file::SpawnTemplateFileIndex>},
        {".item.json", &request_as<duskmere::gameplay::items::item_def::ItemDefIndex>},
        {".ldtk", &request_as<engine::ldtk::LdtkProject>},
    };
    return rules;
}

std::vector<std::string> shipped_files() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(ASSETS))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), ASSETS).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// The longest matching suffix picks the rule.
const LintRule* rule_for(const std::string& path) {
    const LintRule* best = nullptr;
    for (const auto& r : lint_rules())
        if (path.ends_with(r.suffix) && (!best || r.suffix.size() > best->suffix.size())) best = &r;
    return best;
}

struct Shipped {
    engine::log::CaptureSink* loading_log = new engine::log::CaptureSink;
    App app = make_app(ASSETS, false);
    std::map<std::string, UntypedHandle> handles;
    std::vector<std::string> warnings;  // what loading the files logged at warn level or above

    Shipped() {
        app.add_plugins(duskmere::assets::AssetsPluginGroup{}, engine::anim::AnimationAssetPlugin{},
                        duskmere::gameplay::abilities::ability_def::AbilityDefPlugin{},
                        duskmere::gameplay::abilities::status::def::StatusEffectDefPlugin{},
                        duskmere::spawning::template_file::SpawnTemplateFilePlugin{}, engine::ldtk::LdtkPlugin{},
                        duskmere::gameplay::items::item_def::ItemDefPlugin{});
        const auto& server = server_of(app);
        for (const auto& path : shipped_files()) {
            const LintRule* rule = rule_for(path);
            if (!rule) {
                ADD_FAILURE() << "no lint rule for the shipped file " << path << ": add one to LINT_RULES";
                continue;
            }
            if (rule->request) handles[path] = rule->request(server, path);
        }
        for (int i = 0; i < 3; ++i) settle_and_update(app);
        for (const auto& record : loading_log->records())
            if (record.level == engine::log::Level::Warn || record.level == engine::log::Level::Error)
                warnings.push_back(record.message);
        delete loading_log;
        loading_log = nullptr;
    }
    template <class T>
    const T* get(const std::string& path) {
        auto it = handles.find(path);
        if (it == handles.end()) return nullptr;
        auto typed = it->second.typed<T>();
        return typed ? app.world().resource<engine::asset::Assets<T>>().get(typed->id()) : nullptr;
    }
};

Shipped& shipped() {
    static Shipped* s = new Shipped;
    return *s;
}

TEST(DataLint, EveryShippedFileLoadsThroughItsLoader) {
    auto& s = shipped();
    ASSERT_FALSE(s.handles.empty());
    for (const auto& [path, handle] : s.handles) {
        auto state = server_of(s.app).get_load_state(handle.id());
        EXPECT_TRUE(state.is_loaded()) << path << ": " << state.to_string();
    }
    // A file loads even when some of its definitions do not, and names that point nowhere only
    // warn: neither may happen in what ships.
    for (const auto& line : s.warnings) ADD_FAILURE() << line;
}

TEST(DataLint, ManifestsNameExistingFiles) {
    auto& s = shipped();
    int manifests = 0;
    for (const auto& [path, _] : s.handles) {
        if (const AssetManifest* m = s.get<AssetManifest>(path)) {
            ++manifests;
            for (const auto* map : {&m->images, &m->ldtk, &m->fonts})
                for (const auto& [file, key] : *map)
                    EXPECT_TRUE(fs::exists(ASSETS / m->folder / file)) << path << " lists " << file;
        }
    }
    EXPECT_EQ(manifests, 3);
    const EntityManifest* entities = s.get<EntityManifest>("entities/entities.json");
    ASSERT_NE(entities, nullptr);
    for (const auto& name : entities->entities) {
        // Every name is registered under its image, its layout and its set; each must load.
        const std::string base = "entities/" + name;
        EXPECT_NE(s.get<Image>(base + ".png"), nullptr) << name << " has no image";
        EXPECT_NE(s.get<TextureAtlasLayout>(base + ".atlas.json"), nullptr) << name << " has no atlas layout";
        EXPECT_NE(s.get<AnimationSet>(base + ".anim.json"), nullptr) << name << " has no animation set";
    }
}

namespace {
using duskmere::gameplay::abilities::actions::AbilityAction;

void each_action(const std::vector<AbilityAction>& list, const std::function<void(const AbilityAction&)>& f) {
    for (const auto& action : list) {
        f(action);
        if (const auto* p = action.get_if<duskmere::gameplay::abilities::actions::SpawnProjectileAction>()) {
            each_action(p->on_hit, f);
            each_action(p->on_expire, f);
        }
    }
}
} // namespace

TEST(DataLint, EffectsThatAbilitiesPlayAreRegisteredSetsWithIdle) {
    using duskmere::gameplay::abilities::ability_def::AbilityDef;
    using duskmere::gameplay::abilities::ability_def::AbilityDefIndex;
    auto& s = shipped();
    const EntityManifest* entities = s.get<EntityManifest>("entities/entities.json");
    ASSERT_NE(entities, nullptr);
    const std::set<std::string> registered(entities->entities.begin(), entities->entities.end());
    const auto& defs = s.app.world().resource<engine::asset::Assets<AbilityDef>>();
    std::set<std::string> played;
    for (const auto& [path, _] : s.handles) {
        const AbilityDefIndex* index = s.get<AbilityDefIndex>(path);
        if (!index) continue;
        for (const auto& [id, handle] : index->defs) {
            const AbilityDef* def = defs.get(handle);
            ASSERT_NE(def, nullptr) << id;
            auto check = [&](const AbilityAction& action) {
                const auto* vfx = action.get_if<duskmere::gameplay::abilities::actions::PlayVfxAction>();
                if (!vfx) return;
                played.insert(vfx->vfx);
                EXPECT_TRUE(registered.contains(vfx->vfx)) << id << " plays the unregistered effect " << vfx->vfx;
                const AnimationSet* set = s.get<AnimationSet>("entities/" + vfx->vfx + ".anim.json");
                EXPECT_TRUE(set && set->contains("idle")) << id << ": " << vfx->vfx << " has no \"idle\"";
            };
            for (const auto* phase : {&def->begin_phase, &def->complete_phase}) each_action(*phase, check);
            if (def->sustain_phase) each_action(*def->sustain_phase, check);
            if (def->interrupt_phase) each_action(*def->interrupt_phase, check);
        }
    }
    // The player's own spells show something when they land.
    EXPECT_GE(played.size(), 5u);
}

TEST(DataLint, ItemsAreUniqueUsableDrawnAndDropped) {
    using duskmere::gameplay::abilities::ability_def::AbilityDef;
    using duskmere::gameplay::abilities::ability_def::AbilityDefIndex;
    using duskmere::gameplay::items::Renderable;
    using duskmere::gameplay::items::item_def::ItemDef;
    using duskmere::gameplay::items::item_def::ItemDefIndex;
    using duskmere::spawning::template_file::SpawnTemplateFile;
    using duskmere::spawning::template_file::SpawnTemplateFileIndex;
    auto& s = shipped();
    auto& world = s.app.world();

    std::map<std::string, const AbilityDef*> abilities;
    for (const auto& [path, _] : s.handles)
        if (const AbilityDefIndex* index = s.get<AbilityDefIndex>(path))
            for (const auto& [id, handle] : index->defs)
                abilities[id] = world.resource<engine::asset::Assets<AbilityDef>>().get(handle);

    std::map<std::string, std::string> items; // id -> file
    const auto& defs = world.resource<engine::asset::Assets<ItemDef>>();
    for (const auto& [path, _] : s.handles) {
        const ItemDefIndex* index = s.get<ItemDefIndex>(path);
        if (!index) continue;
        for (const auto& [id, handle] : index->defs) {
            EXPECT_NE(id, duskmere::gameplay::items::item_list::COINS_ROW_ID) << path;
            auto [it, fresh] = items.emplace(id, path);
            EXPECT_TRUE(fresh) << id << " is defined in " << it->second << " and " << path;
            const ItemDef* def = defs.get(handle);
            ASSERT_NE(def, nullptr) << id;
            if (const auto* usable = def->kind.usable()) {
                auto ability = abilities.find(usable->ability);
                ASSERT_TRUE(ability != abilities.end() && ability->second) << id << " uses " << usable->ability;
                const AbilityDef& a = *ability->second;
                EXPECT_EQ(a.category, duskmere::gameplay::abilities::common::AbilityCategory::ItemAction) << id;
                auto no_damage = [&](const AbilityAction& action) {
                    EXPECT_EQ(action.get_if<duskmere::gameplay::abilities::actions::DamageAction>(), nullptr)
                        << id << ": " << a.id << " deals damage";
                };
                for (const auto* phase : {&a.begin_phase, &a.complete_phase}) each_action(*phase, no_damage);
                if (a.sustain_phase) each_action(*a.sustain_phase, no_damage);
                if (a.interrupt_phase) each_action(*a.interrupt_phase, no_damage);
            }
            // Icons are drawn from the sheets registered under their names.
            if (const auto* cell = std::get_if<Renderable::ImageAtlas>(&def->icon.value)) {
                EXPECT_NE(s.get<Image>("spritesheets/" + cell->image + ".png"), nullptr) << id << " " << cell->image;
                const auto* layout = s.get<TextureAtlasLayout>("spritesheets/" + cell->atlas + ".atlas.json");
                ASSERT_NE(layout, nullptr) << id << " " << cell->atlas;
                EXPECT_LT(cell->index, layout->len()) << id;
            } else if (const auto* image = std::get_if<Renderable::Image>(&def->icon.value)) {
                EXPECT_NE(s.get<Image>("spritesheets/" + image->key + ".png"), nullptr) << id << " " << image->key;
            }
        }
    }
    const ItemDefIndex* core = s.get<ItemDefIndex>("items/core.item.json");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->defs.size(), 3u);
    EXPECT_EQ(defs.len(), 3u);

    int dropped = 0;
    for (const auto& [path, _] : s.handles)
        if (const SpawnTemplateFileIndex* index = s.get<SpawnTemplateFileIndex>(path))
            for (const auto& [id, handle] : index->defs) {
                const SpawnTemplateFile* tmpl = world.resource<engine::asset::Assets<SpawnTemplateFile>>().get(handle);
                if (!tmpl || !tmpl->inventory) continue;
                for (const auto& entry : tmpl->inventory->drops) {
                    ++dropped;
                    EXPECT_TRUE(items.contains(entry.item)) << id << " drops the unknown item " << entry.item;
                }
            }
    EXPECT_GT(dropped, 0);
}

TEST(DataLint, FramesLieInTheirSheetsAndAnimationsInTheirAtlases) {
    auto& s = shipped();
    for (const auto& [path, _] : s.handles) {
        if (!path.ends_with(".atlas.json")) continue;
        const TextureAtlasLayout* layout = s.get<TextureAtlasLayout>(path);
        std::string base = path.substr(0, path.size() - std::string(".atlas.json").size());
        const Image* image = s.get<Image>(base + ".png");
        ASSERT_TRUE(layout && image) << path;
        EXPECT_EQ(layout->size, image->size()) << path;
        for (std::size_t i = 0; i < layout->len(); ++i) {
            const auto& r = layout->textures[i];
            EXPECT_TRUE(r.min.x < r.max.x && r.min.y < r.max.y && r.max.x <= image->width && r.max.y <= image->height)
                << path << " frame " << i;
        }
        if (const Image* normal = s.get<Image>(base + ".normal.png")) {
            EXPECT_EQ(normal->size(), image->size()) << path;
        }
        if (const AnimationSet* set = s.get<AnimationSet>(base + ".anim.json")) {
            for (const auto& [name, list] : set->animations) {
                EXPECT_TRUE(list.advances()) << path << " " << name;
                for (auto f : list.frames) EXPECT_LT(f, layout->len()) << base << ".anim.json " << name;
            }
        }
    }
    // Items and the combat bar address these cells; the ability grid falls back to the bar's own.
    EXPECT_GT(s.get<TextureAtlasLayout>("spritesheets/icons.atlas.json")->len(), 3331u);
    using duskmere::interface::combat_actions::CombatAction;
    const TextureAtlasLayout* bar = s.get<TextureAtlasLayout>("spritesheets/combat_icons.atlas.json");
    ASSERT_NE(bar, nullptr);
    for (CombatAction action : {CombatAction::Move, CombatAction::Attack, CombatAction::Abilities,
                                CombatAction::Spells, CombatAction::Items, CombatAction::EndTurn})
        EXPECT_LT(duskmere::interface::combat_actions::icon_frame(action), bar->len())
            << duskmere::interface::combat_actions::name(action);
}

TEST(DataLint, ActorsHoldTheAnimationsTheGamePlays) {
    auto& s = shipped();
    const EntityManifest* entities = s.get<EntityManifest>("entities/entities.json");
    ASSERT_NE(entities, nullptr);
    const std::set<std::string> effects = {"flame"};
    for (const auto& name : entities->entities) {
        const AnimationSet* set = s.get<AnimationSet>("entities/" + name + ".anim.json");
        ASSERT_NE(set, nullptr) << name;
        // Effect sheets play their one animation, "idle".
        if (effects.contains(name) || name.starts_with("vfx_")) {
            EXPECT_TRUE(set->contains("idle")) << name << " lacks idle";
            continue;
        }
        for (const char* anim : {"idle", "walk", "attack", "cast", "defend", "dmg", "die"})
            EXPECT_TRUE(set->contains(anim)) << name << " lacks " << anim;
    }
}

// Templates by id, from every shipped template file.
std::map<std::string, const duskmere::spawning::template_file::SpawnTemplateFile*> shipped_templates() {
    using duskmere::spawning::template_file::SpawnTemplateFile;
    using duskmere::spawning::template_file::SpawnTemplateFileIndex;
    auto& s = shipped();
    std::map<std::string, const SpawnTemplateFile*> out;
    for (const auto& [path, _] : s.handles) {
        if (!path.ends_with(".tm.json")) continue;
        const SpawnTemplateFileIndex* index = s.get<SpawnTemplateFileIndex>(path);
        EXPECT_NE(index, nullptr) << path;
        if (!index) continue;
        for (const auto& [id, handle] : index->defs)
            out[id] = s.app.world().resource<engine::asset::Assets<SpawnTemplateFile>>().get(handle.id());
    }
    return out;
}

bool is_creature(const duskmere::spawning::template_file::SpawnTemplateFile& t) {
    return !t.hazard && !t.interactable;
}

// Combat plays these over every fighter; one missing would leave its action waiting for good.
TEST(DataLint, CreaturesHoldTheCombatAnimations) {
    using duskmere::spawning::template_file::SpawnSprite;
    auto& s = shipped();
    const auto templates = shipped_templates();
    ASSERT_FALSE(templates.empty());
    for (const auto& [id, t] : templates) {
        ASSERT_NE(t, nullptr) << id;
        if (!is_creature(*t)) continue;
        const auto* sprite = std::get_if<SpawnSprite::AnimatedAtlas>(&t->sprite.value);
        ASSERT_NE(sprite, nullptr) << id << " names no animated sprite set";
        const AnimationSet* set = s.get<AnimationSet>("entities/" + sprite->atlas + ".anim.json");
        ASSERT_NE(set, nullptr) << id << ": no animation file for " << sprite->atlas;
        for (const char* anim : {"attack", "cast", "dmg", "die", "defend"})
            EXPECT_TRUE(set->contains(anim)) << id << " (" << sprite->atlas << ") lacks " << anim;
    }
}

// The lines of a frame that hold its body: those with at least three opaque pixels, so that a thin
// stroke (a weapon, a tail, a stalk) is left out; the first and last of them, counted from the
// frame's left (columns) or its top (rows).
enum class Lines { Columns, Rows };
std::optional<std::pair<std::uint32_t, std::uint32_t>> body_lines(const Image& image, engine::math::URect frame,
                                                                  Lines lines) {
    const bool columns = lines == Lines::Columns;
    const std::uint32_t count = columns ? frame.width() : frame.height();
    const std::uint32_t across = columns ? frame.height() : frame.width();
    std::optional<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t line = 0; line < count; ++line) {
        std::uint32_t opaque = 0;
        for (std::uint32_t i = 0; i < across; ++i)
            if (auto p = image.pixel(frame.min.x + (columns ? line : i), frame.min.y + (columns ? i : line));
                p && (*p)[3] > 0)
                ++opaque;
        if (opaque < 3)
            continue;
        out = out ? std::pair{out->first, line} : std::pair{line, line};
    }
    return out;
}

constexpr std::int32_t TILE = 8; // the game's tile, as its assembly sets it
constexpr float SLACK = TILE / 4.0f;

// A frame a template stands in, and where the game draws it.
struct DrawnFrame {
    engine::math::URect cell; // in the template's image
    engine::math::Rect drawn; // in world units from the footprint's bottom-left corner, y up
};
struct DrawnTemplate {
    std::string id;
    const duskmere::spawning::template_file::SpawnTemplateFile* t = nullptr;
    const Image* image = nullptr;
    std::int32_t tiles = 1; // the footprint's side
    std::vector<DrawnFrame> frames;
};

// Every shipped template with the frames it stands in (its animation, or its image), placed as the
// game places them: a body's transform is kept on the centre of its footprint (a hazard, which has no
// footprint, on the centre of its one tile), its sprite's anchor point sits there, and the picture is
// drawn a pixel to a world unit. A template whose picture is missing fails here and is left out.
std::vector<DrawnTemplate> drawn_templates() {
    using duskmere::spawning::template_file::SpawnSprite;
    using norrick_gridcore::components::GridArea;
    auto& s = shipped();
    const AssetManifest* statics = s.get<AssetManifest>("sprites/static/images.manifest.json");
    EXPECT_NE(statics, nullptr);
    std::vector<DrawnTemplate> out;
    for (const auto& [id, t] : shipped_templates()) {
        if (!t) {
            ADD_FAILURE() << id << " is not loaded";
            continue;
        }
        DrawnTemplate d;
        d.id = id;
        d.t = t;
        std::vector<engine::math::URect> cells;
        if (const auto* set = std::get_if<SpawnSprite::AnimatedAtlas>(&t->sprite.value)) {
            const std::string base = "entities/" + set->atlas;
            d.image = s.get<Image>(base + ".png");
            const TextureAtlasLayout* layout = s.get<TextureAtlasLayout>(base + ".atlas.json");
            const AnimationSet* animations = s.get<AnimationSet>(base + ".anim.json");
            const auto* shown = animations ? animations->find(set->animation) : nullptr;
            if (!d.image || !layout || !shown) {
                ADD_FAILURE() << id << " stands in " << set->animation << " of " << base
                              << ", which is missing or lacks it";
                continue;
            }
            for (auto f : shown->frames)
                cells.push_back(layout->textures.at(f));
        } else if (const auto* key = std::get_if<SpawnSprite::Image>(&t->sprite.value)) {
            if (statics)
                for (const auto& [file, named] : statics->images)
                    if (named == key->key)
                        d.image = s.get<Image>("sprites/static/" + file);
            if (!d.image) {
                ADD_FAILURE() << id << ": no static image " << key->key;
                continue;
            }
            cells.push_back({{0, 0}, d.image->size()});
        }
        d.tiles = t->hazard ? 1 : duskmere::spawning::templates::capped_footprint(0, 0, *t).width;
        const auto centre = norrick_gridcore::render::grid_translation(GridArea{0, 0, d.tiles, d.tiles}, {}, TILE);
        for (const auto& cell : cells) {
            const auto geometry =
                engine::render::sprite_geometry(d.image->size().as_vec2(), cell, std::nullopt, std::nullopt,
                                                duskmere::spawning::templates::sprite_anchor(*t), false, false);
            if (!geometry) {
                ADD_FAILURE() << id << " stands in an empty frame";
                continue;
            }
            d.frames.push_back({cell, {geometry->local.min + centre, geometry->local.max + centre}});
        }
        out.push_back(std::move(d));
    }
    return out;
}

// A picture wider than its footprint stands over the neighbouring tiles: a hero drawn against it is
// not beside it, and is told so by the Attack or the interaction. The body of every frame that a
// template stands in must lie across its footprint, give or take a quarter tile on each side. (A
// mirrored frame swaps the two sides, so the larger overhang is the one that counts.)
TEST(DataLint, TemplatesAreDrawnOnTheirFootprint) {
    const auto templates = drawn_templates();
    ASSERT_FALSE(templates.empty());
    for (const auto& d : templates) {
        const float footprint = float(d.tiles * TILE);
        // How far the body of the widest frame reaches past the footprint's left and right edges.
        float past_left = 0, past_right = 0;
        for (const auto& frame : d.frames) {
            const auto body = body_lines(*d.image, frame.cell, Lines::Columns);
            if (!body)
                continue;
            past_left = std::max(past_left, -(frame.drawn.min.x + float(body->first)));
            past_right = std::max(past_right, frame.drawn.min.x + float(body->second + 1) - footprint);
        }
        EXPECT_LE(std::max(past_left, past_right), SLACK)
            << d.id << " is drawn " << past_left << " and " << past_right
            << " pixels past the left and right edges of its footprint of " << d.tiles << " tiles";
    }
}

// The feet stand on the footprint's bottom row. Feet drawn on the tile below it touch a hero who is a
// whole tile away, and the Attack then finds no target in reach; feet above it leave the creature
// hovering over a tile it does not hold. The feet are the bottom of the frame's lowest body row, and
// they may lie a quarter tile from the footprint's bottom edge either way. The picture may reach above
// its tiles: a tall creature stands in front of the tiles behind it.
TEST(DataLint, TemplatesStandOnTheirFootprint) {
    const auto templates = drawn_templates();
    ASSERT_FALSE(templates.empty());
    for (const auto& d : templates) {
        // The feet of the lowest- and highest-standing frames, up from the footprint's bottom edge.
        std::optional<float> lowest, highest;
        float lowest_height = 0;
        for (const auto& frame : d.frames) {
            const auto body = body_lines(*d.image, frame.cell, Lines::Rows);
            if (!body)
                continue;
            const float feet = frame.drawn.max.y - float(body->second + 1);
            if (!lowest || feet < *lowest) {
                lowest = feet;
                lowest_height = frame.drawn.height();
            }
            highest = std::max(highest.value_or(feet), feet);
        }
        if (!lowest)
            continue;
        // The anchor that stands the lowest frame on the edge, or, when the frames bob by more than
        // the slack, the one that centres the frames' feet on it.
        const float bob = *highest - *lowest;
        const float off = bob <= SLACK ? *lowest : (*lowest + *highest) / 2;
        const float anchor = d.t->anchor - off / lowest_height;
        const auto fix = [&] {
            std::ostringstream out;
            if (bob > 2 * SLACK)
                out << "its frames' feet lie " << bob << " pixels apart, more than any anchor can stand on it";
            else
                out << "anchor " << anchor << " stands it on it";
            return out.str();
        };
        EXPECT_GE(*lowest, -SLACK) << d.id << "'s feet hang " << -*lowest
                                   << " pixels below the bottom of its footprint of " << d.tiles << " by "
                                   << d.tiles << " tiles at anchor " << d.t->anchor << "; " << fix();
        EXPECT_LE(*highest, SLACK) << d.id << "'s feet float " << *highest
                                   << " pixels above the bottom of its footprint of " << d.tiles << " by "
                                   << d.tiles << " tiles at anchor " << d.t->anchor << "; " << fix();
    }
}

// Everything the levels place stands on floor with its whole footprint, which reaches up and to the
// right of its tile (rows of the level project count down).
TEST(DataLint, LevelTemplatesFitWhereTheyArePlaced) {
    using duskmere::world::interaction::navigation::is_walkable_value;
    auto& s = shipped();
    const engine::ldtk::LdtkProject* project = s.get<engine::ldtk::LdtkProject>("maps/duskmere.ldtk");
    ASSERT_NE(project, nullptr);
    const auto templates = shipped_templates();
    std::size_t placed = 0;
    for (const auto& level : project->levels) {
        auto floor = [&](std::int64_t x, std::int64_t y) {
            bool any = false;
            for (const auto& layer : level.layers) {
                if (layer.type != engine::ldtk::LayerType::IntGrid || !layer.has_tag("navigation"))
                    continue;
                any = true;
                if (x < 0 || y < 0 || x >= layer.c_wid || y >= layer.c_hei ||
                    !is_walkable_value(layer.int_grid.at(std::size_t(y * layer.c_wid + x))))
                    return false;
            }
            return any;
        };
        for (const auto& e : level.entities) {
            if (e.identifier != "spawn_template" || e.grid.size() != 2)
                continue;
            const auto& name = e.field("name");
            ASSERT_TRUE(name.is_string()) << level.identifier;
            const auto found = templates.find(std::string(name.as_string()));
            ASSERT_NE(found, templates.end()) << level.identifier << " places " << name.as_string();
            const std::int64_t size = std::max<std::uint32_t>(found->second->size, 1);
            ++placed;
            for (std::int64_t dy = 0; dy < size; ++dy)
                for (std::int64_t dx = 0; dx < size; ++dx)
                    EXPECT_TRUE(floor(e.grid[0] + dx, e.grid[1] - dy))
                        << found->first << " in " << level.identifier << " at cell (" << e.grid[0] + dx
                        << ", " << e.grid[1] - dy << ")";
        }
    }
    EXPECT_GT(placed, 0u);
}

// The combat log and the defeat lines name creatures, and the bar's Attack aims the basic attack
// at enemies on their tiles.
TEST(DataLint, CreaturesAreNamedAndTheBasicAttackAimsAtEnemies) {
    using duskmere::gameplay::abilities::ability_def::AbilityDef;
    using duskmere::gameplay::abilities::ability_def::AbilityDefIndex;
    namespace targeting = duskmere::gameplay::abilities::targeting;
    for (const auto& [id, t] : shipped_templates()) {
        ASSERT_NE(t, nullptr) << id;
        if (is_creature(*t)) {
            EXPECT_TRUE(t->name && !t->name->empty()) << id << " has no name";
        }
    }
    auto& s = shipped();
    const AbilityDef* basic = nullptr;
    for (const auto& [path, _] : s.handles)
        if (const AbilityDefIndex* index = s.get<AbilityDefIndex>(path))
            if (auto found = index->defs.find("basic_attack"); found != index->defs.end())
                basic = s.app.world().resource<engine::asset::Assets<AbilityDef>>().get(found->second);
    ASSERT_NE(basic, nullptr) << "no basic_attack";
    EXPECT_EQ(basic->targeting.selection, targeting::SelectionShape::Unit);
    const auto& factions = basic->targeting.filters.allowed_factions;
    EXPECT_NE(std::find(factions.begin(), factions.end(), targeting::FactionTargetRule::Enemy), factions.end());
}

// A group joins a fight together: a member that cannot fight would stand in the turn order.
TEST(DataLint, LevelGroupsHoldOnlyCreatures) {
    auto& s = shipped();
    const auto templates = shipped_templates();
    const engine::ldtk::LdtkProject* project = s.get<engine::ldtk::LdtkProject>("maps/duskmere.ldtk");
    ASSERT_NE(project, nullptr);
    std::size_t members = 0;
    for (const auto& level : project->levels) {
        std::map<std::string, const engine::ldtk::EntityInstance*> by_iid;
        for (const auto& e : level.entities) by_iid[e.iid] = &e;
        for (const auto& group : level.entities) {
            if (group.identifier != "entity_group") continue;
            const auto& list = group.field("entities");
            ASSERT_TRUE(list.is_array()) << level.identifier << " " << group.iid;
            for (const auto& item : list.items()) {
                const auto* iid = item.is_object() ? item.find("entityIid") : nullptr;
                ASSERT_TRUE(iid && iid->is_string()) << level.identifier << " " << group.iid;
                const auto it = by_iid.find(std::string(iid->as_string()));
                ASSERT_NE(it, by_iid.end()) << level.identifier << ": group member " << iid->as_string()
                                            << " is not on the level";
                const auto& member = *it->second;
                EXPECT_EQ(member.identifier, "spawn_template") << level.identifier << " " << member.iid;
                const auto& name = member.field("name");
                ASSERT_TRUE(name.is_string()) << level.identifier << " " << member.iid;
                const auto t = templates.find(std::string(name.as_string()));
                ASSERT_NE(t, templates.end()) << name.as_string();
                EXPECT_TRUE(is_creature(*t->second)) << level.identifier << ": " << name.as_string();
                ++members;
            }
        }
    }
    EXPECT_GT(members, 0u) << "the first level groups its goblins";
}

TEST(DataLint, CodeNamedKeysExist) {
    auto& s = shipped();
    // What the fixed registration, the manifests and the entity manifest store, key by key.
    std::set<std::string> images = {"splash_logo",
                                    "structures_interior",
                                    "structures_exterior",
                                    "duskmere_lands",
                                    "icons",
                                    "combat_icons",
                                    "ability_icons",
                                    "structures_interior_normal",
                                    "structures_exterior_normal",
                                    "duskmere_lands_normal"};
    std::set<std::string> atlas = {"panel_active", "button_basic", "cursors"};
    for (const auto& key : images) atlas.insert(key);
    atlas.erase("splash_logo");
    std::set<std::string> fonts = {"default", "light"};
    std::set<std::string> animations;
    for (const auto& [path, _] : s.handles)
        if (const AssetManifest* m = s.get<AssetManifest>(path)) {
            for (const auto& [file, key] : m->images) images.insert(key);
            for (const auto& [file, key] : m->fonts) fonts.insert(key);
        }
    for (const auto& name : s.get<EntityManifest>("entities/entities.json")->entities) {
        images.insert(name);
        atlas.insert(name);
        animations.insert(name);
    }
    const auto& required = duskmere::assets::setup::required_keys();
    for (const auto& k : required.images) EXPECT_TRUE(images.contains(k)) << "image " << k;
    for (const auto& k : required.atlas) EXPECT_TRUE(atlas.contains(k)) << "atlas " << k;
    for (const auto& k : required.animations) EXPECT_TRUE(animations.contains(k)) << "animation " << k;
    for (const auto& k : required.fonts) EXPECT_TRUE(fonts.contains(k)) << "font " << k;
}

// The interaction prompt shows a target's name, and talking shows its first bark.
TEST(DataLint, InteractableTemplatesHaveWhatThePromptAndTalkShow) {
    using duskmere::gameplay::items::interaction::InteractionKind;
    using duskmere::spawning::template_file::SpawnTemplateFile;
    using duskmere::spawning::template_file::SpawnTemplateFileIndex;
    auto& s = shipped();
    const auto& templates = s.app.world().resource<engine::asset::Assets<SpawnTemplateFile>>();
    std::size_t interactables = 0;
    for (const auto& [path, _] : s.handles) {
        const SpawnTemplateFileIndex* index = s.get<SpawnTemplateFileIndex>(path);
        if (!index) continue;
        for (const auto& [id, handle] : index->defs) {
            const SpawnTemplateFile* t = templates.get(handle.id());
            ASSERT_NE(t, nullptr) << path << " " << id;
            if (!t->interactable) continue;
            ++interactables;
            EXPECT_TRUE(t->name && !t->name->empty()) << path << " " << id << " has no name for the prompt";
            if (*t->interactable == InteractionKind::Talk) {
                EXPECT_FALSE(t->barks.empty()) << path << " " << id << " talks but has no bark";
            }
        }
    }
    EXPECT_GT(interactables, 0u);
}

TEST(DataLint, DiskOnlyFoldersStayOutOfTheProgram) {
    engine::asset::EmbeddedAssets embedded;
    register_embedded_assets_registry(embedded);
    const std::vector<std::string> disk_only = {"spritesheets/", "sprites/interface/", "sprites/abilities/",
                                                "entities/",     "maps/png/",          "maps/backups/",
                                                "maps/duskmere/"};
    for (const auto& path : shipped_files()) {
        if (path == ".embedignore") continue;
        bool on_disk = std::any_of(disk_only.begin(), disk_only.end(), [&](const auto& d) { return path.starts_with(d); });
        EXPECT_EQ(embedded.contains(path), !on_disk) << path;
    }
    for (const char* path : {"splash_logo.png", "fonts/merlin.otf", "fonts/merlin-light.otf",
                             "sprites/static/images.manifest.json", "sprites/static/test_chest.png",
                             "sprites/static/drops_loot_bag.png"})
        EXPECT_TRUE(embedded.contains(path)) << path;
}

} // namespace data_lint_test
