#pragma once
// Leveled logging with an explicit target per line (the module path) and a directive filter
// such as "warn,duskmere=debug". Targets match directives by module-path prefix; the longest
// matching directive wins.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// `text` fit for one line of the log: control characters (terminal escapes among them), bytes
// that are not UTF-8 and backslashes are written as escapes, so a path or a message taken from a
// data file cannot fake log lines or drive the terminal.
std::string printable(std::string_view text);

std::string_view level_name(Level level);

class Filter {
public:
    // Parses "warn,duskmere=debug,norrick_gridcore=debug". Level names are case-insensitive
    // ("WARN" is a level, not a target); unknown level names after '=' are ignored.
    static Filter parse(std::string_view directives);
    bool enabled(Level level, std::string_view target) const;
    Level level_for(std::string_view target) const;

private:
    struct Directive {
        std::string target;
        Level level;
    };
    Level default_level_ = Level::Info;
    std::vector<Directive> directives_;
};

struct Record {
    Level level;
    std::string target;
    std::string message;
};

void set_filter(Filter filter);
const Filter& filter();
void write(Level level, std::string_view target, std::string message);

template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args) {
    if (!filter().enabled(level, target)) return;
    write(level, target, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Trace, target, f, std::forward<A>(a)...); }
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Debug, target, f, std::forward<A>(a)...); }
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Info, target, f, std::forward<A>(a)...); }
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Warn, target, f, std::forward<A>(a)...); }
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) { log(Level::Error, target, f, std::forward<A>(a)...); }

// Collects every record written while it lives (regardless of the filter's stdout decision,
// the filter still applies). Tests use it to assert log lines. The newest live sink receives the
// records; sinks may be destroyed in any order.
class CaptureSink {
public:
    CaptureSink();
    ~CaptureSink();
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;
    const std::vector<Record>& records() const { return records_; }
    bool contains(std::string_view text) const;
    bool contains(Level level, std::string_view text) const;
    void clear() { records_.clear(); }

private:
    friend void write(Level, std::string_view, std::string);
    std::vector<Record> records_;
    CaptureSink* previous_;
};

// Programming errors: prints the message at error level and aborts. Tests may install a handler
// (for example one that throws) to observe the stop instead.
using FatalHandler = std::function<void(const std::string&)>;
[[noreturn]] void fatal(std::string message);
FatalHandler set_fatal_handler(FatalHandler handler);

struct FatalError {
    std::string message;
};

// Installs a fatal handler that throws FatalError for its lifetime.
class ThrowOnFatal {
public:
    ThrowOnFatal();
    ~ThrowOnFatal();

private:
    FatalHandler previous_;
};

} // namespace engine::log
