/*
 * Loads sprite-sheet animation sets from JSON and turns elapsed time into atlas indices on
 * sprites. Statuses loop through a named animation, overrides play one once and report its end,
 * and bare frame lists loop on their own. In PostUpdate a chain of systems first bumps an epoch if
 * the loaded sets changed, then plays overrides, statuses and frame lists. Each status keeps its
 * resolved list in an AnimationCache, whose raw pointer into the set is used only while the epoch
 * stands. An entity's status stands still while it has an override and goes on from the same step
 * afterwards.
 */
#include "engine/anim/anim.hpp"

#include "engine/asset/plugin.hpp"
#include "engine/json/read.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace engine::anim {

using ecs::Entity;
using ecs::Mut;

// ---- data ------------------------------------------------------------------------------------

bool FrameList::advances() const {
    return !frames.empty() && std::isfinite(frame_secs) && frame_secs > 0.0f;
}

const FrameList* AnimationSet::find(std::string_view name) const {
    // The returned pointer refers to the map's own element, so it lasts only as long as that entry
    // does.
    auto it = animations.find(std::string(name));
    return it == animations.end() ? nullptr : &it->second;
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Each reader writes through an untyped offset, so the type given to read_erased has to match the
// member named beside it.
const json::FieldSpec FRAME_LIST_FIELDS[] = {
    {"frames", offsetof(FrameList, frames), &json::read_erased<std::vector<std::uint32_t>>, json::Presence::Required},
    {"frame_secs", offsetof(FrameList, frame_secs), &json::read_erased<float>, json::Presence::Required},
};
#pragma GCC diagnostic pop

} // namespace

json::Result read_json(const json::Value& value, FrameList& out) {
    return json::read_record(value, "struct ", "FrameList", {}, FRAME_LIST_FIELDS, std::size(FRAME_LIST_FIELDS),
                             sizeof(json::FieldSpec), &out);
}

std::expected<AnimationSet, json::Error> parse_animation_set(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const json::Value& root = doc->root();
    if (!root.is_object()) return std::unexpected(json::invalid_type(root, "a map"));
    AnimationSet set;
    // One malformed list fails the whole set. If a name occurs twice among the members, the later
    // list replaces the earlier one.
    for (const json::Member& m : root.members()) {
        FrameList list;
        if (auto r = read_json(m.value, list); !r) return std::unexpected(std::move(r.error()));
        set.animations.insert_or_assign(std::string(m.key), std::move(list));
    }
    return set;
}

std::expected<AnimationSet, json::Error> AnimationSetLoader::load(asset::Reader& reader, asset::LoadContext&) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(json::custom(bytes.error()));
    return parse_animation_set(bytes->text());
}

// resolve_animation() appends these words to animation names, so altering one here stops the
// matching variants in the asset files from being found.
std::string_view to_string(Direction d) {
    switch (d) {
    case Direction::Up: return "up";
    case Direction::Down: return "down";
    case Direction::Left: return "left";
    case Direction::Right: return "right";
    case Direction::RightUp: return "right_up";
    case Direction::LeftUp: return "left_up";
    case Direction::LeftDown: return "left_down";
    case Direction::RightDown: return "right_down";
    }
    return "down";
}

bool AnimationStatus::set(std::string_view animation) {
    if (name == animation) return false;
    name.assign(animation);
    // A step from the old list could lie past the end of the new one, and the time belongs to the
    // old frame, so both start over with the name.
    step = 0;
    frame_time = 0.0f;
    return true;
}

void set_animation(Mut<AnimationStatus>& status, std::string_view animation) {
    // Read through get(), since the arrow marks the status changed. cached_frames() compares names
    // only on a changed status, so a name written without that mark would go unnoticed.
    if (status.get().name == animation) return;
    status->set(animation);
}

const FrameList* resolve_animation(const AnimationSet& set, std::string_view name, std::optional<Direction> facing,
                                   bool directional) {
    if (!directional || !facing) return set.find(name);
    std::string candidate;
    candidate.reserve(name.size() + 12);
    auto try_suffix = [&](std::string_view suffix) -> const FrameList* {
        candidate.assign(name);
        candidate += '_';
        candidate += suffix;
        return set.find(candidate);
    };
    // For "walk" facing Left the lookups are walk_left, walk_left_down, walk_left_up and then
    // plain walk. The first one found wins, so a set may leave out variants.
    const std::array<std::string_view, 2> tried_after = [&]() -> std::array<std::string_view, 2> {
        switch (*facing) {
        case Direction::RightUp: return {"right", "up"};
        case Direction::LeftUp: return {"left", "up"};
        case Direction::LeftDown: return {"left", "down"};
        case Direction::RightDown: return {"right", "down"};
        case Direction::Left: return {"left_down", "left_up"};
        case Direction::Right: return {"right_down", "right_up"};
        case Direction::Up: return {"right_up", "left_up"};
        case Direction::Down: return {"right_down", "left_down"};
        }
        return {"", ""};
    }();
    if (const FrameList* f = try_suffix(to_string(*facing))) return f;
    for (std::string_view s : tried_after)
        if (const FrameList* f = try_suffix(s)) return f;
    return set.find(name);
}

// ---- overrides -------------------------------------------------------------------------------

void AnimationOverride::on_replace(ecs::DeferredWorld& world, ecs::HookContext context) {
    AnimationOverride* o = world.get_mut<AnimationOverride>(context.entity);
    // An override ended by complete() arrives with the flag already up, so its removal adds no
    // second message. One replaced or removed early gets its message here, through the command
    // queue.
    if (!o || o->reported) return;
    o->reported = true;
    if (!world.get_resource<ecs::Messages<AnimationCompleted>>()) return;
    world.commands().write_message(AnimationCompleted{context.entity, o->data});
}

// A despawned entity's override ends with it; nobody waits on an entity that is gone.
void AnimationOverride::on_despawn(ecs::DeferredWorld& world, ecs::HookContext context) {
    if (AnimationOverride* o = world.get_mut<AnimationOverride>(context.entity)) o->reported = true;
}

namespace {

// Ends an override now: one message, then the component goes.
void complete(Entity e, AnimationOverride& o, ecs::Commands& commands, ecs::MessageWriter<AnimationCompleted>& out) {
    if (!o.reported) out.write(AnimationCompleted{e, o.data});
    // The removal is only queued. Until it is applied, the flag tells on_replace() and the systems
    // that this override has already ended.
    o.reported = true;
    commands.entity(e).remove<AnimationOverride>();
}

// Adds `dt` to the time on the current step; returns how many whole steps passed.
inline std::uint64_t advance(const FrameList& list, float& frame_time, float dt) {
    if (!list.advances()) return 0;
    frame_time += dt;
    if (!(frame_time >= list.frame_secs)) return 0;
    // Whole steps at once: a long frame or a tiny frame_secs never loops here.
    double steps = std::floor(double(frame_time) / double(list.frame_secs));
    // With frame_secs 0.2, a time of 0.15 and a dt of 0.3 make 0.45: two whole steps pass and
    // about 0.05 stays for the next call.
    frame_time = float(double(frame_time) - steps * double(list.frame_secs));
    // Narrowing to float can leave a remainder equal to frame_secs, and an infinite time leaves
    // NaN. Either restarts the frame at zero, so that frame_time stays below frame_secs.
    if (frame_time < 0.0f || !(frame_time < list.frame_secs)) frame_time = 0.0f;
    // Converting a double beyond the range of the integer is undefined, and 2^64 is about
    // 1.845e19, so larger counts become the highest value instead.
    std::uint64_t n = steps >= 1.8e19 ? ~std::uint64_t{0} : std::uint64_t(steps);
    return n;
}

// The step `steps` after `step` in a list of `n` frames that loops; a saturated count cannot wrap.
inline std::uint32_t looped_step(std::uint32_t step, std::uint64_t steps, std::size_t n) {
    // A step inside the list moving on by less than the list, the usual case, needs no division.
    if (step < n && steps < n) {
        // Both are below n, so one subtraction is enough: step 3 plus 2 in a list of 4 gives 5,
        // then 1.
        const std::uint64_t next = step + steps;
        return std::uint32_t(next >= n ? next - n : next);
    }
    // Each term is reduced first, because adding a step to a saturated count would overflow. n
    // must not be zero; the callers turn away empty lists beforehand.
    return std::uint32_t((step % n + steps % n) % n);
}

inline void show(std::optional<Mut<render::Sprite>>& sprite, const FrameList& list, std::uint32_t step) {
    if (!sprite || list.frames.empty()) return;
    const render::Sprite& now = sprite->get();
    if (!now.texture_atlas) return;
    // Steps stay inside the list; only one written from outside needs the (slow) wrap.
    const std::size_t n = list.frames.size();
    std::size_t index = list.frames[step < n ? step : step % n];
    // Compared through the read-only view first, so that a sprite already showing this index is
    // not marked changed.
    if (now.texture_atlas->index != index) (*sprite)->texture_atlas->index = index;
}

// Asked when the set is not in Assets, to tell one that may still arrive from one that will not.
// An invalid handle, an id without a load record, a failed load and one not loaded all count as
// not coming.
bool set_failed_or_absent(const asset::Handle<AnimationSet>& handle, const asset::AssetServer& server) {
    if (!handle.id().is_valid()) return true;
    auto states = server.get_load_states(asset::UntypedAssetId(handle.id()));
    // A set added in code has no record: it is simply not there.
    if (!states) return true;
    return states->own.is_failed() || states->own.is_not_loaded();
}

} // namespace

// ---- systems ---------------------------------------------------------------------------------

void bump_animation_epoch(ecs::Res<asset::Assets<AnimationSet>> sets, ecs::ResMut<AnimationEpoch> epoch) {
    // A cache starts at epoch 0 and the counter at 1, so a new cache misses on first use. A bump
    // makes all cached pointers stale at once, so it has to come before the systems that read
    // them.
    if (sets.is_changed()) ++epoch->value;
}

void play_animation_overrides(
    ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets, ecs::Res<asset::AssetServer> server,
    ecs::Commands commands, ecs::MessageWriter<AnimationCompleted> completed,
    ecs::Query<Entity, const AnimationSetHandle&, Mut<AnimationOverride>, std::optional<Mut<render::Sprite>>,
               const Facing*, ecs::Has<DirectionalAnimation>, ecs::Has<AnimationPaused>, ecs::With<AnimationStatus>>
        overrides) {
    const float dt = time->delta_secs();
    for (auto [e, handle, override_, sprite, facing, directional, paused] : overrides) {
        AnimationOverride& o = override_.bypass_change_detection();
        if (o.reported) continue;
        const AnimationSet* set = sets->get(handle.set.id());
        if (!set) {
            // A set still loading keeps the override waiting; one that will never come ends it.
            if (set_failed_or_absent(handle.set, *server)) complete(e, o, commands, completed);
            continue;
        }
        std::optional<Direction> dir = facing ? std::optional<Direction>(facing->direction) : std::nullopt;
        // Resolved anew on each pass, since AnimationCache belongs to the status's animation and
        // not to the override's.
        const FrameList* list = resolve_animation(*set, o.name, dir, directional);
        if (!list || list->frames.empty()) {
            complete(e, o, commands, completed);
            continue;
        }
        if (!paused) {
            std::uint64_t steps = advance(*list, o.frame_time, dt);
            // In a list of 4 at step 2, one step is fewer than the 2 remaining and leads to step
            // 3. One more is not fewer than the 1 remaining, so the override ends, after the last
            // frame had its full time.
            if (steps > 0) {
                // Compared as a remainder: a saturated step count must not wrap around.
                if (o.step >= list->frames.size() || steps >= list->frames.size() - o.step) {
                    complete(e, o, commands, completed);
                    continue;
                }
                o.step = std::uint32_t(o.step + steps);
                override_.set_changed();
            }
        }
        // The step can lie past the end here if, say, the set was reloaded with a shorter list.
        // The override then holds the last frame, where show() alone would wrap around.
        if (o.step >= list->frames.size()) o.step = std::uint32_t(list->frames.size() - 1);
        show(sprite, *list, o.step);
    }
}

namespace {

// The facing and directional marker in one byte: the facing plus one (none: 0), 16 with the marker.
inline std::uint8_t view_of(const Facing* facing, bool directional) {
    // Direction has eight values, so the facing part is 0 to 8 and stays clear of the 16: Left,
    // which is 2, gives 3, or 19 with the marker.
    return std::uint8_t((facing ? std::uint8_t(facing->direction) + 1 : 0) | (directional ? 16 : 0));
}

// A set id as one number, for the per-entity compare.
inline std::uint64_t id_bits(asset::AssetId<AnimationSet> id) {
    return std::uint64_t(id.index.index) | std::uint64_t(id.index.generation) << 32;
}

// Looks the entity's frame list up again for its set, name and facing.
[[gnu::noinline]] const FrameList* refresh_frames(AnimationCache& c, const asset::Assets<AnimationSet>& sets,
                                                  std::uint64_t now, const AnimationSetHandle& handle,
                                                  const AnimationStatus& status, const Facing* facing,
                                                  bool directional) {
    const AnimationSet* set = sets.get(handle.set.id());
    // Returning before a key is stored keeps a missing set from being recorded as resolved.
    if (!set)
        return nullptr;
    c.epoch = now;
    c.set = handle.set.id();
    c.view = view_of(facing, directional);
    c.name = status.name;
    const std::optional<Direction> dir = facing ? std::optional<Direction>(facing->direction) : std::nullopt;
    const FrameList* list = resolve_animation(*set, c.name, dir, directional);
    // Null is cached too, so a name the set lacks is not looked up again each frame. A list that
    // is not null has at least one frame, which the wraps by its size rely on.
    c.frames = list && !list->frames.empty() ? list : nullptr;
    c.advances = c.frames && c.frames->advances();
    return c.frames;
}

// The frame list an animated entity plays, looked up again only when its set, name or facing
// changed (or any set did); nothing when it has none to play.
[[gnu::always_inline]] inline const FrameList*
cached_frames(AnimationCache& c, const asset::Assets<AnimationSet>& sets, std::uint64_t now,
              const AnimationSetHandle& handle, Mut<AnimationStatus>& status, const Facing* facing,
              bool directional) {
    // Names only change through a marked write, so unchanged statuses skip the text compare.
    if (c.epoch != now || id_bits(c.set) != id_bits(handle.set.id()) ||
        c.view != view_of(facing, directional) || (status.is_changed() && c.name != status.get().name))
        [[unlikely]]
        return refresh_frames(c, sets, now, handle, status.get(), facing, directional);
    return c.frames;
}

// Whole steps passed: the rarer half of advance(), kept out of the loop. True on a new step.
[[gnu::noinline]] bool step_on(AnimationStatus& status, const FrameList& list) {
    // This is the arithmetic of advance() again, and the two have to change together or statuses
    // would keep different time from overrides and tiles. At step 3 of a list of 4 with frame_secs
    // 0.1, a time of 0.25 is two steps, so the status lands on step 1.
    const double steps = std::floor(double(status.frame_time) / double(list.frame_secs));
    status.frame_time = float(double(status.frame_time) - steps * double(list.frame_secs));
    if (status.frame_time < 0.0f || !(status.frame_time < list.frame_secs))
        status.frame_time = 0.0f;
    const std::uint64_t n = steps >= 1.8e19 ? ~std::uint64_t{0} : std::uint64_t(steps);
    if (n == 0)
        return false;
    status.step = looped_step(status.step, n, list.frames.size());
    return true;
}

// Moves the status on by `dt`; a new step marks it changed, time passing alone does not.
[[gnu::always_inline]] inline void play(Mut<AnimationStatus>& status, const FrameList& list, bool advances,
                                        float dt) {
    // The flag was taken from advances() when the list was resolved. Past this point frame_secs is
    // positive, which the division in step_on() needs.
    if (!advances)
        return;
    AnimationStatus& raw = status.bypass_change_detection();
    raw.frame_time += dt;
    if (raw.frame_time >= list.frame_secs) [[unlikely]]
        if (step_on(raw, list))
            status.set_changed();
}

} // namespace

// For each entity the list is resolved, then time is added, and only then the index is written, so
// a new name, facing or step shows in the same frame. Pausing skips just the time, so a change of
// name or facing still reaches the sprite.
void play_sprite_animations(ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets,
                            ecs::Res<AnimationEpoch> epoch,
                            ecs::Query<const AnimationSetHandle&, Mut<AnimationStatus>, Mut<AnimationCache>,
                                       Mut<render::Sprite>, const Facing*, ecs::Has<DirectionalAnimation>,
                                       ecs::Has<AnimationPaused>, ecs::Without<AnimationOverride>>
                                animated) {
    const float dt = time->delta_secs();
    const std::uint64_t now = epoch->value;
    const asset::Assets<AnimationSet>& all_sets = *sets;
    // One counted walk over each table's columns, nothing looked up per entity.
    animated.for_each([&](auto&& item) {
        auto&& [handle, status, cache, sprite, facing, directional, paused] = item;
        AnimationCache& c = cache.bypass_change_detection();
        const FrameList* list = cached_frames(c, all_sets, now, handle, status, facing, directional);
        if (!list)
            return;
        if (!paused)
            play(status, *list, c.advances, dt);
        const render::Sprite& shown = sprite.get();
        if (!shown.texture_atlas)
            return;
        // Steps stay inside the list; only one written from outside needs the (slow) wrap.
        const std::size_t n = list->frames.size();
        const std::uint32_t step = status.get().step;
        const std::size_t index = list->frames[step < n ? step : step % n];
        if (shown.texture_atlas->index != index)
            sprite->texture_atlas->index = index;
    });
}

// The Without<Sprite> filter keeps these entities apart from those of play_sprite_animations(), so
// no status advances twice in a frame.
void play_unshown_animations(
    ecs::Res<app::Time> time, ecs::Res<asset::Assets<AnimationSet>> sets, ecs::Res<AnimationEpoch> epoch,
    ecs::Query<const AnimationSetHandle&, Mut<AnimationStatus>, Mut<AnimationCache>, const Facing*,
               ecs::Has<DirectionalAnimation>, ecs::Has<AnimationPaused>, ecs::Without<AnimationOverride>,
               ecs::Without<render::Sprite>>
        animated) {
    const float dt = time->delta_secs();
    const std::uint64_t now = epoch->value;
    const asset::Assets<AnimationSet>& all_sets = *sets;
    animated.for_each([&](auto&& item) {
        auto&& [handle, status, cache, facing, directional, paused] = item;
        AnimationCache& c = cache.bypass_change_detection();
        // Looked up even when paused: names are compared only on a changed status, so a name set
        // during the pause could otherwise be missed on resuming.
        const FrameList* list = cached_frames(c, all_sets, now, handle, status, facing, directional);
        if (!list || paused)
            return;
        play(status, *list, c.advances, dt);
    });
}

// The filter is the complement of the set handle and status that play_animation_overrides() asks
// for, so an override falls to exactly one of the two systems.
void complete_unplayable_overrides(
    ecs::Commands commands, ecs::MessageWriter<AnimationCompleted> completed,
    ecs::Query<Entity, Mut<AnimationOverride>,
               ecs::Or<ecs::Without<AnimationSetHandle>, ecs::Without<AnimationStatus>>>
        overrides) {
    for (auto [e, o] : overrides) {
        if (o.get().reported) continue;
        complete(e, o.bypass_change_detection(), commands, completed);
    }
}

// The step is not reset when a tile's list is replaced; looped_step() and show() wrap one that
// lies past the end of a shorter list.
void play_frame_lists(ecs::Res<app::Time> time,
                      ecs::Query<const FrameList&, Mut<FrameProgress>, std::optional<Mut<render::Sprite>>,
                                 ecs::Has<AnimationPaused>>
                          tiles) {
    const float dt = time->delta_secs();
    tiles.for_each([&](auto&& item) {
        auto&& [list, progress, sprite, paused] = item;
        if (list.frames.empty()) return;
        if (!paused) {
            FrameProgress& p = progress.bypass_change_detection();
            std::uint64_t steps = advance(list, p.frame_time, dt);
            if (steps > 0) {
                p.step = looped_step(p.step, steps, list.frames.size());
                progress.set_changed();
            }
        }
        show(sprite, list, progress.get().step);
    });
}

// ---- plugins ---------------------------------------------------------------------------------

void AnimationAssetPlugin::build(app::App& app) {
    asset::init_asset<AnimationSet>(app);
    asset::register_asset_loader(app, AnimationSetLoader{});
}

void AnimationPlayerPlugin::build(app::App& app) {
    app.add_message<AnimationCompleted>();
    app.init_resource<AnimationEpoch>();
    // Chained because the epoch has to move before a cached pointer is read. In PostUpdate the
    // systems see the names, facings and overrides set during Update.
    app.add_systems(app::PostUpdate,
                    app::chain(bump_animation_epoch, play_animation_overrides, play_sprite_animations,
                               play_unshown_animations, complete_unplayable_overrides, play_frame_lists)
                        .in_set(AnimationSystems::Play));
}

app::PluginGroupBuilder AnimationPlugins::build() {
    app::PluginGroupBuilder b;
    b.add(AnimationAssetPlugin{});
    b.add(AnimationPlayerPlugin{});
    return b;
}

} // namespace engine::anim
