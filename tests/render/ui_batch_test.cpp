// UI quads grouped into draw calls by texture without changing what ends on screen.
#include <gtest/gtest.h>

#include <random>

#include "engine/render/ui_batch.hpp"

using namespace engine::render;

namespace {

// One quad as submitted. The rect is the full one before clipping, and an empty clip means that
// the quad is not clipped.
struct Pushed {
    TextureId texture;
    Rect rect;
    std::optional<Rect> clip;
};

// What the batcher gave back. Each batch covers a run of consecutive positions in order, so the
// two must be read together.
struct Result {
    std::vector<std::uint32_t> order; // submission index of each drawn quad
    std::vector<UiBatch> batches;
};

// Declared ahead because run() needs it before its definition.
Rect cut(const Rect& r, const Rect& clip);

// Each quad carries its submission index in its colour, to be found again after grouping.
Result run(const std::vector<Pushed>& in, bool group = true) {
    UiBatcher b;
    for (std::uint32_t i = 0; i < in.size(); ++i) {
        QuadInstance q{};
        q.color = i;
        // The batcher gets the visible bounds, already cut by the clip, while the clip itself is
        // passed separately because it also decides which quads may share a batch.
        b.push(q, in[i].texture, in[i].clip, in[i].clip ? cut(in[i].rect, *in[i].clip) : in[i].rect);
    }
    std::vector<QuadInstance> quads;
    Result r;
    b.finish(group, quads, r.batches);
    // The colour is only a tag here, so reading it back turns the drawn quads into a list of
    // submission indices.
    for (const auto& q : quads) r.order.push_back(q.color);
    return r;
}

bool overlap(const Rect& a, const Rect& b) {
    // A rect with no area, or one turned inside out by cut(), covers nothing. It has to be ruled
    // out first, since the plain interval test could still report an overlap for it.
    const bool empty = !(a.min.x < a.max.x && a.min.y < a.max.y && b.min.x < b.max.x && b.min.y < b.max.y);
    return !empty && a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

Rect box(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }

// When the two don't meet, the result has min beyond max instead of being empty in a tidy way.
// Cutting x 60 to 70 by a clip ending at 50 gives 60 to 50.
Rect cut(const Rect& r, const Rect& clip) {
    return {{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
            {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
}

} // namespace

TEST(UiBatcher, InventorySlotsNeedOneCallPerTexture) {
    // 40 slots: frame (atlas 1), icon (atlas 2), count glyphs (page 9) overlapping the icon's corner.
    std::vector<Pushed> in;
    for (int s = 0; s < 40; ++s) {
        // Slots are 20 wide and 22 apart, so no slot touches another. That lets the frame of slot
        // 1 move ahead of the icon of slot 0.
        const float x = float(s % 10) * 22.0f, y = float(s / 10) * 22.0f;
        in.push_back({1, box(x, y, 20, 20), {}});
        in.push_back({2, box(x + 2, y + 2, 16, 16), {}});
        in.push_back({9, box(x + 12, y + 12, 3, 6), {}});
        in.push_back({9, box(x + 15, y + 12, 3, 6), {}});
    }
    const Result grouped = run(in);
    // Icons overlap their frames and counts overlap their icons, so the three textures must stay
    // in this order, but each needs one batch for all slots.
    ASSERT_EQ(grouped.batches.size(), 3u);
    EXPECT_EQ(grouped.batches[0].texture, 1u);
    EXPECT_EQ(grouped.batches[1].texture, 2u);
    EXPECT_EQ(grouped.batches[2].texture, 9u);
    // Ungrouped, only neighbours merge: the two count glyphs of a slot share a batch, so 40 slots
    // take 3 each.
    EXPECT_EQ(run(in, false).batches.size(), 120u);
    // Within a texture the submission order is kept.
    EXPECT_TRUE(std::is_sorted(grouped.order.begin(), grouped.order.begin() + 40));
}

TEST(UiBatcher, OverlapsClipsAndOrderDecideWhatMayMove) {
    struct Case {
        const char* name;
        std::vector<Pushed> in;
        std::vector<std::uint32_t> order;
        std::size_t batches;
    };
    const Rect list_clip = box(0, 0, 50, 50);
    // The expected order lists submission indices as drawn. With {0, 2, 1} the third quad has
    // moved ahead of the second to join the first, which needs the same texture and clip and no
    // overlap with the quad it passes. In the tooltip case the second quad spans x 5 to 45 and
    // covers the third at 20 to 30, so nothing moves.
    const std::vector<Case> cases = {
        {"a later quad over an earlier one of another texture stays above it",
         {{1, box(0, 0, 10, 10), {}}, {2, box(5, 5, 10, 10), {}}, {1, box(8, 8, 10, 10), {}}},
         {0, 1, 2},
         3},
        {"apart, it joins the first batch of its texture",
         {{1, box(0, 0, 10, 10), {}}, {2, box(20, 0, 10, 10), {}}, {1, box(40, 0, 10, 10), {}}},
         {0, 2, 1},
         2},
        {"touching edges share no pixel",
         {{1, box(0, 0, 10, 10), {}}, {2, box(10, 0, 10, 10), {}}, {1, box(20, 0, 10, 10), {}}},
         {0, 2, 1},
         2},
        {"a tooltip over the grid keeps later icons from passing it",
         {{1, box(0, 0, 10, 10), {}}, {0, box(5, 0, 40, 20), {}}, {1, box(20, 0, 10, 10), {}}},
         {0, 1, 2},
         3},
        {"the same texture under another clip is another batch",
         {{1, box(0, 0, 10, 10), list_clip}, {2, box(20, 0, 10, 10), {}}, {1, box(40, 0, 10, 10), {}}},
         {0, 1, 2},
         3},
        {"what a clip cuts away overlaps nothing",
         {{1, box(0, 0, 10, 10), {}}, {2, box(60, 0, 10, 10), list_clip}, {1, box(60, 0, 10, 10), {}}},
         {0, 2, 1},
         2},
    };
    for (const Case& c : cases) {
        const Result r = run(c.in);
        EXPECT_EQ(r.order, c.order) << c.name;
        EXPECT_EQ(r.batches.size(), c.batches) << c.name;
    }
}

// Random piles of quads: every overlapping pair is drawn in submission order, and every batch is
// one texture and clip.
TEST(UiBatcher, GroupingNeverReordersOverlappingQuads) {
    // The fixed seed makes a failure repeat when the test is run again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.0f, 300.0f), size(1.0f, 40.0f);
    std::uniform_int_distribution<int> tex(0, 3), clipped(0, 5);
    for (int round = 0; round < 20; ++round) {
        std::vector<Pushed> in;
        for (int i = 0; i < 300; ++i) {
            std::optional<Rect> clip;
            // About one quad in six is clipped to the square from 100 to 200, so clips both cut
            // quads partly and remove them whole.
            if (clipped(rng) == 0) clip = box(100, 100, 100, 100);
            in.push_back({TextureId(tex(rng)), box(pos(rng), pos(rng), size(rng), size(rng)), clip});
        }
        const Result r = run(in);
        ASSERT_EQ(r.order.size(), in.size());
        // The value in.size() marks a quad that was not drawn. As the counts already match, a quad
        // drawn twice would leave another one with this mark.
        std::vector<std::size_t> place(in.size(), in.size());
        for (std::size_t k = 0; k < r.order.size(); ++k) place[r.order[k]] = k;
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_LT(place[i], in.size()) << "quad " << i << " lost";
            for (std::size_t j = i + 1; j < in.size(); ++j) {
                Rect a = in[i].rect, b = in[j].rect;
                // Overlap is judged on what remains visible, the same bounds that run() gave to
                // the batcher. Using the full rects would demand an order for quads that never
                // meet on screen.
                if (in[i].clip) a = cut(a, *in[i].clip);
                if (in[j].clip) b = cut(b, *in[j].clip);
                if (overlap(a, b)) {
                    EXPECT_LT(place[i], place[j]) << "quads " << i << " and " << j;
                }
            }
        }
        // A quad drawn in the wrong batch would get another texture or clip, so each one is traced
        // back to its submission.
        for (const UiBatch& b : r.batches)
            for (std::uint32_t k = b.first; k < b.first + b.count; ++k) {
                EXPECT_EQ(in[r.order[k]].texture, b.texture);
                EXPECT_EQ(in[r.order[k]].clip, b.clip);
            }
        // Grouping may fail to save anything, but it must not need more batches than merging
        // neighbours alone.
        EXPECT_LE(r.batches.size(), run(in, false).batches.size());
    }
}
