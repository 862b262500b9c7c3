/*
 * Hands out generational ids and queues changes for a store to drain. One mutex guards the slots,
 * the free list and both queues. Dropping the last handle queues a Dropped op while the id stays
 * current; release() then retires it, so the store can clean up before the index is reused.
 */
#include "engine/asset/detail/provider.hpp"

#include <utility>

namespace engine::asset::detail {

StrongHandle::~StrongHandle() { provider->on_dropped(id.index, server_tracked); }

std::shared_ptr<StrongHandle> AssetProvider::create_handle(std::optional<AssetPath> path, bool server_tracked) {
    std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.live = true;
    auto handle = std::make_shared<StrongHandle>(UntypedAssetId(type_, AssetIndex{index, slot.generation}),
                                                 std::move(path), shared_from_this(), server_tracked);
    // Held weakly: the handle owns the provider, so a strong reference here would form a cycle and
    // the drop would never come.
    slot.handle = handle;
    return handle;
}

std::shared_ptr<StrongHandle> AssetProvider::strong_handle(AssetIndex index) const {
    std::lock_guard lock(mutex_);
    if (index.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index.index];
    if (!slot.live || slot.generation != index.generation) return nullptr;
    // Null between the last drop and release(), when the slot is still live but its handle has
    // expired.
    return slot.handle.lock();
}

bool AssetProvider::is_current(AssetIndex index) const {
    std::lock_guard lock(mutex_);
    return index.index < slots_.size() && slots_[index.index].live && slots_[index.index].generation == index.generation;
}

void AssetProvider::push(StoreOp op) {
    StoreOp discarded;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            ops_.push_back(std::move(op));
            return;
        }
        discarded = std::move(op);
    }
    // `discarded` dies here, outside the lock: its value may hold handles of this type.
}

std::vector<StoreOp> AssetProvider::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Handles inside the returned ops must die after the lock is gone, as on_dropped() takes this
    // same mutex.
    return std::exchange(ops_, {});
}

std::vector<StoreOp> AssetProvider::take_ops() {
    std::lock_guard lock(mutex_);
    return std::exchange(ops_, {});
}

std::vector<AssetIndex> AssetProvider::take_server_drops() {
    std::lock_guard lock(mutex_);
    return std::exchange(server_drops_, {});
}

void AssetProvider::release(AssetIndex index) {
    std::lock_guard lock(mutex_);
    if (index.index >= slots_.size()) return;
    Slot& slot = slots_[index.index];
    // A second release of one id stops here; otherwise the index would enter `free_` twice and go
    // to two handles.
    if (!slot.live || slot.generation != index.generation) return;
    slot.live = false;
    slot.handle.reset();
    ++slot.generation;
    free_.push_back(index.index);
}

void AssetProvider::on_dropped(AssetIndex index, bool server_tracked) {
    std::lock_guard lock(mutex_);
    // Comes before the `closed_` test, so the server still hears of drops after the store has
    // gone.
    if (server_tracked) server_drops_.push_back(index);
    if (closed_) return;
    StoreOp op;
    op.kind = StoreOp::Kind::Dropped;
    op.index = index;
    ops_.push_back(std::move(op));
}

} // namespace engine::asset::detail
