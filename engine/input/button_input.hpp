#pragma once
// Held / just-pressed / just-released state of a set of buttons (keys, mouse buttons, gamepad
// buttons). The input systems call clear() at the start of each frame, then apply that frame's events.

#include <algorithm>
#include <span>
#include <vector>

namespace engine::input {

template <class T>
class ButtonInput {
public:
    void press(T b) {
        if (!contains(pressed_, b)) {
            pressed_.push_back(b);
            if (!contains(just_pressed_, b)) just_pressed_.push_back(b);
        }
    }
    void release(T b) {
        if (erase(pressed_, b) && !contains(just_released_, b)) just_released_.push_back(b);
    }
    void release_all() {
        for (const T& b : pressed_)
            if (!contains(just_released_, b)) just_released_.push_back(b);
        pressed_.clear();
    }

    bool pressed(T b) const { return contains(pressed_, b); }
    bool any_pressed(std::initializer_list<T> bs) const {
        return std::any_of(bs.begin(), bs.end(), [&](const T& b) { return pressed(b); });
    }
    bool just_pressed(T b) const { return contains(just_pressed_, b); }
    bool any_just_pressed(std::initializer_list<T> bs) const {
        return std::any_of(bs.begin(), bs.end(), [&](const T& b) { return just_pressed(b); });
    }
    bool just_released(T b) const { return contains(just_released_, b); }

    // Forgets that the button was just pressed (e.g. a screen consumed the press).
    bool clear_just_pressed(T b) { return erase(just_pressed_, b); }
    bool clear_just_released(T b) { return erase(just_released_, b); }

    // Ends the frame: the held set stays, the just-* sets empty.
    void clear() {
        just_pressed_.clear();
        just_released_.clear();
    }
    // Forgets everything (e.g. the window lost focus).
    void reset_all() {
        pressed_.clear();
        clear();
    }

    std::span<const T> get_pressed() const { return pressed_; }
    std::span<const T> get_just_pressed() const { return just_pressed_; }
    std::span<const T> get_just_released() const { return just_released_; }

private:
    static bool contains(const std::vector<T>& v, const T& b) { return std::find(v.begin(), v.end(), b) != v.end(); }
    static bool erase(std::vector<T>& v, const T& b) {
        auto it = std::find(v.begin(), v.end(), b);
        if (it == v.end()) return false;
        v.erase(it);
        return true;
    }
    std::vector<T> pressed_;
    std::vector<T> just_pressed_;
    std::vector<T> just_released_;
};

} // namespace engine::input
