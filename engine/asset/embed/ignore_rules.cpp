/*
 * Parses gitignore-style lists and decides whether a path is ignored. parse_ignore_list() turns
 * each useful line into a pattern with its flags, and IgnoreStack keeps the patterns with the
 * folder they came from. ignored() runs a path through the lists that cover it, in push order, and
 * the last match decides, so outer lists must be pushed before inner ones. Globs are matched by
 * recursion over the stars, while other characters advance in a plain loop.
 */
#include "engine/asset/embed/ignore_rules.hpp"

#include <algorithm>

namespace engine::asset::embed {

namespace {

std::string_view trim_trailing_spaces(std::string_view line) {
    // A space escaped with a backslash stays part of the pattern.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        // Outer blanks go one at a time until the one right after the backslash is last, so an
        // escaped space survives even with more spaces behind it.
        if (line.size() >= 2 && line[line.size() - 2] == '\\') break;
        line.remove_suffix(1);
    }
    return line;
}

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Keep escapes that glob_match understands inside character classes and wildcards.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == ' ' || text[i + 1] == '#' || text[i + 1] == '!')) {
            ++i;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Matches one bracket expression at pattern[pi] against c; on success sets `next` past the ']'.
bool match_class(std::string_view pattern, std::size_t pi, char c, std::size_t& next, bool& valid) {
    std::size_t i = pi + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    // A ']' in first place is a member, not the end: `[]a]` matches ']' or 'a'.
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char lo = pattern[i];
        if (lo == '\\' && i + 1 < pattern.size()) lo = pattern[++i];
        char hi = lo;
        // A '-' just before the closing bracket is no range, so `[a-]` matches 'a' or '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            hi = pattern[i + 2];
            if (hi == '\\' && i + 3 < pattern.size()) {
                hi = pattern[i + 3];
                ++i;
            }
            i += 2;
        }
        if (c >= lo && c <= hi) matched = true;
        ++i;
    }
    if (i >= pattern.size()) {  // no closing bracket: the '[' is an ordinary character
        valid = false;
        return false;
    }
    valid = true;
    next = i + 1;
    // Even a negated class refuses a slash, so `[!a]` cannot cross into another folder.
    return matched != negate && c != '/';
}

bool match_from(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
    while (pi < p.size()) {
        char pc = p[pi];
        if (pc == '*') {
            bool double_star = pi + 1 < p.size() && p[pi + 1] == '*';
            if (double_star) {
                std::size_t after = pi;
                while (after < p.size() && p[after] == '*') ++after;
                if (after == p.size()) return true;  // trailing "**": everything below
                if (p[after] == '/') {
                    // "**/" matches zero or more whole folders.
                    if (match_from(p, after + 1, t, ti)) return true;
                    for (std::size_t k = ti; k < t.size(); ++k) {
                        if (t[k] == '/' && match_from(p, after + 1, t, k + 1)) return true;
                    }
                    return false;
                }
                // Without a slash behind it, a double star may cross folders: `a**c` matches
                // `a/b/c`.
                for (std::size_t k = ti; k <= t.size(); ++k) {
                    if (match_from(p, after, t, k)) return true;
                }
                return false;
            }
            // The range includes the end of the text, so a star can match nothing: `a*` matches
            // `a`.
            for (std::size_t k = ti; k <= t.size(); ++k) {
                if (match_from(p, pi + 1, t, k)) return true;
                // The position at the slash is tried first, then the search ends, so a single star
                // stays within one name.
                if (k < t.size() && t[k] == '/') break;
            }
            return false;
        }
        if (ti >= t.size()) return false;
        if (pc == '?') {
            if (t[ti] == '/') return false;
            ++pi;
            ++ti;
            continue;
        }
        if (pc == '[') {
            std::size_t next = 0;
            bool valid = false;
            bool ok = match_class(p, pi, t[ti], next, valid);
            if (valid) {
                if (!ok) return false;
                pi = next;
                ++ti;
                continue;
            }
        }
        // A backslash that ends the pattern has nothing to escape and is compared as itself.
        if (pc == '\\' && pi + 1 < p.size()) pc = p[++pi];
        if (pc != t[ti]) return false;
        ++pi;
        ++ti;
    }
    // The whole text must be used up: `foo` does not match `foobar`.
    return ti == t.size();
}

bool pattern_matches(const IgnorePattern& pattern, std::string_view relative, bool is_folder) {
    if (pattern.folder_only && !is_folder) return false;
    if (pattern.anchored) return glob_match(pattern.glob, relative);
    // Unanchored patterns see only the last name, so `build` matches the folder `a/build` but not
    // `a/build/x.o`. Skipping the contents of an ignored folder is left to the caller, which must
    // not descend into it.
    auto slash = relative.rfind('/');
    std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    return glob_match(pattern.glob, name);
}

} // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return match_from(pattern, 0, text, 0); }

std::vector<IgnorePattern> parse_ignore_list(std::string_view text) {
    std::vector<IgnorePattern> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_trailing_spaces(line);
        if (line.empty() || line.front() == '#') continue;
        IgnorePattern pattern;
        if (line.front() == '!') {
            pattern.negated = true;
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/') {
            // The trailing slash goes before the search for other slashes, so `build/` stays
            // unanchored and applies at every depth below the list.
            pattern.folder_only = true;
            while (!line.empty() && line.back() == '/') line.remove_suffix(1);
        }
        // A slash at the start or in the middle ties the pattern to the list's own folder.
        if (line.find('/') != std::string_view::npos) pattern.anchored = true;
        while (!line.empty() && line.front() == '/') line.remove_prefix(1);
        // Lines such as `!` or `/` have nothing left by now and add no pattern.
        if (line.empty()) continue;
        // Unescaping waits until the comment and negation tests are done: `\#a` passes both
        // because it starts with a backslash, then becomes `#a`.
        pattern.glob = unescape(line);
        out.push_back(std::move(pattern));
    }
    return out;
}

void IgnoreStack::push(std::string folder, std::vector<IgnorePattern> patterns) {
    if (patterns.empty()) return;
    lists_.push_back({std::move(folder), std::move(patterns)});
}

void IgnoreStack::pop_to(std::string_view folder) {
    std::erase_if(lists_, [&](const List& list) {
        if (list.folder.size() < folder.size()) return false;
        if (list.folder.compare(0, folder.size(), folder) != 0) return false;
        // Drops the folder's own lists and those of its subfolders. The slash test keeps the list
        // of `ab` when `a` is popped; an empty folder clears the stack.
        return list.folder.size() == folder.size() || folder.empty() || list.folder[folder.size()] == '/';
    });
}

bool IgnoreStack::ignored(std::string_view path, bool is_folder) const {
    bool ignored = false;
    for (const List& list : lists_) {
        std::string_view relative = path;
        if (!list.folder.empty()) {
            // A list covers only what lies below its folder, not the folder itself, and the slash
            // test keeps the list of `a` away from `ab/x`.
            if (path.size() <= list.folder.size() || path.compare(0, list.folder.size(), list.folder) != 0 ||
                path[list.folder.size()] != '/') {
                continue;
            }
            relative = path.substr(list.folder.size() + 1);
        }
        for (const IgnorePattern& pattern : list.patterns) {
            // Later matches override earlier ones: after `*.png` and `!logo.png`, `logo.png` is
            // kept and `b.png` is ignored.
            if (pattern_matches(pattern, relative, is_folder)) ignored = !pattern.negated;
        }
    }
    return ignored;
}

} // namespace engine::asset::embed
