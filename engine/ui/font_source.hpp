#pragma once
// The font source backed by FreeType faces (shared with the renderer): the fonts by id, with their
// glyph advances and line metrics cached per size, so text is measured headless from the font files.

#include "engine/ui/text_layout.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace engine::render::text {
class FontFace;
}

namespace engine::ui {

class UiFontSource final : public FontSource {
public:
    UiFontSource();
    ~UiFontSource() override;
    UiFontSource(UiFontSource&&) noexcept;
    UiFontSource& operator=(UiFontSource&&) noexcept;

    // A null face records a font that cannot be used: it measures as nothing.
    void insert(std::uint64_t id, std::shared_ptr<const render::text::FontFace> face);
    void remove(std::uint64_t id);
    const render::text::FontFace* get(std::uint64_t id) const;
    bool contains(std::uint64_t id) const;

    FontLineMetrics line_metrics(const FontKey& key) override;
    float advance(const FontKey& key, char32_t codepoint) override;
    float kerning(const FontKey& key, char32_t left, char32_t right) override;
    std::uint32_t glyph_index(const FontKey& key, char32_t codepoint) override;
    void shape_run(const FontKey& key, std::string_view text, float extra_advance, std::uint32_t section,
                   std::vector<ShapedChar>& out) override;
    void reshape_run(const FontKey& key, float extra_advance, std::span<ShapedChar> chars) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::ui
