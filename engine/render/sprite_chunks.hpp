#pragma once
// Sprite quads kept between frames in square chunks of the world. A level's tiles never change
// once spawned, so a frame only rebuilds the quads of sprites that changed, and a camera visits
// only the chunks that lie in its view: the cost follows what is in view and what moved, not the
// size of the level. Each chunk keeps its quads sorted by depth in a block of one buffer that the
// GPU mirrors; only chunks that changed are sorted and uploaded again.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/ecs/core.hpp"
#include "engine/render/batch.hpp"
#include "engine/render/math.hpp"
#include "engine/render/quad_blocks.hpp"

namespace engine::render {

class SpriteChunks {
public:
    static constexpr float CHUNK_SIZE = 128.0f; // world units: 16 x 16 tiles of 8 pixels

    struct Entry {
        QuadInstance quad;
        float z = 0.0f;
        TextureId texture = 0;
        Rect bounds;                             // the quad's axis-aligned bounds
        ecs::Entity owner = ecs::Entity::PLACEHOLDER; // PLACEHOLDER: a hole left by a sprite that went
    };
    // Quads of one depth and texture, one after another in a chunk's sorted block.
    struct Run {
        std::uint64_t key = 0;   // depth then texture, as SpriteBatcher orders them
        float z = 0.0f;
        std::uint32_t first = 0; // relative to the chunk's block
        std::uint32_t count = 0;
    };
    struct Chunk {
        std::int64_t cell_x = 0, cell_y = 0;
        std::vector<Entry> entries; // in the order sprites arrived; holes keep the others' order
        Rect bounds;                // of every entry, holes included until the chunk is compacted
        float z_min = 0.0f, z_max = 0.0f;
        std::size_t live = 0;
        std::size_t holes = 0;
        std::uint32_t block = 0;    // in blocks()
        std::vector<Run> runs;      // the block's quads by depth, texture and arrival; kept by sort_changed
        bool dirty = false;
    };

    SpriteChunks();

    // Puts the sprite's quad in the chunk of its centre, in place when it stays in its chunk.
    void set(ecs::Entity owner, const QuadInstance& quad, float z, TextureId texture);
    void remove(ecs::Entity owner);
    // World texts: drawn among the sprites but kept apart from them, all of them replaced at once.
    void set_texts(const std::vector<Entry>& quads);
    // Drops every sprite; the texts stay.
    void clear();
    // Sorts the chunks changed since the last call into their blocks and fits their runs.
    void sort_changed();
    bool contains(ecs::Entity owner) const { return where_.contains(owner); }
    std::size_t size() const { return where_.size(); }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    const Chunk& texts() const { return texts_; }
    const QuadBlocks& blocks() const { return blocks_; }
    // Changes whenever any quad is added, changed or removed.
    std::uint64_t generation() const { return generation_; }

private:
    struct Place {
        std::uint32_t chunk;
        std::uint32_t slot;
    };
    std::uint32_t chunk_at(std::int64_t x, std::int64_t y);
    void compact(std::uint32_t chunk);
    static constexpr std::uint32_t TEXTS = 0xFFFFFFFFu;
    void mark(std::uint32_t chunk);
    void sort(Chunk& c);

    std::vector<Chunk> chunks_;
    Chunk texts_;
    QuadBlocks blocks_;
    std::vector<std::uint32_t> changed_; // chunk indices; TEXTS for the texts
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> order_;
    std::unordered_map<std::uint64_t, std::uint32_t> by_cell_;
    std::unordered_map<ecs::Entity, Place> where_;
    std::uint64_t generation_ = 0;
};

// The axis-aligned bounds of a quad's four corners.
Rect quad_bounds(const QuadInstance& q);

} // namespace engine::render
