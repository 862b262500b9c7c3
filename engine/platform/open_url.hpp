#pragma once
// Opening a web address in the user's default browser. The address comes from data (credits,
// rich-text links), so it is never handed to a shell: only http:// and https:// addresses are
// opened, as one argument of `xdg-open`.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace engine::platform {

// Starts `xdg-open` with the address and returns at once; the error's text says what went wrong.
std::expected<void, std::string> open_url(std::string_view url);

// Whether `open_url` would hand this address on: an http:// or https:// address (scheme in any
// letter case) without control characters.
bool is_openable_url(std::string_view url);

// Runs `argv[0]` (looked up on PATH) with the arguments and returns its process id without
// waiting; a helper thread reaps it when it exits, so no zombie stays behind.
std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv);

} // namespace engine::platform
