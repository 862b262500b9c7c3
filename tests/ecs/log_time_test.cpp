// The log filter, exact-nanosecond durations, timers and the frame clock.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace engine;

// Checks logging through two outputs: a capture sink holding the formatted message, and real
// stdout redirected into a temporary file. The filter in force is shared state, so tests that log
// install a guard first and then create a sink, which keeps records below the filter's level out
// of the counts. The time tests need no log setup. They pin rounding and saturation at the edges,
// then step timers and an app by fixed amounts so results don't depend on the real clock.
TEST(Log, DirectiveFilterMatchesModulePrefixesMostSpecificWins) {
    auto f = log::Filter::parse("warn,duskmere=debug,norrick_gridcore=debug,duskmere::noisy=error");
    struct Case {
        log::Level level;
        const char* target;
        bool enabled;
    };
    // The longest matching module path decides, otherwise the bare "warn" applies. For
    // "duskmere::noisy::x" both duskmere=debug and duskmere::noisy=error match, and the longer one
    // rejects Warn.
    const Case cases[] = {
        {log::Level::Debug, "duskmere::system::state", true},
        {log::Level::Trace, "duskmere::system::state", false},
        {log::Level::Debug, "duskmere", true},
        {log::Level::Info, "duskmere_other", false}, // not a module of duskmere
        {log::Level::Warn, "duskmere::noisy::x", false},
        {log::Level::Error, "duskmere::noisy", true},
        {log::Level::Debug, "norrick_gridcore", true},
        {log::Level::Info, "engine::ecs", false},
        {log::Level::Warn, "engine::ecs", true},
    };
    for (const auto& c : cases) EXPECT_EQ(f.enabled(c.level, c.target), c.enabled) << c.target;
}

TEST(Log, CaptureSinkAndInterceptedFatal) {
    const test_support::LogFilterGuard filter("info");
    log::CaptureSink sink;
    log::debug("t", "hidden {}", 1);
    log::info("t", "shown {}", 2);
    // Fatal assertion, because indexing an empty record list on the next line would be undefined.
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].message, "shown 2");
    log::ThrowOnFatal guard;
    EXPECT_THROW(log::fatal("stop"), log::FatalError);
}

// A test that changes the filter leaves the next one the filter it found, however it ends: a failed
// assertion returning early, or a throw.
TEST(Log, AFilterGuardPutsTheFilterBackOnEveryWayOut) {
    const test_support::LogFilterGuard outer("warn");
    // GoogleTest runs this statement in a separate function, so the failed assertion returns from
    // there and the test continues. If the trace check failed instead, its message would lack
    // "leaves early" and the expectation would fail.
    EXPECT_FATAL_FAILURE(
        {
            const test_support::LogFilterGuard inner("trace");
            ASSERT_TRUE(log::filter().enabled(log::Level::Trace, "t"));
            ASSERT_TRUE(false) << "leaves early";
        },
        "leaves early");
    EXPECT_FALSE(log::filter().enabled(log::Level::Info, "t"));
    EXPECT_THROW(
        {
            const test_support::LogFilterGuard inner("trace");
            throw std::runtime_error("out");
        },
        std::runtime_error);
    EXPECT_FALSE(log::filter().enabled(log::Level::Info, "t"));
    // Warn must still pass: the Info checks alone would also hold if the filter were left
    // rejecting everything.
    EXPECT_TRUE(log::filter().enabled(log::Level::Warn, "t"));
}

namespace {

// What the stdout sink wrote while `write` ran.
template <class F>
std::string stdout_of(F write) {
    // Empties text buffered earlier into the real stdout, so it can't end up in the capture.
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(file), fileno(stdout));
    write();
    // Must come before stdout is restored, or text still buffered would go to the terminal and be
    // missing from the result.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file offset with this stream, so after the writes
    // reading has to restart from the beginning.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
    return text;
}

} // namespace

// A name from a data file is written inside its own line, whatever it holds: no second line, no
// terminal escape. The capture sink records the line as the terminal gets it.
TEST(Log, DataCannotForgeLinesOrDriveTheTerminal) {
    const test_support::LogFilterGuard filter("info");
    struct Case {
        // A std::string, since one case contains a NUL byte and needs its explicit length of 5 to
        // keep the x after it.
        std::string name;
        const char* shown;
    };
    const Case cases[] = {
        {"nope\n ERROR forged log line \x1b[2J", "nope\\n ERROR forged log line \\x1b[2J"},
        {"a\r\tb\x7f", "a\\r\\tb\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"csi\xc2\x9b raw\x9b cut\xe2\x9c", "csi\\u{009b} raw\\x9b cut\\xe2\\x9c"},
        {"caf\xc3\xa9 C:\\maps", "caf\xc3\xa9 C:\\maps"}, // UTF-8 and backslashes as they are
    };
    for (const auto& c : cases) {
        // A fresh sink for each case keeps the expected count at one.
        log::CaptureSink sink;
        log::error("duskmere::spawning", "unknown template '{}'", c.name);
        ASSERT_EQ(sink.records().size(), 1u);
        EXPECT_EQ(sink.records()[0].message, std::string("unknown template '") + c.shown + "'");
    }
    const std::string line =
        stdout_of([&] { log::error("duskmere::spawning", "unknown template '{}'", cases[0].name); });
    EXPECT_EQ(line, std::string("ERROR duskmere::spawning: unknown template '") + cases[0].shown + "'\n");
    // Escaped once: a text made printable before is written unchanged.
    log::CaptureSink sink;
    log::warn("t", "{}", log::printable(cases[0].name));
    EXPECT_EQ(sink.records()[0].message, log::printable(cases[0].name));
}

TEST(Time, DurationsAreExactNanoseconds) {
    using app::Duration;
    // The nearest float to 0.4 is about 0.40000000596, so the result is rounded to 400,000,006 ns;
    // truncating would give 400,000,005.
    EXPECT_EQ(Duration::from_secs_f32(0.4f).as_nanos(), 400'000'006u);
    EXPECT_EQ(Duration::from_secs_f32(0.0f).as_nanos(), 0u);
    EXPECT_EQ(Duration::from_secs_f32(-1.0f).as_nanos(), 0u);
    EXPECT_EQ(Duration::from_secs_f32(std::numeric_limits<float>::quiet_NaN()).as_nanos(), 0u);
    EXPECT_EQ(Duration::from_secs_f32(1e30f), Duration::max());
    // Subtraction stops at zero: 5 ms minus 9 ms doesn't wrap around the unsigned count.
    EXPECT_EQ((Duration::from_millis(5) - Duration::from_millis(9)).as_nanos(), 0u);
}

TEST(Time, TimersOnceAndRepeating) {
    using app::Duration;
    app::Timer once(Duration::from_millis(100), app::TimerMode::Once);
    once.tick(Duration::from_millis(60));
    EXPECT_FALSE(once.just_finished());
    once.tick(Duration::from_millis(60));
    EXPECT_TRUE(once.just_finished());
    // 60 + 60 is 120 ms, but a one-shot timer's elapsed time is held at its 100 ms duration.
    EXPECT_EQ(once.elapsed(), Duration::from_millis(100));
    once.tick(Duration::from_millis(60));
    EXPECT_TRUE(once.finished());
    // Finishing is reported as just happened only for the tick that crosses the end, while
    // finished() stays true.
    EXPECT_FALSE(once.just_finished());

    app::Timer rep(Duration::from_millis(100), app::TimerMode::Repeating);
    rep.tick(Duration::from_millis(250));
    // 250 ms covers two full 100 ms periods in one tick, and the remaining 50 ms carries over.
    EXPECT_EQ(rep.times_finished_this_tick(), 2u);
    EXPECT_EQ(rep.elapsed(), Duration::from_millis(50));
}

TEST(Time, FirstFrameHasZeroDeltaThenManualSteps) {
    app::App a;
    a.add_plugins(app::HeadlessPlugins{});
    a.insert_resource(app::TimeUpdateStrategy::manual_duration(app::Duration::from_millis(10)));
    a.update();
    EXPECT_EQ(a.world().resource<app::Time>().delta.as_nanos(), 0u);
    a.update();
    a.update();
    EXPECT_EQ(a.world().resource<app::Time>().delta, app::Duration::from_millis(10));
    // Three updates give deltas of 0, 10 and 10 ms, so elapsed time is 20 ms rather than 30.
    EXPECT_EQ(a.world().resource<app::Time>().elapsed, app::Duration::from_millis(20));
}
