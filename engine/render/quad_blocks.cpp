#include "engine/render/quad_blocks.hpp"

#include <atomic>

namespace engine::render {

namespace {
std::atomic<std::uint64_t> next_id{0};
} // namespace

QuadBlocks::QuadBlocks() : id_(++next_id) {}

std::uint32_t QuadBlocks::add_block() {
    blocks_.push_back(Block{std::uint32_t(instances_.size()), 0, 0, ++serial_});
    return std::uint32_t(blocks_.size() - 1);
}

QuadInstance* QuadBlocks::write(std::uint32_t block, std::uint32_t count) {
    Block* b = &blocks_[block];
    if (count > b->capacity) {
        // A block placed once fits exactly, so neighbouring blocks that never change stay one run
        // in the buffer; one that grows again gets room to spare.
        const bool grew = b->capacity > 0;
        abandoned_ += b->capacity;
        b->offset = std::uint32_t(instances_.size());
        b->capacity = grew ? count + count / 2 + 16 : count;
        instances_.resize(instances_.size() + b->capacity);
        if (abandoned_ > 4096 && abandoned_ > instances_.size() / 2) {
            b->count = 0;
            pack();
            b = &blocks_[block];
        }
    }
    b->count = count;
    b->written = ++serial_;
    return instances_.data() + b->offset;
}

// Lays the blocks out again one after another, in block order, dropping what moved blocks left.
void QuadBlocks::pack() {
    std::vector<QuadInstance> packed;
    std::size_t total = 0;
    for (const Block& b : blocks_)
        total += b.capacity;
    packed.reserve(total);
    for (Block& b : blocks_) {
        const std::uint32_t at = std::uint32_t(packed.size());
        packed.insert(packed.end(), instances_.begin() + b.offset,
                      instances_.begin() + b.offset + b.capacity);
        b.offset = at;
    }
    instances_ = std::move(packed);
    abandoned_ = 0;
    ++layout_;
}

void QuadBlocks::clear() {
    instances_.clear();
    blocks_.clear();
    abandoned_ = 0;
    ++layout_;
    ++serial_;
}

} // namespace engine::render
