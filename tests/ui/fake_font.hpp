#pragma once
// A font for tests: every glyph advances half the size ('W' a whole size), ascent 0.8, descent 0.2
// and line height 1.25 of the size. Font id 0 is unknown and measures as nothing.
#include "engine/ui/text_layout.hpp"

namespace ui_test {

class FakeFont final : public engine::ui::FontSource {
public:
    engine::ui::FontLineMetrics line_metrics(const engine::ui::FontKey& k) override {
        if (k.font == 0) return {};
        return {k.size * 0.8f, k.size * 0.2f, k.size * 1.25f};
    }
    float advance(const engine::ui::FontKey& k, char32_t cp) override {
        if (k.font == 0) return 0.0f;
        return cp == U'W' ? k.size : k.size * 0.5f;
    }
};

} // namespace ui_test
