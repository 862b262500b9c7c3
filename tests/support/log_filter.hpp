#pragma once

#include "engine/log/log.hpp"

#include <string_view>

namespace test_support {

// Keeps the process-wide log filter it found and puts it back when it goes, however the test ends,
// so one test's filter never leaks into the next. An app built meanwhile installs the game's own
// filter: a guard made before the app puts back the one from before that too.
class LogFilterGuard {
public:
    LogFilterGuard() = default;
    explicit LogFilterGuard(std::string_view directives) { set(directives); }
    ~LogFilterGuard() { engine::log::set_filter(saved_); }
    LogFilterGuard(const LogFilterGuard&) = delete;
    LogFilterGuard& operator=(const LogFilterGuard&) = delete;

    void set(std::string_view directives) const {
        engine::log::set_filter(engine::log::Filter::parse(directives));
    }

private:
    engine::log::Filter saved_ = engine::log::filter();
};

} // namespace test_support
