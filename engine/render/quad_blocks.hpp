#pragma once
// Sorted sprite quads kept between frames in blocks of one buffer, which the GPU mirrors block by
// block: a frame uploads only the blocks written since the GPU last took the buffer, so a few
// moving sprites cost their own chunks, not the level.

#include <cstdint>
#include <vector>

#include "engine/render/batch.hpp"

namespace engine::render {

class QuadBlocks {
  public:
    struct Block {
        std::uint32_t offset = 0;   // first instance of the block in instances()
        std::uint32_t capacity = 0; // room it has there
        std::uint32_t count = 0;    // quads it holds
        std::uint64_t written = 0;  // serial() of its last write
    };

    QuadBlocks();

    std::uint32_t add_block();
    // Room for `count` quads of the block, for the caller to fill before the next write. A block
    // that outgrew its room moves to the end of the buffer.
    QuadInstance* write(std::uint32_t block, std::uint32_t count);
    // Drops every block.
    void clear();

    const std::vector<QuadInstance>& instances() const { return instances_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    std::uint32_t offset(std::uint32_t block) const { return blocks_[block].offset; }
    // Tells buffers apart, so that the GPU never mixes the blocks of two of them.
    std::uint64_t id() const { return id_; }
    // Changes when blocks moved all at once (cleared or packed again): the GPU takes everything.
    std::uint64_t layout() const { return layout_; }
    // Of the latest write: the GPU uploads the blocks written after the serial it last took.
    std::uint64_t serial() const { return serial_; }

  private:
    void pack();

    std::vector<QuadInstance> instances_;
    std::vector<Block> blocks_;
    std::size_t abandoned_ = 0; // instances left behind by blocks that moved
    std::uint64_t id_ = 0;
    std::uint64_t layout_ = 0;
    std::uint64_t serial_ = 0;
};

} // namespace engine::render
