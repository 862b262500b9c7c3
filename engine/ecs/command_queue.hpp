#pragma once
#include <memory>
#include <type_traits>
#include <vector>

namespace engine::ecs {

class World;

// A list of deferred world operations, applied in the order they were queued.
class CommandQueue {
public:
    // A move-only deferred operation.
    class Command {
    public:
        template <class F>
            requires(!std::is_same_v<std::decay_t<F>, Command>)
        Command(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}
        void operator()(World& world) { impl_->call(world); }

    private:
        struct Base {
            virtual ~Base() = default;
            virtual void call(World&) = 0;
        };
        template <class F>
        struct Impl final : Base {
            explicit Impl(F fn) : f(std::move(fn)) {}
            void call(World& w) override { f(w); }
            F f;
        };
        std::unique_ptr<Base> impl_;
    };
    void push(Command c) { commands_.push_back(std::move(c)); }
    bool empty() const { return commands_.empty(); }
    std::size_t size() const { return commands_.size(); }
    // Applies every command in order; commands queued by hooks and observers meanwhile are applied
    // right after the command that caused them.
    void apply(World& world);
    // Moves every command out, leaving the queue empty.
    std::vector<Command> take() {
        auto out = std::move(commands_);
        commands_.clear();
        return out;
    }
    void append(CommandQueue& other) {
        for (auto& c : other.commands_) commands_.push_back(std::move(c));
        other.commands_.clear();
    }

private:
    std::vector<Command> commands_;
};

} // namespace engine::ecs
