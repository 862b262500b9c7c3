#pragma once
// Double-buffered messages. A message lives for two update cycles (frames); each reader keeps its
// own cursor and sees every message once, in write order.
#include <cstddef>
#include <utility>
#include <vector>

namespace engine::ecs {

template <class T>
class Messages {
public:
    struct Instance {
        std::size_t id;
        T value;
    };

    void write(T value) { current_.push_back({next_id_++, std::move(value)}); }
    // Swaps the buffers: messages older than two updates are dropped.
    void update() {
        std::swap(previous_, current_);
        current_.clear();
    }
    void clear() {
        previous_.clear();
        current_.clear();
    }
    std::size_t next_id() const { return next_id_; }
    std::size_t size() const { return previous_.size() + current_.size(); }
    bool empty() const { return size() == 0; }

    // Calls f(const T&) for every message with id >= cursor and advances the cursor.
    template <class F>
    void read_from(std::size_t& cursor, F&& f) const {
        for (const auto* buffer : {&previous_, &current_})
            for (const auto& inst : *buffer)
                if (inst.id >= cursor) f(inst.value);
        cursor = next_id_;
    }
    std::size_t unread_from(std::size_t cursor) const {
        std::size_t n = 0;
        for (const auto* buffer : {&previous_, &current_})
            for (const auto& inst : *buffer)
                if (inst.id >= cursor) ++n;
        return n;
    }
    // Messages in write order (both buffers).
    std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto* buffer : {&previous_, &current_})
            for (const auto& inst : *buffer) out.push_back(&inst.value);
        return out;
    }

private:
    std::vector<Instance> previous_;
    std::vector<Instance> current_;
    std::size_t next_id_ = 0;
};

} // namespace engine::ecs
