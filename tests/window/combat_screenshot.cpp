// The first level in a fight, through the real window and renderer. Three tiles from the goblin
// blade the fight begins; once the player's movement markers and a floating text are in the world a
// screenshot is saved and checked not to be blank. From then on the player walks away from the
// blade on its turns (until the blade's chase is pictured) and otherwise passes, and the goblins act
// for themselves. Two pictures taken while a goblin walks, on its own turn by the fight's state, must
// show its sprite leaving the place it held and reaching the place it now holds, with the ground
// around it unchanged; a picture taken as a goblin's blow lands, with its cast in the combat log,
// must show the red damage number where the world has it, above the player, and where the picture
// at the start of that goblin's turn had none.
// Places on screen come from the world at the frame drawn; the game runs on a clock of 1/30 s a
// frame, so a slow display changes how long the test takes, never what it sees.
// Usage: combat_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/sprite.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/movement_markers.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using duskmere::system::state::GameState;
using namespace engine;
namespace combat = duskmere::gameplay::combat_mode;
namespace tags = duskmere::actors::tags;
namespace selectors = duskmere::gameplay::selectors::movement;
using engine::math::Vec2;
using engine::render::RgbaImage;
using norrick_gridcore::components::GridArea;

namespace {

std::string g_out;

std::string sibling_path(const std::string& suffix) {
    std::string base = g_out;
    if (base.ends_with(".png"))
        base.resize(base.size() - 4);
    return base + suffix;
}

// A rectangle of screenshot pixels, ends excluded.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    PixelBox grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// Which pixels of a box show an opaque texel of a sprite's picture.
struct ArtMask {
    PixelBox box;
    std::vector<std::uint8_t> opaque; // row by row over the box
    bool at(int x, int y) const {
        return box.contains(x, y) &&
               opaque[std::size_t(y - box.y0) * std::size_t(box.x1 - box.x0) + std::size_t(x - box.x0)] != 0;
    }
};

// What the world held at the frame a screenshot was taken of.
struct Capture {
    std::string path;
    ecs::Entity creature = ecs::Entity::PLACEHOLDER;
    std::string name;
    std::uint32_t turn_count = 0;
    Vec2 world{}; // the creature's place
    Vec2 camera{};
    int tile_pixels = 0;
    PixelBox creature_box;
    ArtMask creature_art;
    // Other actors and floating texts: they may change between two pictures.
    std::vector<PixelBox> moving;
    std::vector<std::pair<ecs::Entity, PixelBox>> texts;
    // The blow's damage number.
    ecs::Entity text = ecs::Entity::PLACEHOLDER;
    PixelBox text_box;
};

struct Flow {
    int frame = 0;
    int asked_at = 0;
    bool want_player_shot = false;
    // The player's turn was pictured and checked: from here on the creatures act.
    bool creatures_act = false;
    int creatures_from = 0;
    // The player's turn in the creatures' phase, and whether it walked away on it.
    std::uint32_t player_turn = 0;
    bool player_walked = false;
    int player_waited = 0;
    std::optional<Capture> walk_from, walk_to, turn_start, hit;
    std::map<std::string, RgbaImage> pictures;
    int walk_attempt = 0;
    std::optional<ecs::Entity> red_text;
    int red_text_seen_at = 0;
    bool walk_ok = false, hit_ok = false;
};

// World to screenshot pixels through the camera drawn with.
struct Projector {
    const render::Camera* camera = nullptr;
    const render::Projection* projection = nullptr;
    render::Affine2 view{};
    Vec2 at{};

    std::optional<Vec2> pixel(Vec2 world) const {
        auto v = camera->world_to_viewport(*projection, view, world);
        if (!v)
            return std::nullopt;
        return Vec2{v->x * camera->target_scale_factor, v->y * camera->target_scale_factor};
    }
    // The world rectangle centred on `centre` with half extents `half`, as pixels.
    PixelBox box(Vec2 centre, Vec2 half) const {
        auto a = pixel({centre.x - half.x, centre.y + half.y});
        auto b = pixel({centre.x + half.x, centre.y - half.y});
        if (!a || !b)
            return {};
        return {int(std::floor(std::min(a->x, b->x))), int(std::floor(std::min(a->y, b->y))),
                int(std::ceil(std::max(a->x, b->x))), int(std::ceil(std::max(a->y, b->y)))};
    }
};

bool same_rgb(render::Color a, render::Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

const std::uint8_t* texel(const RgbaImage& img, int x, int y) {
    return &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
}

bool changed(const RgbaImage& a, const RgbaImage& b, int x, int y) {
    const std::uint8_t *p = texel(a, x, y), *q = texel(b, x, y);
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > 40)
            return true;
    return false;
}

// The damage colour as drawn, allowing for blending at glyph edges.
bool damage_red(const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = texel(img, x, y);
    return std::abs(int(p[0]) - 232) <= 40 && std::abs(int(p[1]) - 59) <= 40 &&
           std::abs(int(p[2]) - 59) <= 40;
}

// Calls `f(x, y)` for every pixel of `box` inside the picture.
template <class F> void each_pixel(const RgbaImage& img, PixelBox box, F f) {
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, int(img.height)); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, int(img.width)); ++x)
            f(x, y);
}

// A walking creature between two pictures of its turn: where its picture's opaque texels lie in
// the later frame and did not in the earlier, the screen changed, and where they lay and no longer
// do it changed too; on the ground around it nothing did.
bool check_walk(const Capture& from, const RgbaImage& a, const Capture& to, const RgbaImage& b,
                std::string& why) {
    if (a.width != b.width || a.height != b.height) {
        why = "the two pictures differ in size";
        return false;
    }
    if (from.camera.x != to.camera.x || from.camera.y != to.camera.y) {
        why = "the camera moved during the walk";
        return false;
    }
    const PixelBox b1 = from.creature_box, b2 = to.creature_box;
    int arrived = 0, arrived_changed = 0, left = 0, left_changed = 0, ground = 0, ground_changed = 0;
    const PixelBox around{
        std::min(b1.x0, b2.x0) - from.tile_pixels, std::min(b1.y0, b2.y0) - from.tile_pixels,
        std::max(b1.x1, b2.x1) + from.tile_pixels, std::max(b1.y1, b2.y1) + from.tile_pixels};
    each_pixel(a, around, [&](int x, int y) {
        const bool was = from.creature_art.at(x, y), is = to.creature_art.at(x, y);
        const bool diff = changed(a, b, x, y);
        if (b1.contains(x, y) || b2.contains(x, y)) {
            if (is && !was) {
                ++arrived;
                arrived_changed += diff;
            } else if (was && !is) {
                ++left;
                left_changed += diff;
            }
            return;
        }
        for (const auto* c : {&from, &to})
            for (const PixelBox& m : c->moving)
                if (m.contains(x, y))
                    return;
        ++ground;
        ground_changed += diff;
    });
    if (from.creature != to.creature || from.turn_count != to.turn_count) {
        why = "the two pictures are not of one creature's turn";
        return false;
    }
    std::printf("walk of %s on turn %u from (%.1f, %.1f) to (%.1f, %.1f): %d/%d changed where it arrived, "
                "%d/%d where it "
                "left, %d/%d on the ground around\n",
                from.name.c_str(), from.turn_count, from.world.x, from.world.y, to.world.x, to.world.y,
                arrived_changed, arrived, left_changed, left, ground_changed, ground);
    if (arrived < 20 || left < 20 || ground == 0) {
        why = "the walker's picture did not move on screen by the world's account";
        return false;
    }
    // Goblin green on grass green: a fair share of the texels differ little from the ground.
    if (arrived_changed * 4 < arrived)
        why = "nothing arrived where the walker now stands";
    else if (left_changed * 4 < left)
        why = "the walker still shows where it stood";
    else if (ground_changed * 50 > ground)
        why = "the ground around the walker changed too";
    return why.empty();
}

// The damage number of a creature's blow: red glyphs in the box the world gives it, none there
// as the creature's turn began. Other floating texts may pass over the box: their boxes are left out.
bool check_hit(const Capture& hit, const RgbaImage& img, const Capture& before, const RgbaImage& earlier,
               std::string& why) {
    if (hit.camera.x != before.camera.x || hit.camera.y != before.camera.y) {
        why = "the camera moved during the creature's turn";
        return false;
    }
    int area = 0, red = 0, red_before = 0;
    each_pixel(img, hit.text_box, [&](int x, int y) {
        for (const auto* c : {&hit, &before})
            for (const auto& [e, box] : c->texts)
                if (e != hit.text && box.contains(x, y))
                    return;
        ++area;
        red += damage_red(img, x, y);
        red_before += damage_red(earlier, x, y);
    });
    std::printf("blow of %s: %d red pixels at the damage number (%d clear of other texts), %d there as "
                "its turn began\n",
                hit.name.c_str(), red, area, red_before);
    if (red < 12)
        why = "no damage number where the world has it";
    else if (red_before * 4 > red)
        why = "the place of the damage number was red already";
    return why.empty();
}

void drive(
    ecs::ResMut<Flow> flow, ecs::Res<app::State<GameState>> state,
    ecs::ResMut<app::NextState<GameState>> next, ecs::Commands commands,
    ecs::Res<duskmere::gameplay::mode_manager::GameplayMode> mode,
    std::optional<ecs::Res<combat::transition::CombatState>> combat_state,
    ecs::Query<ecs::Entity, ecs::Mut<GridArea>,
               ecs::Mut<duskmere::gameplay::entity_stats::combat_stats::HealthStat>,
               const duskmere::gameplay::entity_stats::combat_stats::ActionPointState&,
               ecs::Has<combat::player_turn::AwaitingPlayerInput>, ecs::Has<combat::actions::QueuedAction>,
               ecs::With<tags::Player>>
        players,
    ecs::Query<ecs::Entity, const selectors::MovementSelectorSet&> marker_sets,
    ecs::MessageWriter<selectors::MoveSelectorPathSelected> walk,
    ecs::Query<const GridArea&, const ecs::Name&, ecs::With<tags::Creep>, ecs::Without<tags::Player>> creeps,
    ecs::Query<ecs::Entity, ecs::With<duskmere::gameplay::selectors::movement::MovementSelector>> markers,
    ecs::Query<ecs::Entity, ecs::With<combat::damage_indicator::FloatingText>> texts,
    ecs::Query<ecs::Mut<ecs::Transform>, ecs::With<render::Camera2d>> cameras,
    ecs::Query<const ecs::Transform&, ecs::With<tags::Player>> player_at,
    ecs::MessageWriter<combat::damage_indicator::CombatFeedbackText> feedback,
    ecs::MessageReader<render::ScreenshotSaved> saved, ecs::MessageWriter<app::AppExit> exit) {
    const int frame = ++flow->frame;
    if (state->value == GameState::Splash)
        next->set(GameState::Loading);
    if (state->value == GameState::MainMenu)
        commands.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (state->value == GameState::InGame) {
        if (cameras.is_empty()) {
            render::OrthographicProjection p;
            p.scaling_mode = render::ScalingMode::auto_min(640, 360);
            p.scale = 0.35f;
            commands.spawn(render::Camera2d{}, render::Projection{p}, ecs::Transform::from_xyz(0, 0, 0));
        }
        for (const auto& at : player_at)
            for (auto camera : cameras) {
                camera->translation.x = at.translation.x;
                camera->translation.y = at.translation.y;
            }
        for (auto [player, area, health, points, waiting, queued] : players) {
            if (mode->value != duskmere::gameplay::mode_manager::GameplayModeKind::Combat) {
                // Step up three tiles from the blade: its sight starts the fight, and it has to walk
                // before it can cut.
                for (auto [creep_area, name] : creeps)
                    if (name.value == "Goblin Blade")
                        *area = GridArea{creep_area.x - 3, creep_area.y, 1, 1};
            } else if (flow->creatures_act) {
                // Until a walk is pictured the player walks the markers as far from the blade as it
                // can, so that the blade has to come after it; then it passes. It is hardy enough
                // that the goblins cannot end the fight.
                const std::uint32_t turn = combat_state ? (*combat_state)->turn_count : 0;
                if (turn != flow->player_turn) {
                    flow->player_turn = turn;
                    flow->player_walked = false;
                    flow->player_waited = 0;
                }
                if (!waiting || queued)
                    continue;
                if (!flow->player_walked && !flow->walk_ok) {
                    std::optional<engine::math::IVec2> blade;
                    for (auto [creep_area, name] : creeps)
                        if (name.value == "Goblin Blade")
                            blade = engine::math::IVec2{creep_area.x, creep_area.y};
                    auto distance = [&](engine::math::IVec2 t) {
                        return blade ? std::abs(t.x - blade->x) + std::abs(t.y - blade->y) : 0;
                    };
                    for (auto [selector, set] : marker_sets) {
                        std::optional<selectors::MovementCandidate> best;
                        for (const auto& c : set.candidates)
                            if (c.ap_cost > 0 && c.ap_cost <= points.value &&
                                (!best || distance(c.destination) > distance(best->destination)))
                                best = c;
                        if (!best || distance(best->destination) <= distance({area->x, area->y}))
                            continue;
                        auto path = selectors::path_to(set, best->destination);
                        if (path.empty())
                            continue;
                        path.erase(path.begin());
                        walk.write(selectors::MoveSelectorPathSelected{player, selector, std::move(path),
                                                                       best->ap_cost});
                        flow->player_walked = true;
                    }
                    // The markers may take a few frames to come up.
                    if (flow->player_walked || ++flow->player_waited < 10)
                        continue;
                }
                commands.entity(player).insert(combat::player_turn::wait_action());
                commands.entity(player).remove<combat::player_turn::AwaitingPlayerInput>();
            } else if (waiting && flow->asked_at == 0) {
                feedback.write(combat::damage_indicator::CombatFeedbackText{
                    player, "Your turn", combat::damage_indicator::TARGETING_YELLOW});
                flow->asked_at = frame;
            } else if (flow->asked_at > 0 && frame == flow->asked_at + 6) {
                const bool shown = !markers.is_empty() && !texts.is_empty();
                std::printf("movement markers %zu, floating texts %zu\n", markers.count(), texts.count());
                if (!shown) {
                    std::printf("FAIL: markers or text missing\n");
                    exit.write(app::AppExit{1});
                } else {
                    flow->want_player_shot = true;
                    health->value = duskmere::gameplay::entity_stats::combat_stats::StatValue::full(1000);
                }
            }
        }
    }
    saved.for_each([&](const render::ScreenshotSaved& s) {
        auto img = s.ok ? render::read_png(s.path) : std::unexpected(s.error);
        if (!img) {
            std::printf("FAIL: screenshot %s: %s\n", s.path.c_str(), img.error().c_str());
            exit.write(app::AppExit{1});
            return;
        }
        if (s.path == g_out) {
            std::set<std::uint32_t> colours;
            for (std::size_t i = 0; i < img->pixels.size(); i += 4)
                colours.insert(img->pixels[i] | (img->pixels[i + 1] << 8) | (img->pixels[i + 2] << 16));
            std::printf("distinct colours %zu\n", colours.size());
            if (colours.size() <= 40) {
                std::printf("FAIL: the picture is nearly blank\n");
                exit.write(app::AppExit{1});
                return;
            }
            flow->creatures_act = true;
            flow->creatures_from = frame;
            // The goblins' choices and the texts' drift draw from the game's generator.
            norrick_dice::seed_thread_generator(32);
        }
        flow->pictures[s.path] = std::move(*img);
    });

    std::string why;
    if (!flow->walk_ok && flow->walk_from && flow->walk_to &&
        flow->pictures.contains(flow->walk_from->path) && flow->pictures.contains(flow->walk_to->path)) {
        if (!check_walk(*flow->walk_from, flow->pictures[flow->walk_from->path], *flow->walk_to,
                        flow->pictures[flow->walk_to->path], why)) {
            std::printf("FAIL: %s\n", why.c_str());
            exit.write(app::AppExit{1});
            return;
        }
        flow->walk_ok = true;
    }
    if (!flow->hit_ok && flow->hit && flow->pictures.contains(flow->hit->path) &&
        flow->pictures.contains(flow->turn_start->path)) {
        if (!check_hit(*flow->hit, flow->pictures[flow->hit->path], *flow->turn_start,
                       flow->pictures[flow->turn_start->path], why)) {
            std::printf("FAIL: %s\n", why.c_str());
            exit.write(app::AppExit{1});
            return;
        }
        flow->hit_ok = true;
    }
    if (flow->walk_ok && flow->hit_ok) {
        std::printf("creature turns pictured %d frames after the player's\n", frame - flow->creatures_from);
        exit.write(app::AppExit{0});
        return;
    }
    if (!flow->creatures_act && frame > 3000) {
        std::printf("FAIL: no fight on screen in state %s\n",
                    std::string(duskmere::system::state::to_string(state->value)).c_str());
        exit.write(app::AppExit{1});
    } else if (flow->creatures_act && frame > flow->creatures_from + 1500) {
        std::printf("FAIL: no creature turn pictured:%s%s\n", flow->walk_ok ? "" : " no walk",
                    flow->hit_ok ? "" : " no blow");
        exit.write(app::AppExit{1});
    }
}

using SpriteQuery = ecs::Query<ecs::Entity, const render::Sprite&, const ecs::GlobalTransform&,
                               ecs::Has<tags::Player>, ecs::Has<tags::Creep>>;

// Where an actor's sprite is drawn, from its picture's size, scale and anchor.
PixelBox sprite_box(const Projector& to_screen, const asset::Assets<asset::TextureAtlasLayout>& layouts,
                    const render::Sprite& sprite, const ecs::GlobalTransform& at, float tile) {
    Vec2 size{tile, tile};
    if (sprite.custom_size) {
        size = *sprite.custom_size;
    } else if (sprite.texture_atlas) {
        if (const auto* layout = layouts.get(sprite.texture_atlas->layout.id());
            layout && sprite.texture_atlas->index < layout->textures.size()) {
            const auto cell = layout->textures[sprite.texture_atlas->index];
            size = Vec2{float(cell.width()), float(cell.height())};
        }
    }
    size.x *= std::hypot(at.a, at.b);
    size.y *= std::hypot(at.c, at.d);
    const Vec2 centre{at.translation.x - sprite.anchor.offset.x * size.x,
                      at.translation.y - sprite.anchor.offset.y * size.y};
    return to_screen.box(centre, {size.x * 0.5f, size.y * 0.5f});
}

// The opaque texels of an atlas sprite over its box; all of the box when the picture is unknown.
ArtMask sprite_art(PixelBox box, const asset::Assets<asset::TextureAtlasLayout>& layouts,
                   const asset::Assets<asset::Image>& images, const render::Sprite& sprite) {
    ArtMask mask{box, std::vector<std::uint8_t>(std::size_t(std::max(box.x1 - box.x0, 0)) *
                                                    std::size_t(std::max(box.y1 - box.y0, 0)),
                                                1)};
    const auto* image = images.get(sprite.image.id());
    const auto* layout = sprite.texture_atlas ? layouts.get(sprite.texture_atlas->layout.id()) : nullptr;
    if (!image || !layout || sprite.texture_atlas->index >= layout->textures.size() || box.x1 <= box.x0 ||
        box.y1 <= box.y0)
        return mask;
    const auto cell = layout->textures[sprite.texture_atlas->index];
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t u = std::uint32_t((x + 0.5) * cell.width() / w);
            std::uint32_t v = std::uint32_t((y + 0.5) * cell.height() / h);
            if (sprite.flip_x)
                u = cell.width() - 1 - u;
            if (sprite.flip_y)
                v = cell.height() - 1 - v;
            const auto texel = image->pixel(cell.min.x + u, cell.min.y + v);
            mask.opaque[std::size_t(y) * std::size_t(w) + std::size_t(x)] = texel && (*texel)[3] > 0;
        }
    return mask;
}

// Runs after the frame's movement and transform propagation, so what it records is what the
// frame about to be drawn shows; requests made here picture that frame.
void capture(
    ecs::ResMut<Flow> flow, std::optional<ecs::Res<combat::transition::CombatState>> state,
    std::optional<ecs::Res<combat::combat_log::CombatLog>> log,
    ecs::Res<asset::Assets<asset::TextureAtlasLayout>> layouts, ecs::Res<asset::Assets<asset::Image>> images,
    ecs::Query<const render::Camera&, const render::Projection&, const ecs::GlobalTransform&,
               ecs::With<render::Camera2d>>
        cameras,
    SpriteQuery actors,
    ecs::Query<ecs::Entity, const ecs::Name&, const combat::actions::ExecutingAction*, ecs::With<tags::Creep>,
               ecs::Without<tags::Player>>
        creeps,
    ecs::Query<ecs::Entity, const ecs::GlobalTransform&, ecs::With<tags::Player>> players,
    ecs::Query<ecs::Entity, const ecs::GlobalTransform&, const render::Text2d&, const render::TextColor&,
               const render::TextFont&, ecs::With<combat::damage_indicator::FloatingText>>
        texts,
    ecs::MessageWriter<render::ScreenshotRequest> request, ecs::MessageWriter<app::AppExit> exit) {
    Projector to_screen;
    for (auto [camera, projection, global] : cameras) {
        to_screen.camera = &camera;
        to_screen.projection = &projection;
        to_screen.view = render::Affine2{{global.a, global.b},
                                         {global.c, global.d},
                                         {global.translation.x, global.translation.y},
                                         global.translation.z};
        to_screen.at = {global.translation.x, global.translation.y};
    }
    if (!to_screen.camera)
        return;
    const combat::transition::CombatState* combat_state = state ? &state->get() : nullptr;
    const float tile = float(norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed));
    auto text_box = [&](const ecs::GlobalTransform& at, const render::Text2d& text,
                        const render::TextFont& font) {
        // Generous: a glyph is narrower than the font size, and the shadow lies half a unit off.
        const float half_width = (float(text.text.size()) + 1.0f) * font.font_size * 0.5f;
        return to_screen.box({at.translation.x, at.translation.y}, {half_width, font.font_size});
    };
    auto base_capture = [&](std::string path) {
        Capture c;
        c.path = std::move(path);
        c.camera = to_screen.at;
        const PixelBox one = to_screen.box({0, 0}, {tile * 0.5f, tile * 0.5f});
        c.tile_pixels = one.x1 - one.x0;
        if (combat_state && combat_state->current_turn)
            c.creature = *combat_state->current_turn;
        if (combat_state)
            c.turn_count = combat_state->turn_count;
        for (auto [e, sprite, at, is_player, is_creep] : actors)
            if (is_player || is_creep)
                c.moving.push_back(sprite_box(to_screen, *layouts, sprite, at, tile));
        for (auto [e, at, text, colour, font] : texts) {
            c.moving.push_back(text_box(at, text, font));
            c.texts.emplace_back(e, c.moving.back());
        }
        return c;
    };

    if (flow->want_player_shot) {
        flow->want_player_shot = false;
        request.write(render::ScreenshotRequest{g_out});
        return;
    }
    if (!flow->creatures_act || !combat_state || !combat_state->current_turn)
        return;
    const ecs::Entity acting = *combat_state->current_turn;
    // Whoever walks must be the one whose turn it is.
    for (auto [e, creep_name, executing] : creeps)
        if (e != acting && executing && executing->action == combat::actions::CombatActionType::Move) {
            std::printf("FAIL: %s walks out of its turn\n", creep_name.value.c_str());
            exit.write(app::AppExit{1});
            return;
        }
    auto creep = creeps.get(acting);
    if (!creep)
        return; // the player's turn
    auto [acting_entity, name, executing] = *creep;
    const bool walking = executing && executing->action == combat::actions::CombatActionType::Move;
    // The acting creature's box and art on screen and its place in the world.
    auto creature_at = [&](ecs::Entity who) -> std::optional<std::tuple<PixelBox, ArtMask, Vec2>> {
        for (auto [e, sprite, at, is_player, is_creep] : actors)
            if (e == who) {
                const PixelBox box = sprite_box(to_screen, *layouts, sprite, at, tile);
                return std::tuple{box, sprite_art(box, *layouts, *images, sprite),
                                  Vec2{at.translation.x, at.translation.y}};
            }
        return std::nullopt;
    };

    // The walk: one picture as it starts, one at least three quarters of a tile further on in the
    // same turn.
    if (!flow->walk_to) {
        if (flow->walk_from && (flow->walk_from->creature != acting ||
                                flow->walk_from->turn_count != combat_state->turn_count || !walking))
            flow->walk_from.reset(); // that walk ended too soon: wait for the next one
        auto where = creature_at(acting);
        if (walking && where) {
            const Vec2 place = std::get<2>(*where);
            const bool far_enough =
                flow->walk_from && std::hypot(place.x - flow->walk_from->world.x,
                                              place.y - flow->walk_from->world.y) >= tile * 0.75f;
            if (!flow->walk_from || far_enough) {
                const int attempt = flow->walk_from ? flow->walk_attempt : ++flow->walk_attempt;
                Capture c = base_capture(sibling_path("_walk" + std::to_string(attempt) +
                                                      (flow->walk_from ? "_b.png" : "_a.png")));
                c.name = name.value;
                std::tie(c.creature_box, c.creature_art, c.world) = *where;
                request.write(render::ScreenshotRequest{c.path});
                (flow->walk_from ? flow->walk_to : flow->walk_from) = std::move(c);
            }
        }
    }

    // The blow: a picture as each creature turn begins, and once a damage number new in that turn
    // rises above the player, a picture a few frames on, clear of the player but not yet fading.
    if (!flow->hit) {
        if (!flow->turn_start || flow->turn_start->turn_count != combat_state->turn_count) {
            Capture c =
                base_capture(sibling_path("_turn" + std::to_string(combat_state->turn_count) + ".png"));
            c.name = name.value;
            request.write(render::ScreenshotRequest{c.path});
            flow->turn_start = std::move(c);
            flow->red_text.reset();
            return;
        }
        Vec2 player_at{};
        for (auto [e, at] : players)
            player_at = {at.translation.x, at.translation.y};
        auto known = [&](ecs::Entity e) {
            return std::ranges::any_of(flow->turn_start->texts, [&](const auto& t) { return t.first == e; });
        };
        if (flow->red_text && !texts.contains(*flow->red_text))
            flow->red_text.reset();
        if (!flow->red_text)
            for (auto [e, at, text, colour, font] : texts)
                if (!known(e) && same_rgb(colour.color, combat::damage_indicator::DAMAGE_RED) &&
                    std::abs(at.translation.x - player_at.x) <= tile) {
                    flow->red_text = e;
                    flow->red_text_seen_at = flow->frame;
                }
        if (flow->red_text && flow->frame >= flow->red_text_seen_at + 4) {
            auto [e, at, text, colour, font] = *texts.get(*flow->red_text);
            const bool blow_logged =
                log && std::ranges::any_of(log->get().lines, [&](const std::string& line) {
                    return line.starts_with(name.value + " cast ") && line.ends_with(" at Player");
                });
            std::printf("%s's blow: \"%s\" at (%.1f, %.1f), turn %u, %s\n", name.value.c_str(),
                        text.text.c_str(), at.translation.x, at.translation.y, combat_state->turn_count,
                        blow_logged ? "in the combat log" : "NOT in the combat log");
            if (!blow_logged) {
                exit.write(app::AppExit{1});
                return;
            }
            Capture c = base_capture(sibling_path("_blow.png"));
            c.name = name.value;
            c.text = e;
            c.text_box = text_box(at, text, font);
            request.write(render::ScreenshotRequest{c.path});
            flow->hit = std::move(c);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: combat_screenshot <out.png>\n");
        return 2;
    }
    g_out = argv[1];
    duskmere::EngineDefaults defaults;
    app::App app = duskmere::build_app(defaults);
    app.insert_resource(app::TimeUpdateStrategy::manual_duration(app::Duration::from_secs_f64(1.0 / 30.0)));
    app.insert_resource(Flow{});
    app.add_systems(app::Update, &drive);
    app.add_systems(app::Last, &capture);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "combat screenshot test passed" : "combat screenshot test failed");
    return code;
}
