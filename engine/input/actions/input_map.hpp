#pragma once
// The bindings of one action set: for each action an ordered list of buttons and an ordered list of
// dual axes. Putting an InputMap<A> on an entity brings the matching ActionState<A> with it.

#include <algorithm>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/input/actions/action_state.hpp"
#include "engine/input/actions/bindings.hpp"

namespace engine::input {

template <class A>
class InputMap {
public:
    using required = std::tuple<ActionState<A>>;

    // Appends the binding to the action's list unless an equal one is already there.
    InputMap& insert(A action, ButtonBinding b) {
        add_unique(buttons_, action, std::move(b));
        return *this;
    }
    InputMap& insert_dual_axis(A action, DualAxisBinding b) {
        add_unique(dual_axes_, action, std::move(b));
        return *this;
    }
    InputMap&& with(A action, ButtonBinding b) && { return std::move(insert(action, std::move(b))); }
    InputMap&& with_dual_axis(A action, DualAxisBinding b) && {
        return std::move(insert_dual_axis(action, std::move(b)));
    }

    std::span<const ButtonBinding> buttons(A action) const { return find(buttons_, action); }
    std::span<const DualAxisBinding> dual_axes(A action) const { return find(dual_axes_, action); }
    // Actions in the order their first binding was added (buttons first, then dual axes).
    std::vector<A> actions() const {
        std::vector<A> out;
        for (const auto& [a, _] : buttons_) out.push_back(a);
        for (const auto& [a, _] : dual_axes_)
            if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
        return out;
    }

    // Ties the map to one gamepad; without it the map reads any pad.
    void set_gamepad(std::optional<GamepadId> id) { gamepad_ = id; }
    std::optional<GamepadId> gamepad() const { return gamepad_; }

    bool operator==(const InputMap&) const = default;

private:
    template <class B>
    using Table = std::vector<std::pair<A, std::vector<B>>>;

    template <class B>
    static void add_unique(Table<B>& table, A action, B b) {
        for (auto& [a, list] : table) {
            if (a == action) {
                if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(std::move(b));
                return;
            }
        }
        table.emplace_back(action, std::vector<B>{std::move(b)});
    }
    template <class B>
    static std::span<const B> find(const Table<B>& table, A action) {
        for (const auto& [a, list] : table)
            if (a == action) return list;
        return {};
    }

    Table<ButtonBinding> buttons_;
    Table<DualAxisBinding> dual_axes_;
    std::optional<GamepadId> gamepad_;
};

// Refreshes a state from its map and the devices; the mapper's PreUpdate system calls this.
template <class A>
void update_action_state(ActionState<A>& state, const InputMap<A>& map, InputSnapshot snapshot) {
    if (!snapshot.gamepad) snapshot.gamepad = map.gamepad();
    for (const A& action : map.actions()) {
        bool pressed = false, tapped = false;
        for (const ButtonBinding& b : map.buttons(action)) {
            pressed = pressed || snapshot.pressed(b);
            tapped = tapped || snapshot.tapped(b);
        }
        Vec2 axis{};
        for (const DualAxisBinding& b : map.dual_axes(action)) axis += snapshot.axis_pair(b);
        state.apply(action, pressed || tapped, axis, tapped);
    }
    state.finish_update();
}

} // namespace engine::input
