#pragma once
// Physical keys, named by their position on a US keyboard as the W3C UI Events "code" values do
// (`KeyW` is the key where W sits, whatever the layout prints on it).

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::input {

#define ENGINE_INPUT_KEY_CODES(X)                                                                                  \
    X(Unidentified) X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1)         \
    X(Digit2) X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash)      \
    X(IntlRo) X(IntlYen) X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK)  \
    X(KeyL) X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX)       \
    X(KeyY) X(KeyZ) X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash) X(AltLeft) X(AltRight) X(Backspace)         \
    X(CapsLock) X(ContextMenu) X(ControlLeft) X(ControlRight) X(Enter) X(SuperLeft) X(SuperRight) X(ShiftLeft)    \
    X(ShiftRight) X(Space) X(Tab) X(Convert) X(KanaMode) X(Lang1) X(Lang2) X(NonConvert) X(Delete) X(End)         \
    X(Help) X(Home) X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) X(ArrowRight) X(ArrowUp)            \
    X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) X(Numpad7)            \
    X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadComma) X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter)             \
    X(NumpadEqual) X(NumpadMultiply) X(NumpadSubtract) X(Escape) X(PrintScreen) X(ScrollLock) X(Pause)            \
    X(BrowserBack) X(BrowserForward) X(BrowserHome) X(BrowserRefresh) X(BrowserSearch) X(BrowserStop)             \
    X(AudioVolumeDown) X(AudioVolumeMute) X(AudioVolumeUp) X(MediaPlayPause) X(MediaStop) X(MediaTrackNext)       \
    X(MediaTrackPrevious) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13)     \
    X(F14) X(F15) X(F16) X(F17) X(F18) X(F19) X(F20) X(F21) X(F22) X(F23) X(F24)

enum class KeyCode : std::uint16_t {
#define ENGINE_INPUT_KEY_ENUM(name) name,
    ENGINE_INPUT_KEY_CODES(ENGINE_INPUT_KEY_ENUM)
#undef ENGINE_INPUT_KEY_ENUM
        Count_
};

inline constexpr std::size_t KEY_CODE_COUNT = static_cast<std::size_t>(KeyCode::Count_);

// "KeyW", "Space", "F3", "NumpadAdd"...; "Unidentified" for values outside the list.
std::string_view key_code_name(KeyCode code);
// The key named exactly so, or nothing.
std::optional<KeyCode> key_code_from_name(std::string_view name);

} // namespace engine::input
