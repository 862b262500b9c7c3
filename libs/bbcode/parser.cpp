/*
 * Turns bracket markup into a tree of nodes, using a loop over byte offsets and an explicit stack
 * of open elements. bbcode_parse_variant checks the length, then builds a Parser for that one
 * input and runs it once. At a given position, run() tries the innermost element's closing tag,
 * then an opening tag, and otherwise takes text; a finished element moves into its parent's
 * children or the top-level list. Tag names stay views into the input during the parse, while the
 * returned nodes own copies of their text.
 */
#include "libs/bbcode/parser.hpp"

#include <cstring>
#include <limits>
#include <utility>

namespace norrick_bbcode {

namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// ASCII letters and digits only: in "[my-tag]" the name stops at "-", where "=" or "]" would have
// to follow, so the whole stays text.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes outside A-Z pass through unchanged, including those of UTF-8 sequences, and the locale
// plays no part.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// Finds the next byte of a small set at or after a position, remembering its last answer: every
// "[" of the input may look ahead for the end of its value or of its text, and without the memory
// "[a=x" repeated would rescan the rest of the input once per bracket. A query inside the span of
// the previous scan has the same answer, and the parse asks at (nearly) increasing positions.
class Finder {
  public:
    Finder(std::string_view input, std::string_view bytes) : input_(input), bytes_(bytes) {}

    // Position of the next byte from the set at or after `from`, or the input's length.
    std::size_t next(std::size_t from) {
        // A query equal to found_ is also a hit, because found_ is itself a matching byte or the
        // input's end. For "[" in "[b]xx[/b]", a scan from 3 finds 5; queries from 3 to 5 then
        // reuse it, and 6 scans again.
        if (from_ != NONE && from >= from_ && from <= found_)
            return found_;
        std::size_t found = input_.size();
        if (bytes_.size() == 1) {
            // The bound check keeps the length passed to memchr from wrapping when the query is at
            // the end of the input.
            if (from < input_.size())
                if (const void* hit = std::memchr(input_.data() + from, bytes_[0], input_.size() - from))
                    found = static_cast<std::size_t>(static_cast<const char*>(hit) - input_.data());
        } else {
            found = input_.find_first_of(bytes_, from);
            if (found == std::string_view::npos)
                found = input_.size();
        }
        from_ = from;
        found_ = found;
        return found;
    }

  private:
    std::string_view input_;
    std::string_view bytes_;
    std::size_t from_ = NONE;
    std::size_t found_ = NONE;
};

// Decimal unsigned 32-bit number with an optional "+"; 12 for anything else.
std::uint32_t read_size(const std::optional<std::string_view>& param) {
    constexpr std::uint32_t fallback = 12;
    if (!param)
        return fallback;
    std::string_view digits = *param;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return fallback;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the number is. "4294967295" is accepted,
        // "4294967296" gives 12.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return fallback;
    }
    return static_cast<std::uint32_t>(value);
}

// Copies the text so that the tag does not point into the caller's input; a missing parameter
// stays distinct from an empty one.
std::optional<std::string> owned(const std::optional<std::string_view>& text) {
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

// The tag a name stands for; nothing for an unknown name when unknown tags are not allowed.
std::optional<BbcodeTag> recognise(std::string_view name, const std::optional<std::string_view>& param,
                                   bool allow_unknown) {
    if (equals_folded(name, "b"))
        return BbcodeTag{BbcodeTag::Bold{}};
    if (equals_folded(name, "i"))
        return BbcodeTag{BbcodeTag::Italic{}};
    if (equals_folded(name, "u"))
        return BbcodeTag{BbcodeTag::Underline{}};
    if (equals_folded(name, "s"))
        return BbcodeTag{BbcodeTag::Strikethrough{}};
    // Here a missing and an empty parameter end up the same, unlike for url and quote: "[url]" has
    // no target, "[url=""]" has an empty one.
    if (equals_folded(name, "color"))
        return BbcodeTag{BbcodeTag::Color{param ? std::string(*param) : std::string()}};
    if (equals_folded(name, "size"))
        return BbcodeTag{BbcodeTag::Size{read_size(param)}};
    if (equals_folded(name, "url"))
        return BbcodeTag{BbcodeTag::Url{owned(param)}};
    if (equals_folded(name, "img"))
        return BbcodeTag{BbcodeTag::Image{}};
    if (equals_folded(name, "code"))
        return BbcodeTag{BbcodeTag::Code{}};
    if (equals_folded(name, "quote"))
        return BbcodeTag{BbcodeTag::Quote{owned(param)}};
    if (!allow_unknown)
        return std::nullopt;
    return BbcodeTag{BbcodeTag::Custom{std::string(name), owned(param)}};
}

struct OpeningTag {
    BbcodeTag tag;
    std::string_view name; // as written, for matching the closing tag
    std::size_t end;       // just after the "]"
};

// An element whose end has not been reached. Its children gather here until it is closed, and
// start lets the parse go back to its "[" if the element is given up.
struct Open {
    BbcodeTag tag;
    std::string_view name;
    std::size_t start; // the "[" of the opening tag
    std::vector<BbcodeNode> children;
};

// Holds a view of the input and a reference to the config, so both must outlive it. The last entry
// of open_ is the innermost element.
class Parser {
  public:
    Parser(std::string_view input, const BbcodeConfig& config)
        : input_(input), config_(config), brackets_(input, "["), value_ends_(input, "] "),
          quotes_(input, "\"") {}

    std::variant<std::vector<BbcodeNode>, BbcodeParseError> run();

  private:
    std::optional<OpeningTag> opening_tag(std::size_t pos);
    bool closing_tag_at(std::size_t pos, std::string_view name) const;
    // Where a finished node belongs at the current level. The reference must not be kept across a
    // change to open_.
    std::vector<BbcodeNode>& output() { return open_.empty() ? top_ : open_.back().children; }
    void close_innermost();

    std::string_view input_;
    const BbcodeConfig& config_;
    Finder brackets_;
    Finder value_ends_;
    Finder quotes_;
    std::vector<BbcodeNode> top_;
    std::vector<Open> open_;
};

// Reads a tag without moving the parse position or touching open_, so an empty result leaves the
// caller free to treat the "[" as something else. For "[color=red]" at 0 the name ends at 6, the
// value spans 7 to 10 and end is 11.
std::optional<OpeningTag> Parser::opening_tag(std::size_t pos) {
    const std::size_t n = input_.size();
    if (pos >= n || input_[pos] != '[')
        return std::nullopt;
    std::size_t i = pos + 1;
    while (i < n && is_name_char(input_[i]))
        ++i;
    if (i == pos + 1)
        return std::nullopt;
    const std::string_view name = input_.substr(pos + 1, i - pos - 1);

    std::optional<std::string_view> param;
    if (i < n && input_[i] == '=') {
        const std::size_t value = i + 1;
        if (value < n && input_[value] == '"') {
            // Within quotes, spaces and "]" belong to the value: "[url="a]b"]" has the parameter
            // "a]b". With no second quote in the rest of the input, the value is read as unquoted
            // and keeps its leading quote.
            const std::size_t close = quotes_.next(value + 1);
            if (close < n) {
                param = input_.substr(value + 1, close - value - 1);
                i = close + 1;
            }
        }
        if (!param) {
            const std::size_t end = value_ends_.next(value);
            // An empty unquoted value sets no parameter and leaves i on the "=", so the "]" check
            // below turns "[size=]" down.
            if (end > value) {
                param = input_.substr(value, end - value);
                i = end;
            }
        }
    }
    // Rejects whatever follows the name or value other than "]", such as the space in "[size=12 ]"
    // or the end of the input.
    if (i >= n || input_[i] != ']')
        return std::nullopt;
    auto tag = recognise(name, param, config_.allow_unknown_tags);
    if (!tag)
        return std::nullopt;
    return OpeningTag{std::move(*tag), name, i + 1};
}

bool Parser::closing_tag_at(std::size_t pos, std::string_view name) const {
    const std::size_t n = input_.size();
    const std::size_t end = pos + 2 + name.size();
    // The range test comes first because it also covers the two reads at pos. For "[/b]" at 0, end
    // is 3, so at least 4 bytes are needed.
    if (end >= n || input_[pos] != '[' || input_[pos + 1] != '/' || input_[end] != ']')
        return false;
    // The opening name has only letters and digits, so an equal run here is a whole name.
    return equals_folded(input_.substr(pos + 2, name.size()), name);
}

void Parser::close_innermost() {
    // The element has to leave the stack before output() is called; otherwise output() would name
    // its own children instead of its parent's.
    Open element = std::move(open_.back());
    open_.pop_back();
    output().push_back(BbcodeNode{BbcodeNode::Element{std::move(element.tag), std::move(element.children)}});
}

std::variant<std::vector<BbcodeNode>, BbcodeParseError> Parser::run() {
    const std::size_t n = input_.size();
    std::size_t pos = 0;
    // Set when the element that began at `pos` has just failed: its "[" takes the text path at the
    // enclosing level instead of being parsed again there.
    bool failed_here = false;

    while (true) {
        const bool top_level = open_.empty();
        if (top_level && pos == n)
            break;
        // Without this skip, a failed element at the top level would be opened again from the same
        // "[" and the loop would not end.
        if (!failed_here) {
            if (!top_level && closing_tag_at(pos, open_.back().name)) {
                pos += 3 + open_.back().name.size();
                close_innermost();
                continue;
            }
            if (auto tag = opening_tag(pos)) {
                // Counts only elements open at this moment, not siblings already closed. With
                // max_depth 1, "[b][i]" fails at position 6, just after the second tag, and the
                // nodes built so far are discarded.
                if (open_.size() >= config_.max_depth) {
                    return BbcodeParseError{
                        BbcodeError{BbcodeError::ParseFailed{"parser: TooLarge"}},
                        tag->end,
                    };
                }
                open_.push_back(Open{std::move(tag->tag), tag->name, pos, {}});
                pos = tag->end;
                continue;
            }
        }
        failed_here = false;

        if (top_level) {
            // A "[" that starts no element becomes a text node of its own.
            const std::size_t next = brackets_.next(pos);
            // Taking one byte when the "[" is right here guarantees progress. Neighbouring text
            // nodes are not merged.
            const std::size_t end = next == pos ? pos + 1 : next;
            top_.push_back(BbcodeNode{BbcodeNode::Text{std::string(input_.substr(pos, end - pos))}});
            pos = end;
            continue;
        }
        // Closes one level per pass until the stack is empty: with auto_close_tags on, "[b][i]x"
        // becomes bold holding italic holding "x".
        if (pos == n) {
            close_innermost();
            continue;
        }
        const std::size_t next = brackets_.next(pos);
        if (next == pos) {
            // A "[" that is neither our closing tag nor a child: the enclosing level deals with it.
            close_innermost();
            continue;
        }
        open_.back().children.push_back(
            BbcodeNode{BbcodeNode::Text{std::string(input_.substr(pos, next - pos))}});
        pos = next;
        if (pos == n && !config_.auto_close_tags) {
            // Drops the element with its children and returns to its "[". For "[b]x" this leaves
            // the text nodes "[" and "b]x".
            pos = open_.back().start;
            open_.pop_back();
            failed_here = true;
        }
    }
    // top_ is a member, so without the move the whole tree would be copied. It also leaves the
    // parser spent.
    return std::move(top_);
}

} // namespace

// std::visit needs an overload for each alternative, so adding an error kind without a message
// here does not compile.
std::string to_string(const BbcodeError& error) {
    struct Display {
        std::string operator()(const BbcodeError::InputTooLong& e) const {
            return "input too long (max: " + std::to_string(e.max) + " bytes)";
        }
        std::string operator()(const BbcodeError::UnclosedTag& e) const {
            return "unclosed tag: [" + e.name + "]";
        }
        std::string operator()(const BbcodeError::MismatchedClosingTag& e) const {
            return "mismatched closing tag: expected [/" + e.expected + "], found [/" + e.found + "]";
        }
        std::string operator()(const BbcodeError::UnexpectedClosingTag& e) const {
            return "unexpected closing tag: [/" + e.name + "]";
        }
        std::string operator()(const BbcodeError::MaxDepthExceeded& e) const {
            return "maximum nesting depth exceeded (max: " + std::to_string(e.max) + ")";
        }
        std::string operator()(const BbcodeError::InvalidParameter& e) const {
            return "invalid parameter for tag [" + e.name + "]: " + e.message;
        }
        std::string operator()(const BbcodeError::UnknownTag& e) const {
            return "unknown tag: [" + e.name + "]";
        }
        std::string operator()(const BbcodeError::InvalidTagSyntax&) const { return "invalid tag syntax"; }
        std::string operator()(const BbcodeError::ParseFailed& e) const {
            return "parse failed: " + e.message;
        }
    };
    return std::visit(Display{}, error.value);
}

// A rejected length with a limit of 10 reads "BBCode parse error at position 0: input too long
// (max: 10 bytes)".
std::string to_string(const BbcodeParseError& error) {
    return "BBCode parse error at position " + std::to_string(error.position) + ": " + to_string(error.error);
}

std::variant<std::vector<BbcodeNode>, BbcodeParseError> bbcode_parse_variant(std::string_view input,
                                                                             const BbcodeConfig& config) {
    // An input of exactly max_input_len bytes is still accepted.
    if (input.size() > config.max_input_len)
        return BbcodeParseError{BbcodeError{BbcodeError::InputTooLong{config.max_input_len}}, 0};
    return Parser(input, config).run();
}

} // namespace norrick_bbcode
