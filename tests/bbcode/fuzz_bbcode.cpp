// libFuzzer target for the markup parser: no input may crash it, trees stay within the depth
// limit, error positions lie inside the input, and the result equals that of a plain recursive
// parser written step by step from the grammar (slow, but short inputs keep it cheap).

#include "libs/bbcode/parser.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace norrick_bbcode;

// __builtin_trap, unlike assert, still fires when NDEBUG is defined, and libFuzzer reports the
// trap as a crash along with the input that caused it.
void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Text adds nothing and an element adds one to its deepest child, so "[b][i]x[/i][/b]" gives 2 and
// a list of plain text gives 0.
std::size_t depth_of(const std::vector<BbcodeNode>& nodes) {
    std::size_t deepest = 0;
    for (const auto& node : nodes)
        if (const auto* element = node.element())
            deepest = std::max(deepest, 1 + depth_of(element->children));
    return deepest;
}

// The reference: recursion as the grammar reads, rescanning freely.
struct Reference {
    // A view of the caller's bytes, which must outlive this object; the nodes copy what they keep
    // into strings.
    std::string_view in;
    BbcodeConfig config;
    // Number of elements open at this moment. element() raises it once an opening tag is accepted,
    // and every return after that must lower it again, or later siblings would hit the limit too
    // early.
    std::size_t depth = 0;

    // Soft and Hard are handled alike by the callers: the "[" is left for them to treat as text.
    // Depth alone stops the whole parse.
    enum class Fail { Soft, Hard, Depth };
    struct Result {
        std::optional<BbcodeNode> node;
        // On success the offset just past the element, on Depth the error position; the callers do
        // not read it for the other failures.
        std::size_t pos = 0;
        Fail fail = Fail::Soft;
    };

    // The cast matters because a negative char passed to isalnum is undefined behaviour, and fuzz
    // input is full of bytes above 127.
    static bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
    static std::string lower(std::string_view s) {
        std::string out(s);
        for (auto& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    std::size_t text_end(std::size_t pos) const {
        const auto next = in.find('[', pos);
        return next == std::string_view::npos ? in.size() : next;
    }

    Result element(std::size_t pos) {
        const std::size_t n = in.size();
        if (pos >= n || in[pos] != '[')
            return {};
        std::size_t i = pos + 1;
        while (i < n && name_char(in[i]))
            ++i;
        // "[]" stops here, and so does "[/b]", since "/" is no name character: a closing tag can
        // never be read as an element.
        if (i == pos + 1)
            return {};
        const std::string_view name = in.substr(pos + 1, i - pos - 1);
        std::optional<std::string> param;
        if (i < n && in[i] == '=') {
            const std::size_t v = i + 1;
            // A quoted value may contain "]" and spaces, and may be empty. Without a second quote
            // the unquoted form below takes over, so [quote="open] gets the value "open with its
            // leading quote kept.
            if (v < n && in[v] == '"') {
                const auto close = in.find('"', v + 1);
                if (close != std::string_view::npos) {
                    param = std::string(in.substr(v + 1, close - v - 1));
                    i = close + 1;
                }
            }
            if (!param) {
                std::size_t e = v;
                while (e < n && in[e] != ']' && in[e] != ' ')
                    ++e;
                // An unquoted value needs at least one character. For "[color=]" i stays on the
                // "=", and the check for "]" below then rejects the tag; "[url=a b]" fails there
                // too, with i on the space.
                if (e > v) {
                    param = std::string(in.substr(v, e - v));
                    i = e;
                }
            }
        }
        // Lookup and closing tags go by the lowercase name, while Custom keeps the spelling as
        // written, so [FooBar] can be closed by [/foobar].
        const std::string low = lower(name);
        const bool known = low == "b" || low == "i" || low == "u" || low == "s" || low == "color" ||
                           low == "size" || low == "url" || low == "img" || low == "code" || low == "quote";
        if (!known && !config.allow_unknown_tags)
            return {std::nullopt, 0, Fail::Hard};
        if (i >= n || in[i] != ']')
            return {};
        ++i;
        // i is already past the "]", so the error position is the offset after the tag that went
        // too deep: with a limit of 32, the 33rd "[b]" in a row reports 99.
        if (depth >= config.max_depth)
            return {std::nullopt, i, Fail::Depth};
        BbcodeTag tag;
        if (low == "b")
            tag = {BbcodeTag::Bold{}};
        else if (low == "i")
            tag = {BbcodeTag::Italic{}};
        else if (low == "u")
            tag = {BbcodeTag::Underline{}};
        else if (low == "s")
            tag = {BbcodeTag::Strikethrough{}};
        else if (low == "color")
            tag = {BbcodeTag::Color{param.value_or("")}};
        else if (low == "size") {
            // The fallback for a missing value and for one that is not a 32-bit decimal number.
            std::uint32_t size = 12;
            if (param) {
                std::string_view d = *param;
                if (!d.empty() && d[0] == '+')
                    d.remove_prefix(1);
                unsigned long long v = 0;
                bool ok = !d.empty();
                for (char c : d) {
                    // Testing v before it is multiplied keeps it below about 4.3e10, far from
                    // overflowing. A last digit that passes the limit, as in 4294967296, is only
                    // caught by the check after the loop.
                    if (c < '0' || c > '9' || v > 4294967295ull) {
                        ok = false;
                        break;
                    }
                    v = v * 10 + static_cast<unsigned>(c - '0');
                }
                if (ok && v <= 4294967295ull)
                    size = static_cast<std::uint32_t>(v);
            }
            tag = {BbcodeTag::Size{size}};
        } else if (low == "url")
            tag = {BbcodeTag::Url{param}};
        else if (low == "img")
            tag = {BbcodeTag::Image{}};
        else if (low == "code")
            tag = {BbcodeTag::Code{}};
        else if (low == "quote")
            tag = {BbcodeTag::Quote{param}};
        else
            tag = {BbcodeTag::Custom{std::string(name), param}};

        ++depth;
        BbcodeNode::Element el{tag, {}};
        while (true) {
            // The closing tag has to be tried first: element() refuses "[/", and the element would
            // then end with its own closing tag left over as text.
            if (in.substr(i, 2) == "[/") {
                std::size_t j = i + 2;
                while (j < n && name_char(in[j]))
                    ++j;
                // Comparing lengths first stops "[/bb]" from closing [b], as only the first
                // name.size() characters are compared after that.
                if (j - i - 2 == name.size() && lower(in.substr(i + 2, name.size())) == low && j < n &&
                    in[j] == ']') {
                    i = j + 1;
                    break;
                }
            }
            Result child = element(i);
            if (child.node) {
                el.children.push_back(std::move(*child.node));
                i = child.pos;
                continue;
            }
            if (child.fail == Fail::Depth) {
                --depth;
                return child;
            }
            if (i >= n)
                break;
            const std::size_t e = text_end(i);
            // A "[" that opens nothing ends this element without being consumed, so the enclosing
            // element can still match it: in "[i][b]x[/i]" the bold ends at "[/i]", which then
            // closes the italic.
            if (e == i)
                break;
            el.children.push_back(BbcodeNode{BbcodeNode::Text{std::string(in.substr(i, e - i))}});
            i = e;
            if (i >= n) {
                // Matters only when a text run reaches the end of input. Input that ends right
                // after a tag, as in "[b]", leaves through the break above and yields an element
                // either way.
                if (config.auto_close_tags)
                    break;
                --depth;
                return {std::nullopt, i, Fail::Hard};
            }
        }
        --depth;
        return {BbcodeNode{std::move(el)}, i, Fail::Soft};
    }

    std::variant<std::vector<BbcodeNode>, std::size_t> parse() {
        std::vector<BbcodeNode> out;
        std::size_t pos = 0;
        while (pos < in.size()) {
            Result r = element(pos);
            if (r.node) {
                out.push_back(std::move(*r.node));
                pos = r.pos;
                continue;
            }
            if (r.fail == Fail::Depth)
                return r.pos;
            std::size_t e = text_end(pos);
            // A stray "[" becomes a text node of its own, which also guarantees progress.
            // Neighbouring text is not merged: "a[b" gives three nodes, and the comparison expects
            // the same split from the parser.
            if (e == pos)
                e = pos + 1;
            out.push_back(BbcodeNode{BbcodeNode::Text{std::string(in.substr(pos, e - pos))}});
            pos = e;
        }
        return out;
    }
};

} // namespace

// The first byte sets the depth limit, three bits of the second set the other options, and the
// rest is the markup. Changing this layout changes what saved corpus inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    BbcodeConfig config;
    // Limits from 0 to 39 can be crossed by short inputs, as one level costs as little as the
    // three bytes of "[b]".
    config.max_depth = data[0] % 40;
    config.allow_unknown_tags = (data[1] & 1) == 0;
    config.auto_close_tags = (data[1] & 2) == 0;
    config.max_input_len = (data[1] & 4) ? 64 : 524288;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    const auto result = bbcode_parse_variant(input, config);
    const auto* error = std::get_if<BbcodeParseError>(&result);
    // Settled before the reference runs, because the reference knows nothing of max_input_len and
    // would parse the input anyway.
    if (input.size() > config.max_input_len) {
        require(error && error->position == 0 && error->error.kind() == 0);
        return 0;
    }
    Reference reference{input, config};
    const auto expected = reference.parse();
    if (error) {
        require(error->position <= input.size());
        // With the length in bounds, kind 8 is the one error accepted, and its position has to be
        // the one the reference found.
        require(error->error.kind() == 8);
        require(std::holds_alternative<std::size_t>(expected) &&
                std::get<std::size_t>(expected) == error->position);
        return 0;
    }
    const auto& nodes = std::get<std::vector<BbcodeNode>>(result);
    // Checked apart from the comparison below, so that a depth mistake shared by both parsers
    // would still be caught.
    require(depth_of(nodes) <= config.max_depth);
    require(std::holds_alternative<std::vector<BbcodeNode>>(expected) &&
            std::get<std::vector<BbcodeNode>>(expected) == nodes);
    return 0;
}
