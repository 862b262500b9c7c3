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

// `text` fit for one line of a screen or an error text: control characters (terminal escapes
// among them), bytes that are not UTF-8 and backslashes are written as escapes ("\n", "\x1b",
// "\u{009b}", "\\"). The log escapes every line it writes the same way, backslashes apart, so a
// text made printable before reads the same in the log.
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
// Writes one line. Control characters and broken UTF-8 in the target and the message are written
// as escapes (as `printable` does, backslashes apart), so a name taken from a data file can neither
// start a line of its own nor drive the terminal.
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

// Collects every record written while it lives, instead of stdout (the filter still applies).
// Records hold the target and message escaped exactly as the stdout line shows them. Tests use it
// to assert log lines. The newest live sink receives the records; sinks may be destroyed in any
// order.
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

// Programming errors: prints the message at error level and aborts. Its line breaks are kept (stop
// messages are laid out over several lines); other control characters are escaped. The handler
// gets the message as given: tests may install one (for example one that throws) to observe the
// stop instead.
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
