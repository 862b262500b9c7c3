#pragma once
// Ignore lists of the embedded file set. Each folder of the asset tree may hold `.gitignore` and
// `.embedignore` files; their patterns follow the usual ignore-file rules (blank lines and `#`
// comments skipped, `!` re-includes, a trailing `/` matches folders only, a `/` elsewhere anchors
// the pattern to the list's folder, `*`, `?`, `[...]` and `**` wildcards). The last matching
// pattern decides, and lists in deeper folders are consulted after those above them.
#include <string>
#include <string_view>
#include <vector>

namespace engine::asset::embed {

struct IgnorePattern {
    std::string glob;      // without the leading '!', the anchoring '/' and the trailing '/'
    bool negated = false;  // a '!' line re-includes what earlier lines excluded
    bool folder_only = false;
    bool anchored = false;  // matched against the path relative to the list's folder
};

// Parses the text of one ignore list.
std::vector<IgnorePattern> parse_ignore_list(std::string_view text);

// Glob match with ignore-file wildcards; `*` and `?` stop at '/', `**` crosses folders.
bool glob_match(std::string_view pattern, std::string_view text);

// The lists that apply below one folder, stacked from the asset root downwards.
class IgnoreStack {
public:
    // Adds the patterns of a list found in `folder` (relative to the root, "" for the root).
    void push(std::string folder, std::vector<IgnorePattern> patterns);
    // Drops every list pushed for `folder` or a folder below it.
    void pop_to(std::string_view folder);
    // Whether `path` (relative to the root, '/'-separated) is left out of the set.
    bool ignored(std::string_view path, bool is_folder) const;

private:
    struct List {
        std::string folder;
        std::vector<IgnorePattern> patterns;
    };
    std::vector<List> lists_;
};

} // namespace engine::asset::embed
