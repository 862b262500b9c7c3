// Drawing: every visible node, back to front, becomes quads of the renderer's UI draw list:
// background, border, picture, then text (run backgrounds, shadows, glyphs, lines).
#include "engine/asset/assets.hpp"
#include "engine/ecs/query.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/nine_slice.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/ui_tree.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

using ecs::Entity;
using ecs::World;
using render::Color;

namespace {

// Node rectangles are in physical pixels; `k` turns them into the logical window pixels the draw
// list is given.
Rect scaled(const Rect& r, float k) { return {r.min * k, r.max * k}; }

// No value means unclipped, which differs from an empty rectangle that hides everything.
std::optional<Rect> clip_of(const ComputedNode& c, float k) {
    if (!c.clip) return std::nullopt;
    return scaled(*c.clip, k);
}

// Written as a negated comparison so that a NaN alpha counts as transparent too.
bool transparent(const Color& c) { return !(c.a > 0.0f); }

// Finds the part of the picture to show in texels, cuts it into pieces for the node's content box,
// then turns each piece into a quad with texture coordinates from 0 to 1. `pieces` is the caller's
// scratch buffer and is cleared before use.
void draw_image(render::UiDrawList& list, const World& w, const ImageNode& img, const ComputedNode& c,
                float ui_scale, float k, std::optional<Rect> clip, std::vector<SlicePiece>& pieces) {
    if (transparent(img.color)) return;
    const auto* images = w.get_resource<asset::Assets<asset::Image>>();
    const asset::Image* image = images ? images->get(img.image.id()) : nullptr;
    // A picture that is not loaded draws nothing, and the size test keeps the divisions by width
    // and height below from dividing by zero.
    if (!image || image->width == 0 || image->height == 0) return;
    Rect source{{0, 0}, {float(image->width), float(image->height)}};
    if (img.texture_atlas) {
        const auto* layouts = w.get_resource<asset::Assets<asset::TextureAtlasLayout>>();
        const asset::TextureAtlasLayout* layout = layouts ? layouts->get(img.texture_atlas->layout.id()) : nullptr;
        if (!layout) return;
        const auto frame = layout->texture(img.texture_atlas->index);
        if (!frame) return; // a frame the layout does not have shows nothing
        source = {{float(frame->min.x), float(frame->min.y)}, {float(frame->max.x), float(frame->max.y)}};
    }
    // With an atlas the rectangle is relative to the frame: frame origin (64, 0) and rectangle (8,
    // 8) to (16, 16) show (72, 8) to (80, 16). The corners are put in order, so an inverted
    // rectangle shows the same part.
    if (img.rect) {
        const Vec2 o = source.min;
        source = {{o.x + std::min(img.rect->min.x, img.rect->max.x), o.y + std::min(img.rect->min.y, img.rect->max.y)},
                  {o.x + std::max(img.rect->min.x, img.rect->max.x), o.y + std::max(img.rect->min.y, img.rect->max.y)}};
    }
    const Rect target = c.content_rect();
    pieces.clear();
    switch (img.image_mode.kind) {
    case NodeImageMode::Sliced: nine_slice(img.image_mode.slicer, target, source, ui_scale, pieces); break;
    case NodeImageMode::Tiled:
        tile_image(target, source, ui_scale, img.image_mode.tile_x, img.image_mode.tile_y,
                   img.image_mode.stretch_value, pieces);
        break;
    default:
        if (target.width() > 0.0f && target.height() > 0.0f) pieces.push_back({target, source});
        break;
    }
    const float iw = float(image->width), ih = float(image->height);
    for (SlicePiece p : pieces) {
        Rect uv{{p.source.min.x / iw, p.source.min.y / ih}, {p.source.max.x / iw, p.source.max.y / ih}};
        // A flipped picture mirrors both where each piece goes and what it shows.
        if (img.flip_x) {
            // Mirrors the piece about the middle of the content box. In a box from 10 to 110, a
            // piece from 10 to 30 goes to 90 to 110.
            const float l = target.min.x + target.max.x - p.target.max.x;
            p.target = {{l, p.target.min.y}, {l + p.target.width(), p.target.max.y}};
            std::swap(uv.min.x, uv.max.x);
        }
        if (img.flip_y) {
            const float t = target.min.y + target.max.y - p.target.max.y;
            p.target = {{p.target.min.x, t}, {p.target.max.x, t + p.target.height()}};
            std::swap(uv.min.y, uv.max.y);
        }
        list.image(scaled(p.target, k), img.image.id(), uv, img.color, clip);
    }
}

// The look of one run, gathered once per text instead of once per glyph. The pointers refer to
// components in the world and are meant for the duration of one draw_text call.
struct RunStyle {
    Color color = Color::WHITE;
    asset::AssetId<asset::Font> font;
    float size = 0.0f; // physical pixels
    FontSmoothing smoothing = FontSmoothing::AntiAliased;
    bool bold = false;
    const TextShadow* shadow = nullptr;
    const TextBackgroundColor* background = nullptr;
    std::optional<Color> underline, strikethrough;
};

// `runs` parallels `info.spans`, so the section of a glyph or rectangle indexes it directly. The
// passes run over the whole text one after another, which keeps every background below all glyphs
// and the lines on top.
void draw_text(render::UiDrawList& list, const World& w, const TextLayoutInfo& info, const ComputedNode& c,
               float scale, float k, std::optional<Rect> clip, std::vector<RunStyle>& runs) {
    // Resets what the previous text left in the buffer. A run without a TextFont keeps size 0, and
    // its glyphs are skipped below.
    runs.assign(info.spans.size(), RunStyle{});
    for (std::size_t i = 0; i < info.spans.size(); ++i) {
        const Entity e = info.spans[i];
        RunStyle& r = runs[i];
        if (const TextColor* tc = w.get<TextColor>(e)) r.color = tc->color;
        if (const TextFont* f = w.get<TextFont>(e)) {
            r.font = f->font.id();
            // The same clamp as in the layout pass, so a capped font size is drawn as it was
            // measured.
            r.size = clamp_font_size(f->font_size) * scale;
            r.smoothing = f->font_smoothing;
        }
        if (const FontWeight* fw = w.get<FontWeight>(e)) r.bold = fw->value >= 600;
        r.shadow = w.get<TextShadow>(e);
        r.background = w.get<TextBackgroundColor>(e);
        // The fallback needs r.color, so the text colour has to be read before the decorations.
        if (w.has<Underline>(e)) {
            const UnderlineColor* uc = w.get<UnderlineColor>(e);
            r.underline = uc ? uc->color : r.color;
        }
        if (w.has<Strikethrough>(e)) {
            const StrikethroughColor* sc = w.get<StrikethroughColor>(e);
            r.strikethrough = sc ? sc->color : r.color;
        }
    }
    const Vec2 origin = c.content_rect().min;
    // Rounds to whole physical pixels; this has to happen before the scaling by `k`, after which a
    // whole number no longer means a whole pixel.
    auto snap = [](Vec2 p) { return Vec2{std::round(p.x), std::round(p.y)}; };

    for (const TextLayoutInfo::SpanRect& sr : info.rects) {
        const RunStyle& r = runs[sr.section];
        if (r.background && !transparent(r.background->color))
            list.rect(scaled(Rect{origin + sr.rect.min, origin + sr.rect.max}, k), r.background->color, clip);
    }
    // Called once for shadows and once for glyphs, so the shadow of one run cannot cover the
    // letters of its neighbour.
    auto glyphs = [&](bool shadow) {
        for (const TextLayoutInfo::Glyph& g : info.glyphs) {
            const RunStyle& r = runs[g.section];
            if (g.codepoint == U' ' || g.codepoint == U'\t') continue;
            Vec2 pen = origin + g.pen;
            Color color = r.color;
            if (shadow) {
                if (!r.shadow || transparent(r.shadow->color)) continue;
                // The offset is in UI pixels while the pen is physical: an offset of 1 at scale 2
                // moves the shadow by 2.
                pen += r.shadow->offset * scale;
                color = r.shadow->color;
            }
            if (transparent(color) || !(r.size > 0.0f)) continue;
            pen = snap(pen);
            list.glyph(pen * k, r.font, r.size * k, r.smoothing, g.glyph, color, clip);
            // Bold is a second copy of the glyph shifted right after snapping, so the distance
            // between the two copies does not depend on where the pen landed.
            if (r.bold) list.glyph((pen + Vec2{embolden_width(r.size), 0.0f}) * k, r.font, r.size * k, r.smoothing,
                                   g.glyph, color, clip);
        }
    };
    glyphs(true);
    glyphs(false);
    for (const TextLayoutInfo::SpanRect& sr : info.rects) {
        const RunStyle& r = runs[sr.section];
        if ((!r.underline && !r.strikethrough) || sr.line >= info.lines.size()) continue;
        // Taken from the line and not from the run's rectangle, so runs of different sizes measure
        // from one baseline. At size 28 the lines are 2 thick, the underline starts 2 below the
        // baseline and the strikethrough 8 above it; the minimum of 1 keeps small text from losing
        // its lines.
        const float baseline = std::round(origin.y + info.lines[sr.line].baseline);
        const float thickness = std::max(1.0f, std::round(r.size / 14.0f));
        const float x0 = origin.x + sr.rect.min.x, x1 = origin.x + sr.rect.max.x;
        if (r.underline) {
            const float y = baseline + std::max(1.0f, std::round(r.size * 0.08f));
            list.rect(scaled(Rect{{x0, y}, {x1, y + thickness}}, k), *r.underline, clip);
        }
        if (r.strikethrough) {
            const float y = baseline - std::round(r.size * 0.3f);
            list.rect(scaled(Rect{{x0, y}, {x1, y + thickness}}, k), *r.strikethrough, clip);
        }
    }
}

} // namespace

// Reads what the layout pass stored in UiTree, ComputedNode and TextLayoutInfo, so it shows the
// state of the last layout. The stack is already in back-to-front order and nothing is sorted
// here.
void ui_draw_system(World& w) {
    auto* list = w.get_resource<render::UiDrawList>();
    const UiTree* ui = w.get_resource<UiTree>();
    if (!list || !ui) return;
    const float scale = ui->context().scale;           // physical pixels per UI pixel
    // With a window factor of 2 and a UI scale of 1.5, `scale` is 3 and `k` is 0.5: 10 UI pixels
    // are 30 physical and 15 logical ones.
    const float k = 1.0f / ui->window_scale_factor();   // physical to logical window pixels
    // Both buffers are shared by all nodes of the frame to save allocations.
    std::vector<SlicePiece> pieces;
    std::vector<RunStyle> runs;
    for (Entity e : ui->stack()) {
        const ComputedNode* c = w.get<ComputedNode>(e);
        if (!c || !c->visible) continue;
        const std::optional<Rect> clip = clip_of(*c, k);
        if (const BackgroundColor* bg = w.get<BackgroundColor>(e); bg && !transparent(bg->color))
            list->rect(scaled(c->rect(), k), bg->color, clip);
        if (const BorderColor* bc = w.get<BorderColor>(e); bc && !transparent(bc->color)) {
            const Rect r = c->rect();
            const Edges& b = c->border;
            // Top and bottom take the full width, left and right just the height between them. The
            // corners are thus covered once, which matters for a translucent colour.
            const Rect sides[] = {
                {{r.min.x, r.min.y}, {r.max.x, r.min.y + b.top}},
                {{r.min.x, r.max.y - b.bottom}, {r.max.x, r.max.y}},
                {{r.min.x, r.min.y + b.top}, {r.min.x + b.left, r.max.y - b.bottom}},
                {{r.max.x - b.right, r.min.y + b.top}, {r.max.x, r.max.y - b.bottom}},
            };
            for (const Rect& s : sides)
                if (s.width() > 0.0f && s.height() > 0.0f) list->rect(scaled(s, k), bc->color, clip);
        }
        if (const ImageNode* img = w.get<ImageNode>(e)) draw_image(*list, w, *img, *c, scale, k, clip, pieces);
        // Requires Text as well, so layout results left on an entity whose Text was removed are
        // not drawn.
        if (const TextLayoutInfo* info = w.get<TextLayoutInfo>(e); info && w.has<Text>(e))
            draw_text(*list, w, *info, *c, scale, k, clip, runs);
    }
}

} // namespace engine::ui
