#pragma once
// Assets<T>: the store of one asset type.
//
// Lookups go by id (or handle). Iteration order is fixed by how assets came to be, not by when
// their loads happened to finish on the worker threads: first the assets added in code, in the
// order they were added, then the assets loaded from files, in the text order of their paths
// ("file#label" right after "file"). Every change queues an AssetEvent<T>; the asset plugin sends
// them as messages at the frame's publish point.
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::asset {

template <class T>
class Assets {
public:
    Assets() : provider_(std::make_shared<detail::AssetProvider>(type_key<T>())) {}
    // A store sharing its ids with the asset server (see AssetServer::register_asset).
    explicit Assets(std::shared_ptr<detail::AssetProvider> provider) : provider_(std::move(provider)) {}
    Assets(Assets&&) noexcept = default;
    Assets& operator=(Assets&&) noexcept = default;
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;
    ~Assets() {
        if (!provider_) return;
        // Queued values may hold handles of this very type; dropping them queues nothing now.
        auto pending = provider_->close();
        pending.clear();
    }

    // Adds a value made in code; it has no path and no load record at the server.
    Handle<T> add(T value) {
        auto strong = provider_->create_handle(std::nullopt, false);
        AssetId<T> id{strong->id.index};
        put(id, std::move(value), nullptr);
        return Handle<T>(std::move(strong));
    }

    // A strong handle to an id with no value yet; insert() fills it later.
    Handle<T> reserve_handle() { return Handle<T>(provider_->create_handle(std::nullopt, false)); }

    // Stores a value under an existing id (Added, or Modified when one was there). Refused, with
    // false, for an id that is stale or was never handed out.
    bool insert(AssetId<T> id, T value) {
        if (!provider_->is_current(id.index)) return false;
        put(id, std::move(value), nullptr);
        return true;
    }

    const T* get(AssetId<T> id) const {
        const Slot* slot = slot_of(id);
        return slot ? slot->value.get() : nullptr;
    }
    // Counts as a modification whether or not the caller writes.
    T* get_mut(AssetId<T> id) {
        Slot* slot = slot_of(id);
        if (!slot) return nullptr;
        events_.push_back(AssetEvent<T>::modified(id));
        return slot->value.get();
    }
    bool contains(AssetId<T> id) const { return slot_of(id) != nullptr; }

    // Takes the value out of the store; handles stay valid and resolve to nothing.
    std::optional<T> remove(AssetId<T> id) {
        Slot* slot = slot_of(id);
        if (!slot) return std::nullopt;
        unlink(id.index.index);
        std::optional<T> out(std::move(*slot->value));
        slot->value.reset();
        --len_;
        events_.push_back(AssetEvent<T>::removed(id));
        return out;
    }

    // A new strong handle for an id whose asset still has one somewhere.
    std::optional<Handle<T>> get_strong_handle(AssetId<T> id) const {
        auto strong = provider_->strong_handle(id.index);
        if (!strong) return std::nullopt;
        return Handle<T>(std::move(strong));
    }

    std::size_t len() const { return len_; }
    bool is_empty() const { return len_ == 0; }

    struct Entry {
        AssetId<T> id;
        const T& value;
    };
    class iterator {
    public:
        iterator(const Assets* assets, std::size_t pos) : assets_(assets), pos_(pos) {}
        Entry operator*() const {
            std::uint32_t index = assets_->order_[pos_];
            const Slot& slot = assets_->slots_[index];
            return Entry{AssetId<T>{AssetIndex{index, slot.generation}}, *slot.value};
        }
        iterator& operator++() {
            ++pos_;
            return *this;
        }
        bool operator==(const iterator& o) const { return pos_ == o.pos_; }

    private:
        const Assets* assets_;
        std::size_t pos_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, order_.size()); }
    // Ids in iteration order.
    std::vector<AssetId<T>> ids() const {
        std::vector<AssetId<T>> out;
        out.reserve(order_.size());
        for (std::uint32_t index : order_) out.push_back(AssetId<T>{AssetIndex{index, slots_[index].generation}});
        return out;
    }

    // --- publish point (the asset plugin calls these once per frame) ---

    // Applies finished loads and dropped handles queued by the server and by handles.
    // Removing an asset can drop the last handles of others of the same type; those are
    // applied in the same pass.
    void apply_queued() {
        for (auto ops = provider_->take_ops(); !ops.empty(); ops = provider_->take_ops()) {
            for (auto& op : ops) apply(op);
        }
    }
    std::vector<AssetEvent<T>> take_events() { return std::exchange(events_, {}); }
    std::vector<AssetLoadFailedEvent<T>> take_failed() { return std::exchange(failed_, {}); }

    const std::shared_ptr<detail::AssetProvider>& provider() const { return provider_; }

private:
    struct Slot {
        std::uint32_t generation = 0;
        std::unique_ptr<T> value;  // boxed so references survive growth of the slot table
        bool from_file = false;
        std::uint64_t sequence = 0;
        std::string order_path;
    };

    const Slot* slot_of(AssetId<T> id) const {
        if (id.index.index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[id.index.index];
        if (!slot.value || slot.generation != id.index.generation) return nullptr;
        return &slot;
    }
    Slot* slot_of(AssetId<T> id) { return const_cast<Slot*>(std::as_const(*this).slot_of(id)); }

    bool before(std::uint32_t a, std::uint32_t b) const {
        const Slot& x = slots_[a];
        const Slot& y = slots_[b];
        if (x.from_file != y.from_file) return !x.from_file;
        if (x.from_file && x.order_path != y.order_path) return x.order_path < y.order_path;
        return x.sequence < y.sequence;
    }
    void link(std::uint32_t index) {
        auto pos = std::lower_bound(order_.begin(), order_.end(), index,
                                    [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
        order_.insert(pos, index);
    }
    void unlink(std::uint32_t index) {
        auto pos = std::lower_bound(order_.begin(), order_.end(), index,
                                    [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
        if (pos != order_.end() && *pos == index) order_.erase(pos);
    }

    void put(AssetId<T> id, T&& value, const AssetPath* path) {
        std::uint32_t index = id.index.index;
        if (index >= slots_.size()) slots_.resize(index + 1);
        Slot& slot = slots_[index];
        if (slot.value && slot.generation == id.index.generation) {
            *slot.value = std::move(value);
            events_.push_back(AssetEvent<T>::modified(id));
            return;
        }
        slot.generation = id.index.generation;
        slot.value = std::make_unique<T>(std::move(value));
        slot.from_file = path != nullptr;
        slot.order_path = path ? path->to_string() : std::string();
        slot.sequence = next_sequence_++;
        link(index);
        ++len_;
        events_.push_back(AssetEvent<T>::added(id));
    }

    void apply(detail::StoreOp& op) {
        AssetId<T> id{op.index};
        switch (op.kind) {
        case detail::StoreOp::Kind::Insert:
            if (!provider_->is_current(op.index)) return;  // dropped while it was loading
            put(id, std::move(static_cast<detail::AssetBox<T>&>(*op.value).value), op.path ? &*op.path : nullptr);
            return;
        case detail::StoreOp::Kind::LoadedWithDependencies:
            if (provider_->is_current(op.index)) events_.push_back(AssetEvent<T>::loaded_with_dependencies(id));
            return;
        case detail::StoreOp::Kind::Failed:
            if (provider_->is_current(op.index))
                failed_.push_back({id, op.path ? op.path->to_string() : op.error->path, op.error});
            return;
        case detail::StoreOp::Kind::Dropped:
            events_.push_back(AssetEvent<T>::unused(id));
            if (Slot* slot = slot_of(id)) {
                unlink(op.index.index);
                auto value = std::move(slot->value);
                --len_;
                events_.push_back(AssetEvent<T>::removed(id));
                value.reset();  // may drop further handles; they queue their own ops
            }
            provider_->release(op.index);
            return;
        }
    }

    std::shared_ptr<detail::AssetProvider> provider_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> order_;
    std::size_t len_ = 0;
    std::uint64_t next_sequence_ = 0;
    std::vector<AssetEvent<T>> events_;
    std::vector<AssetLoadFailedEvent<T>> failed_;
};

} // namespace engine::asset
