/*
 * Checks which addresses may be handed on for opening, what a refusal says, and how a helper
 * program is started and cleaned up. The last two tests go through spawn_detached and the real
 * process table, so they need a POSIX system with the true command.
 */
#include "engine/platform/open_url.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>

namespace {

using namespace engine::platform;

TEST(OpenUrl, OnlyWebAddressesAreHandedOn) {
    // The scheme may be in either case but must come first and have something after its slashes. A
    // leading blank or a line break inside is refused too.
    const std::pair<std::string_view, bool> cases[] = {
        {"https://example.org/page?q=1", true},
        {"http://example.org", true},
        {"HTTPS://example.org", true},
        {"", false},
        {"https://", false},
        {"example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"--help", false},
        {" https://example.org", false},
        {"https://example.org/\nrm -rf", false},
    };
    for (const auto& [url, openable] : cases)
        EXPECT_EQ(is_openable_url(url), openable) << url;
}

TEST(OpenUrl, RefusalSaysWhyAndStartsNothing) {
    // The raw escape byte must reach the message as the visible characters \x1b, so that printing
    // it can't steer a terminal.
    const auto refused = open_url("file:///etc/passwd\x1b[2J");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error(),
        "refused to open \"file:///etc/passwd\\x1b[2J\": only http:// and https:// addresses are opened");
}

TEST(OpenUrl, SpawnedProgramIsReapedWithoutWaiting) {
    const auto pid = spawn_detached({"true"});
    ASSERT_TRUE(pid.has_value()) << pid.error();
    // A zombie still answers signal 0; a reaped process does not.
    bool reaped = false;
    // Polls for about five seconds at most, 500 tries 10 ms apart. ESRCH means there is no such
    // process, unlike other reasons for kill to fail.
    for (int i = 0; i < 500 && !reaped; ++i) {
        reaped = kill(*pid, 0) != 0 && errno == ESRCH;
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reaped);
}

TEST(OpenUrl, MissingProgramIsAnError) {
    const auto pid = spawn_detached({"duskmere-no-such-program"});
    ASSERT_FALSE(pid.has_value());
    EXPECT_NE(pid.error().find("could not start duskmere-no-such-program"), std::string::npos);
}

} // namespace
