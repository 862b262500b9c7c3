#include "engine/render/extract.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/asset/assets.hpp"
#include "engine/asset/events.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/render/ui_draw.hpp"

namespace engine::render {

using namespace engine::ecs;
using engine::asset::Assets;
using engine::asset::AssetEvent;
using engine::asset::AssetEventKind;

// ---------------------------------------------------------------- textures

TextureId TextureRegistry::resolve(engine::asset::AssetIndex key, const Image& image, RenderFrame& frame) {
    Entry& e = entries_[key];
    if (e.id == 0) e.id = next_++;
    if (!e.uploaded || e.data != image.data.data() || e.size != image.size()) {
        // A short buffer would make the upload read past it: such an image is not drawn.
        if (image.data.size() < std::size_t(image.width) * image.height * 4) return 0;
        frame.uploads.push_back({e.id, image.width, image.height, image.data.data(), image.srgb, false});
        e.data = image.data.data();
        e.size = image.size();
        e.uploaded = true;
    }
    return e.id;
}

void TextureRegistry::invalidate(engine::asset::AssetIndex key) {
    if (auto it = entries_.find(key); it != entries_.end()) it->second.uploaded = false;
}

void TextureRegistry::release(engine::asset::AssetIndex key, RenderFrame& frame) {
    if (auto it = entries_.find(key); it != entries_.end()) {
        frame.released.push_back(it->second.id);
        entries_.erase(it);
    }
}

// ---------------------------------------------------------------- helpers

namespace {

Affine2 affine_of(const GlobalTransform& g) {
    return Affine2{{g.a, g.b}, {g.c, g.d}, {g.translation.x, g.translation.y}, g.translation.z};
}

// clip_from_view * inverse(camera): the camera's transform is a 2D affine map.
std::array<float, 16> clip_from_world(const OrthographicProjection& proj, const Affine2& cam) {
    const auto p = proj.clip_from_view();
    const float det = cam.determinant();
    Affine2 inv{};
    if (std::fabs(det) > 1e-12f && std::isfinite(det)) {
        inv.x_axis = Vec2{cam.y_axis.y, -cam.x_axis.y} / det;
        inv.y_axis = Vec2{-cam.y_axis.x, cam.x_axis.x} / det;
        inv.translation = -(inv.x_axis * cam.translation.x + inv.y_axis * cam.translation.y);
    }
    // view = inv * world (z passes through relative to the camera)
    const float v[16] = {inv.x_axis.x, inv.x_axis.y, 0, 0, inv.y_axis.x, inv.y_axis.y, 0, 0,
                         0, 0, 1, 0, inv.translation.x, inv.translation.y, -cam.z, 1};
    std::array<float, 16> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += p[std::size_t(k * 4 + r)] * v[c * 4 + k];
            out[std::size_t(c * 4 + r)] = s;
        }
    return out;
}

struct ViewBounds {
    Rect world; // axis-aligned bounds of what the camera sees
    float camera_z = 0.0f;
    const OrthographicProjection* proj = nullptr;

    bool overlaps(const Rect& b) const {
        return b.max.x >= world.min.x && b.min.x <= world.max.x && b.max.y >= world.min.y && b.min.y <= world.max.y;
    }
    bool holds(const Rect& b) const {
        return b.min.x >= world.min.x && b.max.x <= world.max.x && b.min.y >= world.min.y && b.max.y <= world.max.y;
    }
    // A quad with these bounds at depth z.
    bool visible(const Rect& b, float z) const { return proj->depth_visible(z - camera_z) && overlaps(b); }
};

ViewBounds bounds_of(const OrthographicProjection& proj, const Affine2& cam) {
    const Rect& a = proj.area;
    const Vec2 corners[4] = {cam.transform_point(a.min), cam.transform_point({a.max.x, a.min.y}),
                             cam.transform_point(a.max), cam.transform_point({a.min.x, a.max.y})};
    Rect r{corners[0], corners[0]};
    for (const Vec2& c : corners) {
        r.min.x = std::min(r.min.x, c.x);
        r.min.y = std::min(r.min.y, c.y);
        r.max.x = std::max(r.max.x, c.x);
        r.max.y = std::max(r.max.y, c.y);
    }
    return {r, cam.z, &proj};
}

// Colour conversion needs pow(); most sprites share a handful of tints (a text and its shadow
// alternate), so remember the last two.
struct ColorPacker {
    Color last[2] = {Color::WHITE, Color::WHITE};
    std::uint32_t packed[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::uint32_t operator()(const Color& c) {
        if (c == last[0]) return packed[0];
        if (!(c == last[1])) {
            last[1] = c;
            packed[1] = pack_unorm8(c.to_linear());
        }
        std::swap(last[0], last[1]);
        std::swap(packed[0], packed[1]);
        return packed[0];
    }
};

bool visible_entity(const InheritedVisibility* iv) { return !iv || iv->visible; }

} // namespace

// ---------------------------------------------------------------- extraction

void extract_frame(World& world, RenderFrame& frame, RenderCache& cache, ExtractTarget target) {
    // Take back the sorted sprites handed out with the last frame: a view that did not change
    // draws them again as they are.
    for (std::size_t i = 0; i < frame.views.size() && i < cache.views.size(); ++i) {
        ViewCache& vc = cache.views[i];
        if (vc.revision != 0 && frame.views[i].sprites.revision() == vc.revision) {
            vc.sprites = std::move(frame.views[i].sprites);
            vc.held = true;
        }
    }
    frame.clear_for_reuse();
    ++cache.frame_number;
    cache.glyphs.next_frame();
    frame.target_physical = target.physical;
    frame.scale_factor = target.scale_factor > 0.0f ? target.scale_factor : 1.0f;
    // Extraction takes a tick of its own, as a system would, so that every change made after it
    // is newer than what it has seen.
    const Tick now = world.increment_change_tick();

    const Assets<Image>* images = world.get_resource<Assets<Image>>();
    const Assets<TextureAtlasLayout>* layouts = world.get_resource<Assets<TextureAtlasLayout>>();
    const Assets<Font>* fonts = world.get_resource<Assets<Font>>();
    world.init_resource<text::FontFaces>();
    text::FontFaces& faces = world.resource<text::FontFaces>();

    // Images that changed or went away since the last frame. Any image or layout that arrives,
    // changes or goes may change sprites that did not: their quads are all built again.
    bool rebuild_sprites = !cache.sprites_synced;
    if (const auto* events = world.get_resource<Messages<AssetEvent<Image>>>()) {
        events->read_from(cache.image_event_cursor, [&](const AssetEvent<Image>& ev) {
            if (ev.kind == AssetEventKind::Modified) cache.textures.invalidate(ev.id.index);
            if (ev.kind == AssetEventKind::Removed) cache.textures.release(ev.id.index, frame);
            rebuild_sprites = true;
        });
    }
    if (const auto* events = world.get_resource<Messages<AssetEvent<TextureAtlasLayout>>>())
        events->read_from(cache.layout_event_cursor, [&](const AssetEvent<TextureAtlasLayout>&) { rebuild_sprites = true; });

    // Cameras, in ascending order.
    struct Cam {
        int order;
        const Camera* camera;
        const OrthographicProjection* proj;
        Affine2 transform;
        const Lighting2dSettings* lighting;
    };
    std::vector<Cam> cams;
    for (auto [camera, projection, gt, lighting] :
         Query<const Camera&, const Projection&, const GlobalTransform&, const Lighting2dSettings*>(world, 0, now)) {
        const OrthographicProjection* ortho = projection.orthographic();
        if (!camera.is_active || !ortho) continue;
        cams.push_back({camera.order, &camera, ortho, affine_of(gt), lighting});
    }
    std::stable_sort(cams.begin(), cams.end(), [](const Cam& a, const Cam& b) { return a.order < b.order; });
    std::vector<ViewBounds> bounds;
    for (const Cam& c : cams) {
        frame.views.emplace_back();
        bounds.push_back(bounds_of(*c.proj, c.transform));
    }

    // Sprites: only those that changed since the last frame are built again. Neighbouring sprites
    // mostly share an image and layout, so the last lookups are kept.
    ColorPacker pack;
    struct {
        engine::asset::AssetId<Image> id;
        const Image* image = nullptr;
        TextureId tex = 0;
    } last_image;
    struct {
        engine::asset::AssetId<TextureAtlasLayout> id;
        const TextureAtlasLayout* layout = nullptr;
    } last_layout;
    enum class Built { Drawn, Nothing, Waiting };
    auto build = [&](const Sprite& sprite, const GlobalTransform& gt, TextureId& tex, QuadInstance& quad) {
        const auto image_id = sprite.image.id();
        if (!(image_id == last_image.id) || (!last_image.image && image_id.is_valid())) {
            last_image.id = image_id;
            last_image.image = (images && image_id.is_valid()) ? images->get(image_id) : nullptr;
            last_image.tex = last_image.image ? cache.textures.resolve(image_id.index, *last_image.image, frame) : 0;
        }
        const Image* img = last_image.image;
        std::optional<SpriteGeometry> geo;
        tex = 0;
        if (img) {
            std::optional<PixelRect> cell;
            if (sprite.texture_atlas) {
                const auto layout_id = sprite.texture_atlas->layout.id();
                if (!(layout_id == last_layout.id) || !last_layout.layout) {
                    last_layout.id = layout_id;
                    last_layout.layout = layouts ? layouts->get(layout_id) : nullptr;
                }
                if (!last_layout.layout) return Built::Waiting; // layout not loaded yet
                cell = last_layout.layout->texture(sprite.texture_atlas->index);
                if (!cell) return Built::Nothing; // index past the layout: nothing to show
            }
            tex = last_image.tex;
            if (tex == 0) return Built::Nothing;
            geo = sprite_geometry(img->size().as_vec2(), cell, sprite.rect, sprite.custom_size, sprite.anchor,
                                  sprite.flip_x, sprite.flip_y);
        } else if (!image_id.is_valid() && sprite.custom_size) {
            // A plain coloured rectangle.
            geo = sprite_geometry({1, 1}, std::nullopt, std::nullopt, sprite.custom_size, sprite.anchor, false, false);
        } else if (image_id.is_valid()) {
            return Built::Waiting; // image not loaded yet
        }
        if (!geo) return Built::Nothing;
        quad = make_quad(*geo, affine_of(gt), pack(sprite.color), tex != 0);
        return Built::Drawn;
    };
    SpriteChunks& chunks = cache.sprites;
    auto sync = [&](Entity e, const Sprite& sprite, const GlobalTransform& gt, const InheritedVisibility* iv) {
        TextureId tex = 0;
        QuadInstance quad{};
        const Built b = visible_entity(iv) ? build(sprite, gt, tex, quad) : Built::Nothing;
        if (b == Built::Drawn) chunks.set(e, quad, gt.translation.z, tex);
        else chunks.remove(e);
        if (b == Built::Waiting) cache.waiting_sprites.insert(e);
        else if (!cache.waiting_sprites.empty()) cache.waiting_sprites.erase(e);
    };
    auto recheck = [&](Entity e) {
        const Sprite* sprite = world.get<Sprite>(e);
        const GlobalTransform* gt = world.get<GlobalTransform>(e);
        if (!sprite || !gt || world.has<Disabled>(e)) {
            chunks.remove(e);
            cache.waiting_sprites.erase(e);
            return;
        }
        sync(e, *sprite, *gt, world.get<InheritedVisibility>(e));
    };
    auto& removed_sprites = world.removed_components(type_index<Sprite>());
    auto& removed_transforms = world.removed_components(type_index<GlobalTransform>());
    auto& removed_visibility = world.removed_components(type_index<InheritedVisibility>());
    auto& removed_disabled = world.removed_components(type_index<Disabled>());
    // Removals are kept for two frames only: after frames without extraction (a minimised
    // window draws nothing) some may be gone unseen, and then everything is built again.
    auto missed = [](const Messages<Entity>& list, std::size_t cursor) { return list.next_id() - list.size() > cursor; };
    if (missed(removed_sprites, cache.removed_sprite_cursor) ||
        missed(removed_transforms, cache.removed_transform_cursor) ||
        missed(removed_visibility, cache.removed_visibility_cursor) ||
        missed(removed_disabled, cache.removed_disabled_cursor))
        rebuild_sprites = true;
    if (rebuild_sprites) {
        chunks.clear();
        cache.waiting_sprites.clear();
        for (auto& [list, cursor] : {std::pair{&removed_sprites, &cache.removed_sprite_cursor},
                                     std::pair{&removed_transforms, &cache.removed_transform_cursor},
                                     std::pair{&removed_visibility, &cache.removed_visibility_cursor},
                                     std::pair{&removed_disabled, &cache.removed_disabled_cursor}})
            list->read_from(*cursor, [](Entity) {});
        for (auto [e, sprite, gt, iv] :
             Query<Entity, const Sprite&, const GlobalTransform&, const InheritedVisibility*>(world, 0, now))
            sync(e, sprite, gt, iv);
        cache.sprites_synced = true;
    } else {
        removed_sprites.read_from(cache.removed_sprite_cursor, recheck);
        removed_transforms.read_from(cache.removed_transform_cursor, recheck);
        removed_visibility.read_from(cache.removed_visibility_cursor, recheck);
        removed_disabled.read_from(cache.removed_disabled_cursor, recheck);
        for (Entity e : Query<Entity, Added<Disabled>>(world, cache.sprite_tick, now)) recheck(e);
        // One plain walk of change ticks per component is far cheaper than one walk asking about
        // three; an entity that changed in several ways is simply looked at again.
        for (Entity e : Query<Entity, Changed<GlobalTransform>>(world, cache.sprite_tick, now)) recheck(e);
        for (Entity e : Query<Entity, Changed<Sprite>>(world, cache.sprite_tick, now)) recheck(e);
        for (Entity e : Query<Entity, Changed<InheritedVisibility>>(world, cache.sprite_tick, now)) recheck(e);
        if (!cache.waiting_sprites.empty()) {
            const std::vector<Entity> waiting(cache.waiting_sprites.begin(), cache.waiting_sprites.end());
            for (Entity e : waiting) recheck(e);
        }
    }
    cache.sprite_tick = now;

    // World texts: shadow then glyphs, all at the text's depth. They are laid out again only when
    // they change, but placed every frame (their glyphs may move in the atlas).
    cache.text_quads.clear();
    if (fonts) {
        for (auto [e, t, font, color, anchor, settings, shadow, gt, iv] :
             Query<Entity, const Text2d&, const TextFont&, const TextColor&, const TextAnchor&, const TextLayoutSettings&,
                   const Text2dShadow*, const GlobalTransform&, const InheritedVisibility*>(world, 0, now)) {
            if (!visible_entity(iv) || t.text.empty()) continue;
            auto face = faces.get(font.font.id(), *fonts);
            if (!face) continue;
            const std::uint64_t font_key = text::FontFaces::key(font.font.id());
            CachedTextLayout& cached = cache.texts[e];
            if (cached.frame_seen == 0 || cached.text != t.text || cached.font != font_key ||
                cached.size != font.font_size || cached.smoothing != font.font_smoothing ||
                cached.justify != settings.justify || cached.max_width != settings.max_width) {
                cached.text = t.text;
                cached.font = font_key;
                cached.size = font.font_size;
                cached.smoothing = font.font_smoothing;
                cached.justify = settings.justify;
                cached.max_width = settings.max_width;
                cached.layout = text::layout_text(
                    *face, t.text, {font.font_size, font.font_smoothing, settings.max_width, settings.justify});
            }
            cached.frame_seen = cache.frame_number;
            const text::TextLayout& layout = cached.layout;
            // Box top-left relative to the transform, so the anchor point lands on it.
            const Vec2 box = layout.size;
            const Vec2 top_left{-box.x * (0.5f + anchor.anchor.offset.x), box.y * (0.5f - anchor.anchor.offset.y)};
            const Affine2 world_map = affine_of(gt);
            auto emit = [&](Vec2 offset, std::uint32_t rgba) {
                for (const text::PositionedGlyph& g : layout.glyphs) {
                    const text::AtlasGlyph* ag = cache.glyphs.get(*face, font_key, g.glyph, font.font_size, font.font_smoothing);
                    if (!ag || ag->empty()) continue;
                    // Glyph bitmap in text-local space (y up): pen is y-down from the box top.
                    const float x0 = top_left.x + g.pen.x + float(ag->left) + offset.x;
                    const float y1 = top_left.y - g.pen.y + float(ag->top) - offset.y;
                    const float w = float(ag->rect.width()), h = float(ag->rect.height());
                    const float ps = float(text::GlyphAtlas::PAGE_SIZE);
                    SpriteGeometry geo{Rect{{x0, y1 - h}, {x0 + w, y1}},
                                       Rect{ag->rect.min.as_vec2() / ps, ag->rect.max.as_vec2() / ps}};
                    const QuadInstance quad = make_quad(geo, world_map, rgba);
                    cache.text_quads.push_back(
                        {quad, gt.translation.z, TextureRegistry::glyph_page(ag->page), quad_bounds(quad), e});
                }
            };
            if (shadow) emit(shadow->offset, pack(shadow->color));
            emit({0, 0}, pack(color.color));
        }
    }
    const bool texts_changed =
        cache.text_quads.size() != cache.last_text_quads.size() ||
        !std::equal(cache.text_quads.begin(), cache.text_quads.end(), cache.last_text_quads.begin(),
                    [](const SpriteChunks::Entry& a, const SpriteChunks::Entry& b) {
                        return a.z == b.z && a.texture == b.texture && std::memcmp(&a.quad, &b.quad, sizeof a.quad) == 0;
                    });
    if (texts_changed) chunks.set_texts(cache.text_quads);
    std::swap(cache.text_quads, cache.last_text_quads);
    chunks.sort_changed();

    // Each camera's sprites: the sorted runs of the chunks in its view and of the texts, merged by
    // depth, texture and arrival into draws over the kept blocks; done again only when something
    // in the frame or the view itself changed.
    const QuadBlocks& blocks = chunks.blocks();
    cache.views.resize(std::max(cache.views.size(), cams.size()));
    for (std::size_t ci = 0; ci < cams.size(); ++ci) {
        ViewCache& vc = cache.views[ci];
        const ViewBounds& vb = bounds[ci];
        SpriteBatcher& out = frame.views[ci].sprites;
        const bool same = vc.held && vc.generation == chunks.generation() && vc.layout == blocks.layout() &&
                          vc.area == vb.world && vc.camera_z == vb.camera_z && vc.near == vb.proj->near &&
                          vc.far == vb.proj->far;
        if (vc.held) out = std::move(vc.sprites);
        vc.held = false;
        if (!same) {
            auto& runs = cache.view_runs;
            runs.clear();
            // A chunk partly in view is drawn whole: what lies outside the view falls outside the
            // picture. Depth is cut run by run, since a run has one depth.
            auto take = [&](const SpriteChunks::Chunk& chunk, std::uint32_t order) {
                if (chunk.live == 0 || !vb.overlaps(chunk.bounds)) return;
                const std::uint32_t base = blocks.offset(chunk.block);
                for (const SpriteChunks::Run& r : chunk.runs)
                    if (vb.proj->depth_visible(r.z - vb.camera_z))
                        runs.push_back({r.key, order, base + r.first, r.count});
            };
            const auto& all = chunks.chunks();
            for (std::size_t i = 0; i < all.size(); ++i) take(all[i], std::uint32_t(i));
            take(chunks.texts(), 0xFFFFFFFFu); // texts were always submitted after the sprites
            std::sort(runs.begin(), runs.end(), [](const ViewRun& a, const ViewRun& b) {
                return a.key != b.key ? a.key < b.key : a.order < b.order;
            });
            auto& draws = cache.view_draws;
            draws.clear();
            std::size_t quads = 0;
            for (const ViewRun& r : runs) {
                const TextureId tex = TextureId(r.key & 0xFFFFFFFFu);
                quads += r.count;
                // Runs of one texture that lie one after another in the blocks are one draw.
                if (!draws.empty() && draws.back().texture == tex && draws.back().first + draws.back().count == r.first)
                    draws.back().count += r.count;
                else
                    draws.push_back(DrawBatch{tex, r.first, r.count});
            }
            out.assign(blocks, draws, quads);
            vc.generation = chunks.generation();
            vc.layout = blocks.layout();
            vc.area = vb.world;
            vc.camera_z = vb.camera_z;
            vc.near = vb.proj->near;
            vc.far = vb.proj->far;
        }
        vc.revision = out.revision();
    }

    // Forget layouts of texts that are gone.
    if (cache.frame_number % 64 == 0)
        std::erase_if(cache.texts, [&](const auto& kv) { return cache.frame_number - kv.second.frame_seen > 64; });

    const ClearColor* global_clear = world.get_resource<ClearColor>();
    struct LightRef {
        const PointLight2d* light;
        Vec2 position;
        float z;
    };
    std::vector<LightRef> lights;
    for (auto [light, gt, iv] : Query<const PointLight2d&, const GlobalTransform&, const InheritedVisibility*>(world, 0, now)) {
        if (!visible_entity(iv)) continue;
        lights.push_back({&light, affine_of(gt).transform_point(light.offset), gt.translation.z});
    }

    for (std::size_t ci = 0; ci < cams.size(); ++ci) {
        const Cam& c = cams[ci];
        CameraView& view = frame.views[ci];
        view.clip_from_world = clip_from_world(*c.proj, c.transform);
        switch (c.camera->clear_color.kind) {
        case ClearColorConfig::Kind::Default:
            view.clear = (global_clear ? global_clear->color : ClearColor{}.color).to_linear();
            break;
        case ClearColorConfig::Kind::Custom: view.clear = c.camera->clear_color.color.to_linear(); break;
        case ClearColorConfig::Kind::None: view.clear.reset(); break;
        }
        if (c.lighting) {
            view.lighting = true;
            const LinearRgba amb = c.lighting->ambient_color.to_linear();
            const float b = std::isfinite(c.lighting->ambient_brightness) ? std::max(0.0f, c.lighting->ambient_brightness) : 0.0f;
            view.ambient = {amb.r * b, amb.g * b, amb.b * b, 1.0f};
            for (const LightRef& l : lights) {
                const PointLight2d& p = *l.light;
                if (!std::isfinite(p.radius) || !std::isfinite(p.intensity)) continue;
                const LinearRgba col = p.color.to_linear();
                const float k = std::max(0.0f, p.intensity);
                view.lights.push_back({l.position, std::max(0.0f, p.radius), std::max(0.0f, p.core.radius),
                                       {col.r * k, col.g * k, col.b * k, 1.0f}, k > 0.0f ? p.core.boost * k : 0.0f,
                                       p.falloff, p.core.falloff});
            }
        }
        view.gizmos = true;
    }

    // Debug lines, if any camera will show them.
    if (const Gizmos* g = world.get_resource<Gizmos>()) {
        const GizmoConfigStore* cfg = world.get_resource<GizmoConfigStore>();
        frame.gizmos_enabled = !cfg || cfg->default_config().enabled;
        frame.gizmo_line_width = cfg ? cfg->default_config().line_width : 1.0f;
        if (frame.gizmos_enabled) frame.gizmo_lines.assign(g->lines().begin(), g->lines().end());
    }

    // UI quads, grouped by texture and clip where that cannot change the picture.
    if (const UiDrawList* ui = world.get_resource<UiDrawList>()) {
        const UiBatchSettings* batching = world.get_resource<UiBatchSettings>();
        // The scissor rectangle is cut to whole physical pixels: allow for that around a clip.
        const float slack = 1.0f / std::min(frame.scale_factor, 1.0f);
        for (const UiQuad& q : ui->quads()) {
            TextureId tex = 0;
            SpriteGeometry geo;
            if (q.kind == UiQuad::Kind::Glyph) {
                if (!fonts) continue;
                auto face = faces.get(q.font, *fonts);
                if (!face) continue;
                const auto* ag = cache.glyphs.get(*face, text::FontFaces::key(q.font), q.glyph, q.font_size, q.smoothing);
                if (!ag || ag->empty()) continue;
                const float ps = float(text::GlyphAtlas::PAGE_SIZE);
                const float x0 = q.pen.x + float(ag->left), y0 = q.pen.y - float(ag->top);
                // UI space is y down: the quad's "bottom" edge in local terms is the top of the glyph.
                geo = {Rect{{x0, y0}, {x0 + float(ag->rect.width()), y0 + float(ag->rect.height())}},
                       Rect{{ag->rect.min.x / ps, ag->rect.max.y / ps}, {ag->rect.max.x / ps, ag->rect.min.y / ps}}};
                tex = TextureRegistry::glyph_page(ag->page);
            } else if (q.kind == UiQuad::Kind::Image) {
                const Image* img = images ? images->get(q.image) : nullptr;
                if (!img) continue;
                tex = cache.textures.resolve(q.image.index, *img, frame);
                if (tex == 0) continue;
                geo = {q.rect, Rect{{q.uv.min.x, q.uv.max.y}, {q.uv.max.x, q.uv.min.y}}};
            } else {
                geo = {q.rect, Rect{{0, 0}, {1, 1}}};
            }
            Rect bounds{{std::min(geo.local.min.x, geo.local.max.x), std::min(geo.local.min.y, geo.local.max.y)},
                        {std::max(geo.local.min.x, geo.local.max.x), std::max(geo.local.min.y, geo.local.max.y)}};
            if (q.clip) {
                bounds.min.x = std::max(bounds.min.x, q.clip->min.x - slack);
                bounds.min.y = std::max(bounds.min.y, q.clip->min.y - slack);
                bounds.max.x = std::min(bounds.max.x, q.clip->max.x + slack);
                bounds.max.y = std::min(bounds.max.y, q.clip->max.y + slack);
            }
            cache.ui_batcher.push(make_quad(geo, Affine2{}, pack(q.color), tex != 0), tex, q.clip, bounds);
        }
        cache.ui_batcher.finish(!batching || batching->group_by_texture, frame.ui_quads, frame.ui_batches);
    }

    // Glyph pages that gained glyphs this frame.
    auto& pages = cache.glyphs.pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].dirty) continue;
        frame.uploads.push_back({TextureRegistry::glyph_page(std::uint32_t(i)), text::GlyphAtlas::PAGE_SIZE,
                                 text::GlyphAtlas::PAGE_SIZE, pages[i].pixels.data(), false, true});
        pages[i].dirty = false;
    }
}

} // namespace engine::render
