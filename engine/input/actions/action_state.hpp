#pragma once
// Per-frame state of every action of one set. Disabled actions (or a disabled state) read as
// released with a zero axis; after enabling, an action that is still held counts as just pressed.

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/render/math.hpp"

namespace engine::input {

struct ActionData {
    bool pressed = false;
    bool just_pressed = false;
    bool just_released = false;
    engine::render::Vec2 axis_pair{};
    bool disabled = false;
};

template <class A>
class ActionState {
public:
    bool pressed(A a) const { return usable(a) && get(a).pressed; }
    bool released(A a) const { return !pressed(a); }
    bool just_pressed(A a) const { return usable(a) && get(a).just_pressed; }
    bool just_released(A a) const { return usable(a) && get(a).just_released; }
    // Two-component value of a dual-axis action; x right, y up.
    engine::render::Vec2 axis_pair(A a) const { return usable(a) ? get(a).axis_pair : engine::render::Vec2{}; }

    void disable() {
        disabled_ = true;
        for (auto& [_, d] : data_) reset(d);
    }
    void enable() { disabled_ = false; }
    bool disabled() const { return disabled_; }
    void disable_action(A a) {
        ActionData& d = slot(a);
        reset(d);
        d.disabled = true;
    }
    void enable_action(A a) { slot(a).disabled = false; }
    bool action_disabled(A a) const { return disabled_ || get(a).disabled; }

    // Sets one action's input for this frame (the mapper, or tests driving actions directly).
    // `pressed_again`: a button of the action was tapped since the last frame, so it counts as
    // just pressed even if the action was held at the last frame.
    void apply(A a, bool now_pressed, engine::render::Vec2 axis, bool pressed_again = false) {
        ActionData& d = slot(a);
        if (disabled_ || d.disabled) {
            reset(d);
            return;
        }
        const bool active = now_pressed || axis.x != 0.0f || axis.y != 0.0f;
        d.just_pressed = active && (!d.pressed || pressed_again);
        d.just_released = !active && d.pressed;
        d.pressed = active;
        d.axis_pair = axis;
        touched_.push_back(a);
    }
    void press(A a) { apply(a, true, get(a).axis_pair); }
    void release(A a) { apply(a, false, {}); }

    // Actions not set this frame are released.
    void finish_update() {
        for (auto& [a, d] : data_)
            if (std::find(touched_.begin(), touched_.end(), a) == touched_.end() && !d.disabled && !disabled_) {
                d.just_pressed = false;
                d.just_released = d.pressed;
                d.pressed = false;
                d.axis_pair = {};
            }
        touched_.clear();
    }

    bool operator==(const ActionState&) const = default;

private:
    static void reset(ActionData& d) {
        const bool disabled = d.disabled;
        d = ActionData{};
        d.disabled = disabled;
    }
    bool usable(A a) const { return !disabled_ && !get(a).disabled; }
    const ActionData& get(A a) const {
        static const ActionData idle{};
        for (const auto& [k, d] : data_)
            if (k == a) return d;
        return idle;
    }
    ActionData& slot(A a) {
        for (auto& [k, d] : data_)
            if (k == a) return d;
        data_.emplace_back(a, ActionData{});
        return data_.back().second;
    }

    std::vector<std::pair<A, ActionData>> data_;
    std::vector<A> touched_;
    bool disabled_ = false;
};

} // namespace engine::input
