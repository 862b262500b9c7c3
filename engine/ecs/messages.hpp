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
    // Ids are implicit: a buffer's messages carry consecutive ids from its first one, so a
    // message costs only its value (removal lists take one per component of every despawn).
    void write(T value) {
        current_.push_back(std::move(value));
        ++next_id_;
    }
    // Swaps the buffers: messages older than two updates are dropped. The buffers keep their
    // memory.
    void update() {
        // With both buffers empty every id already equals next_id_: nothing would change. Most of
        // a world's queues (a removal list per component) are empty in most frames.
        if (previous_.empty() && current_.empty()) return;
        std::swap(previous_, current_);
        previous_first_ = current_first_;
        current_first_ = next_id_;
        current_.clear();
    }
    void clear() {
        previous_.clear();
        current_.clear();
        previous_first_ = current_first_ = next_id_;
    }
    std::size_t next_id() const { return next_id_; }
    std::size_t size() const { return previous_.size() + current_.size(); }
    bool empty() const { return size() == 0; }

    // Calls f(const T&) for every message with id >= cursor and advances the cursor.
    template <class F>
    void read_from(std::size_t& cursor, F&& f) const {
        for (std::size_t i = skip(previous_first_, cursor); i < previous_.size(); ++i) f(previous_[i]);
        for (std::size_t i = skip(current_first_, cursor); i < current_.size(); ++i) f(current_[i]);
        cursor = next_id_;
    }
    std::size_t unread_from(std::size_t cursor) const {
        const std::size_t p = skip(previous_first_, cursor), c = skip(current_first_, cursor);
        return (p < previous_.size() ? previous_.size() - p : 0) + (c < current_.size() ? current_.size() - c : 0);
    }
    // Messages in write order (both buffers).
    std::vector<const T*> all() const {
        std::vector<const T*> out;
        out.reserve(size());
        for (const auto& m : previous_) out.push_back(&m);
        for (const auto& m : current_) out.push_back(&m);
        return out;
    }

private:
    // How many messages of a buffer starting at id `first` lie before `cursor`.
    static std::size_t skip(std::size_t first, std::size_t cursor) { return cursor > first ? cursor - first : 0; }

    std::vector<T> previous_;
    std::vector<T> current_;
    std::size_t previous_first_ = 0; // id of previous_[0]
    std::size_t current_first_ = 0;  // id of current_[0]
    std::size_t next_id_ = 0;
};

} // namespace engine::ecs
