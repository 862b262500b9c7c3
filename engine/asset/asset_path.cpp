/*
 * Splits asset path text into source, path and label, and rebuilds, inspects and resolves such
 * paths. Parsing cuts off the source first, then the label, and hands only the middle to the
 * normaliser, which either returns '/'-joined parts or an error quoting the whole original text.
 * Resolving a relative path builds new text and sends it through the same parser, so it meets the
 * same refusals. The accessors for folder, file name and extensions return views into the stored
 * path, valid only while that object lives unchanged.
 */
#include "engine/asset/asset_path.hpp"

#include <fmt/format.h>

namespace engine::asset {

namespace {

// Only ASCII letters, digits, '_' and '-' pass, and an empty name fails, so "://x" is refused.
bool valid_source_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Normalises `text` (a path inside a source, without source and label) into '/'-joined parts.
std::expected<std::string, std::string> normalise(std::string_view text, std::string_view original) {
    if (text.empty()) return std::unexpected(fmt::format("Refused asset path \"{}\": the path is empty", original));
    // A NUL would end the name early in any API that takes C strings.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(fmt::format("Refused asset path \"{}\": it contains a NUL character", original));
    // This must be tested before splitting: the loop below drops empty parts, so "/a" would
    // otherwise quietly become "a".
    if (text.front() == '/' || text.front() == '\\')
        return std::unexpected(
            fmt::format("Refused asset path \"{}\": absolute paths are not allowed, asset paths are relative to the "
                        "asset folder",
                        original));
    // "C:" and "C:\x" are drive paths on Windows, and "name:stream" names an alternate data
    // stream; neither belongs in an asset path.
    if (text.find(':') != std::string_view::npos)
        return std::unexpected(
            fmt::format("Refused asset path \"{}\": ':' is not allowed (drive letters and streams are refused)",
                        original));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            // Checked at each "..", not on the final result: "a/../../b" empties the list at the
            // first ".." and is refused at the second, although it ends in a name.
            if (parts.empty())
                return std::unexpected(
                    fmt::format("Refused asset path \"{}\": it leads outside the asset folder", original));
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // After the last part, end is text.size(), so start moves one past it and the loop stops.
        start = end + 1;
    }
    // Reached by texts such as "." or "a/..", whose parts all cancel out.
    if (parts.empty())
        return std::unexpected(fmt::format("Refused asset path \"{}\": it names no file", original));
    std::string out;
    for (std::string_view part : parts) {
        if (!out.empty()) out.push_back('/');
        out.append(part);
    }
    return out;
}

} // namespace

std::expected<AssetPath, std::string> AssetPath::parse(std::string_view text) {
    AssetPath result;
    std::string_view rest = text;
    if (auto sep = rest.find("://"); sep != std::string_view::npos) {
        std::string_view source = rest.substr(0, sep);
        if (!valid_source_name(source))
            return std::unexpected(fmt::format("Refused asset path \"{}\": \"{}\" is not a valid source name", text, source));
        result.source_ = std::string(source);
        rest.remove_prefix(sep + 3);
    }
    // The label is removed before normalising, so slashes, dots and colons inside it are kept as
    // they are.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view label = rest.substr(hash + 1);
        if (label.empty())
            return std::unexpected(fmt::format("Refused asset path \"{}\": the label after '#' is empty", text));
        if (label.find('\0') != std::string_view::npos)
            return std::unexpected(fmt::format("Refused asset path \"{}\": the label contains a NUL character", text));
        result.label_ = std::string(label);
        rest = rest.substr(0, hash);
    }
    auto path = normalise(rest, text);
    if (!path) return std::unexpected(std::move(path.error()));
    result.path_ = std::move(*path);
    return result;
}

AssetPath AssetPath::without_label() const {
    AssetPath copy = *this;
    copy.label_.clear();
    return copy;
}

AssetPath AssetPath::with_label(std::string label) const {
    AssetPath copy = *this;
    copy.label_ = std::move(label);
    return copy;
}

std::optional<std::string_view> AssetPath::parent() const {
    // The stored path uses only '/' after parsing, so '\' needs no search here.
    auto slash = path_.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return std::string_view(path_).substr(0, slash);
}

std::string_view AssetPath::file_name() const {
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(slash + 1);
}

std::vector<std::string_view> AssetPath::extensions() const {
    std::vector<std::string_view> out;
    std::string_view name = file_name();
    // A leading dot (".gitignore") marks a hidden file, not an extension.
    std::size_t from = name.empty() || name.front() != '.' ? 0 : 1;
    for (std::size_t dot = name.find('.', from); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
        // A trailing dot adds nothing: "a.b." gives only "b.".
        if (dot + 1 < name.size()) out.push_back(name.substr(dot + 1));
    }
    return out;
}

// The label of this path is not carried over; the result has one only if the relative text brings
// its own '#'. From "a/b/c.json", "../x.png" is joined as "a/b/../x.png" and parses to "a/x.png".
std::expected<AssetPath, std::string> AssetPath::resolve(std::string_view relative) const {
    std::string joined;
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) {
        // Only one leading separator is dropped, so "//x" still starts with '/' and the parser
        // refuses it.
        joined = std::string(relative.substr(1));
    } else if (auto folder = parent()) {
        joined = fmt::format("{}/{}", *folder, relative);
    } else {
        joined = std::string(relative);
    }
    // Without this test, text joined for a file at the root of the default source could be parsed
    // as naming another source.
    if (relative.find("://") != std::string_view::npos)
        return std::unexpected(
            fmt::format("Refused asset path \"{}\" (relative to \"{}\"): a relative path cannot name a source",
                        relative, to_string()));
    std::string text = source_.empty() ? joined : fmt::format("{}://{}", source_, joined);
    auto parsed = parse(text);
    if (!parsed)
        return std::unexpected(fmt::format("{} (resolved from \"{}\" relative to \"{}\")", parsed.error(), relative,
                                           to_string()));
    return parsed;
}

std::string AssetPath::to_string() const {
    std::string out;
    // The default source gets no prefix, since the parser refuses an empty name before "://".
    if (!source_.empty()) out = source_ + "://";
    out += path_;
    if (!label_.empty()) {
        out.push_back('#');
        out += label_;
    }
    return out;
}

} // namespace engine::asset
