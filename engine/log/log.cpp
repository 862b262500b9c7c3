/*
 * Turns log calls into escaped lines and sends them to one destination. A line that passes the
 * filter reaches `write`, which escapes target and message, then stores them in the newest capture
 * sink or, when none lives, prints them to stdout. One mutex serialises the output, the linking of
 * sinks and the replacing of the filter. `fatal` takes its own path: an installed handler runs
 * first, and only if it returns, or none is set, is the message printed and the process aborted.
 */
#include "engine/log/log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine::log {
namespace {

// A local static is built on first use, so code running during another file's static
// initialisation still finds it constructed. The mutex is not recursive: nothing that holds it may
// call `write`, `set_filter` or a sink's constructor or destructor.
std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}
Filter& global_filter() {
    static Filter f = Filter::parse("info");
    return f;
}
// Head of a list linked through `previous_`, newest sink first; null sends lines to stdout. It
// returns a reference to the pointer so that sinks can relink it in place.
CaptureSink*& capture_head() {
    static CaptureSink* head = nullptr;
    return head;
}
FatalHandler& fatal_handler() {
    static FatalHandler handler;
    return handler;
}

// Leaves `out` untouched on failure. `Filter::parse` uses the result to tell a bare level from a
// bare target.
bool parse_level(std::string_view text, Level& out) {
    struct Entry {
        std::string_view name;
        Level level;
    };
    static constexpr Entry entries[] = {{"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
                                        {"warn", Level::Warn},   {"error", Level::Error}, {"off", Level::Off}};
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        // Only `a` is lowered, so the names in the table must stay lower case. The cast is needed
        // because `std::tolower` is undefined for negative char values.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
    };
    for (const auto& e : entries)
        if (same(text, e.name)) {
            out = e.level;
            return true;
        }
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "duskmere" matches "duskmere" and "duskmere::x" but not "duskmere_extra".
bool target_matches(std::string_view directive, std::string_view target) {
    if (!target.starts_with(directive)) return false;
    if (target.size() == directive.size()) return true;
    return target.substr(directive.size()).starts_with("::");
}

enum class Escape {
    All,   // every control character, broken UTF-8 and backslashes
    Line,  // as All, but backslashes stay: a text made printable before reads the same
    Block, // as Line, but line feeds stay
};

// A byte written as it is; bytes of UTF-8 sequences are looked at by `escape`.
bool plain(unsigned char c, Escape how) {
    if (c >= 0x20 && c < 0x7f) return c != '\\' || how != Escape::All;
    return c == '\n' && how == Escape::Block;
}

// True for every byte from 0x80 up, even in valid UTF-8: such text goes through `escape` and may
// come back unchanged.
bool needs_escape(std::string_view text, Escape how) {
    return !std::all_of(text.begin(), text.end(), [how](char c) { return plain(static_cast<unsigned char>(c), how); });
}

// `text` with the characters `how` asks for written as escapes.
std::string escape(std::string_view text, Escape how) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (plain(c, how)) {
            out += char(c);
            ++i;
            continue;
        }
        // Reached only with `Escape::All`; the other modes have already passed a backslash as
        // plain.
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        default: break;
        }
        // A well-formed UTF-8 sequence stays as it is, except the C1 controls (U+0080 to U+009F).
        std::size_t len = 0;
        // The lead byte gives the length and the top bits, and each continuation byte adds six
        // more: c3 a9 starts as 3 and becomes (3 << 6) | 0x29 = 0xe9. Bytes that can't start a
        // sequence leave `len` at 0.
        char32_t cp = 0;
        if (c >= 0xc2 && c <= 0xdf) { len = 2; cp = c & 0x1f; }
        else if (c >= 0xe0 && c <= 0xef) { len = 3; cp = c & 0x0f; }
        else if (c >= 0xf0 && c <= 0xf4) { len = 4; cp = c & 0x07; }
        // The bounds test comes first, so a sequence cut off by the end of the text is never read
        // past it.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        if (ok) {
            // Rejects overlong forms, surrogates and values past the Unicode range: e0 80 80
            // decodes to 0, below the 0x800 that three bytes must reach.
            const char32_t lowest = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            ok = cp >= lowest && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok && cp >= 0x80 && cp <= 0x9f) {
            out += fmt::format("\\u{{{:04x}}}", std::uint32_t(cp));
            i += len;
        } else if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            // Consumes a single byte, so a valid character right after a broken lead byte is still
            // kept.
            out += fmt::format("\\x{:02x}", c);
            ++i;
        }
    }
    return out;
}

} // namespace

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    case Level::Off: return "OFF";
    }
    return "?";
}

Filter Filter::parse(std::string_view directives) {
    Filter f;
    while (!directives.empty()) {
        auto comma = directives.find(',');
        auto part = trim(directives.substr(0, comma));
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would parse the
        // same text forever.
        directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
        if (part.empty()) continue;
        auto eq = part.find('=');
        Level level;
        if (eq == std::string_view::npos) {
            // A level name wins over a target of the same name, and the last bare level given
            // becomes the default.
            if (parse_level(part, level))
                f.default_level_ = level;
            else
                f.directives_.push_back({std::string(part), Level::Trace}); // a bare target enables everything
            continue;
        }
        if (parse_level(trim(part.substr(eq + 1)), level))
            f.directives_.push_back({std::string(trim(part.substr(0, eq))), level});
    }
    return f;
}

Level Filter::level_for(std::string_view target) const {
    Level level = default_level_;
    std::size_t best = 0;
    bool found = false;
    for (const auto& d : directives_) {
        // Two matching directives of equal length have the same text, so `>=` lets the later one
        // win: "net=warn,net=debug" gives Debug.
        if (target_matches(d.target, target) && (!found || d.target.size() >= best)) {
            best = d.target.size();
            level = d.level;
            found = true;
        }
    }
    return level;
}

bool Filter::enabled(Level level, std::string_view target) const {
    auto min = level_for(target);
    // Off is the highest value, so without the first test a line written at level Off would pass a
    // filter set to Off.
    return min != Level::Off && level >= min;
}

void set_filter(Filter filter) {
    std::lock_guard lock(log_mutex());
    global_filter() = std::move(filter);
}
const Filter& filter() { return global_filter(); }

void write(Level level, std::string_view target, std::string message) {
    // Escaped here, once, so that no caller can forget it: messages quote names and paths from
    // data files. A capture sink records the line as the terminal would show it.
    std::string shown_target = needs_escape(target, Escape::Line) ? escape(target, Escape::Line) : std::string(target);
    if (needs_escape(message, Escape::Line)) message = escape(message, Escape::Line);
    std::lock_guard lock(log_mutex());
    if (auto* sink = capture_head()) {
        sink->records_.push_back({level, std::move(shown_target), std::move(message)});
        return;
    }
    fmt::print(stdout, "{:>5} {}: {}\n", level_name(level), shown_target, message);
    std::fflush(stdout);
}

CaptureSink::CaptureSink() {
    std::lock_guard lock(log_mutex());
    previous_ = capture_head();
    capture_head() = this;
}
CaptureSink::~CaptureSink() {
    // Sinks may end in any order: unlink this one wherever it is in the chain.
    std::lock_guard lock(log_mutex());
    // Walks the links rather than the sinks, so the head needs no special case. With C → B → A,
    // ending B points C's `previous_` at A, and C keeps receiving.
    for (CaptureSink** link = &capture_head(); *link; link = &(*link)->previous_)
        if (*link == this) {
            *link = previous_;
            break;
        }
}
// Searches the escaped text: a line feed in the original message is found as a backslash followed
// by "n".
bool CaptureSink::contains(std::string_view text) const {
    for (const auto& r : records_)
        if (r.message.find(text) != std::string::npos) return true;
    return false;
}
// The level must be equal; a higher one does not count.
bool CaptureSink::contains(Level level, std::string_view text) const {
    for (const auto& r : records_)
        if (r.level == level && r.message.find(text) != std::string::npos) return true;
    return false;
}

void fatal(std::string message) {
    // Runs before the mutex is taken, so a handler may log. One that throws leaves here with
    // nothing printed; one that returns falls through to the abort.
    if (auto& handler = fatal_handler()) handler(message);
    {
        // Stop messages are laid out over several lines on purpose; anything else is escaped.
        const std::string shown = needs_escape(message, Escape::Block) ? escape(message, Escape::Block) : message;
        std::lock_guard lock(log_mutex());
        fmt::print(stderr, "FATAL: {}\n", shown);
        fmt::print(stdout, "FATAL: {}\n", shown);
        // `std::abort` need not flush stdio buffers, so the message could be lost without this.
        std::fflush(stdout);
    }
    std::abort();
}

// An empty handler removes the current one. The old handler is returned so that the caller can put
// it back.
FatalHandler set_fatal_handler(FatalHandler handler) {
    auto previous = std::move(fatal_handler());
    fatal_handler() = std::move(handler);
    return previous;
}

// Nested instances must end in reverse order, since each restores the handler it found.
ThrowOnFatal::ThrowOnFatal()
    : previous_(set_fatal_handler([](const std::string& m) { throw FatalError{m}; })) {}
ThrowOnFatal::~ThrowOnFatal() { set_fatal_handler(std::move(previous_)); }

// Doubling backslashes keeps the result unambiguous: a line feed becomes `\n`, while a typed
// backslash and "n" become `\\n`.
std::string printable(std::string_view text) { return escape(text, Escape::All); }

} // namespace engine::log
