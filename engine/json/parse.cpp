// A strict JSON parser producing the arena-backed tree of value.hpp. Error texts and positions follow
// the conventions of the game's data messages: "MESSAGE at line L column C", where the column counts
// bytes of the line up to and including the offending character (or the whole line at end of input).

#include <charconv>
#include <cstring>
#include <vector>

#include "engine/json/batch.hpp"
#include "engine/json/value.hpp"

namespace engine::json {

namespace {

// Nodes and decoded strings of one document. The first block is sized from the text, so that a
// typical file takes one allocation; later blocks double.
class Arena {
  public:
    Arena() = default;
    void reserve(std::size_t bytes) { next_block_ = bytes < MIN_BLOCK ? MIN_BLOCK : bytes; }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // Frees raw memory and runs no destructors of nodes, so whatever is placed in the arena must
    // own nothing itself.
    ~Arena() {
        for (char* block : blocks_)
            ::operator delete(block);
    }
    // Bumps an offset inside the current block. Blocks are neither moved nor freed before the
    // arena dies, so pointers handed out stay valid while more nodes are added.
    void* allocate(std::size_t size, std::size_t align) {
        // Rounds used_ up to a multiple of align, which must be a power of two: with used_ 13 and
        // align 8, 20 & ~7 gives 16. The block itself is aligned by operator new.
        std::size_t offset = (used_ + align - 1) & ~(align - 1);
        if (offset + size > capacity_) {
            // A request larger than the planned block gets a block of its own size: with
            // next_block_ at 4096, 5000 bytes make a 5000-byte block and the next is planned at
            // 8192.
            std::size_t block = size > next_block_ ? size : next_block_;
            next_block_ *= 2;
            blocks_.push_back(static_cast<char*>(::operator new(block)));
            current_ = blocks_.back();
            capacity_ = block;
            offset = 0;
        }
        used_ = offset + size;
        return current_ + offset;
    }

  private:
    static constexpr std::size_t MIN_BLOCK = 4 * 1024;
    std::size_t next_block_ = MIN_BLOCK;
    std::vector<char*> blocks_;
    char* current_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace

// Lives on the heap behind Document, so that moving a Document leaves the addresses of text and
// nodes unchanged. String values without escapes point into text, so it must be complete before a
// Parser is built over it and stay unmodified afterwards.
struct Document::Storage {
    std::string text;
    Arena arena;
};

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

// Gives 0.0 for anything that is not a number, so check the type first. Integers beyond 2^53 in
// magnitude may round to a neighbouring double.
double Value::as_double() const {
    switch (type_) {
    case Type::Int:
        return static_cast<double>(i_);
    case Type::UInt:
        return static_cast<double>(u_);
    case Type::Float:
        return f_;
    default:
        return 0.0;
    }
}

const Value* Value::find(std::string_view key) const {
    if (type_ != Type::Object)
        return nullptr;
    // A linear search in document order. The parser keeps duplicate keys, so {"a":1,"a":2} yields
    // the value 1 here.
    for (const Member& m : members())
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// Recursive descent with p_ as the one cursor. A method that fails records the error and returns
// false, and its callers return at once, so the first failure is the one kept. Unfinished
// containers gather their contents on items_ and members_, which nested containers share as
// stacks, and copy them into the arena when they close.
class Parser {
  public:
    // One is added to the depth because enter() decrements before it tests for zero: with
    // max_depth 2 the count starts at 3, [[1]] takes it to 1 and passes, and a third bracket takes
    // it to 0 and fails.
    Parser(Document::Storage& storage, std::uint32_t max_depth)
        : storage_(storage), begin_(storage.text.data()), p_(begin_), end_(begin_ + storage.text.size()),
          line_start_(begin_), max_depth_(max_depth), remaining_depth_(max_depth + 1) {}

    // Fills `batch` with one value per text; see parse_each.
    static void parse_each(DocumentBatch& batch, std::span<const std::string_view> texts,
                           ParseOptions options) {
        Document& doc = batch.document;
        doc.storage_ = std::make_unique<Document::Storage>();
        Document::Storage& storage = *doc.storage_;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        ranges.reserve(texts.size());
        std::size_t total = 0;
        for (std::string_view text : texts)
            total += text.size();
        storage.text.reserve(total);
        for (std::string_view text : texts) {
            if (text.starts_with("\xEF\xBB\xBF"))
                text.remove_prefix(3);
            ranges.emplace_back(storage.text.size(), text.size());
            storage.text.append(text);
        }
        const std::size_t n = texts.size();
        storage.arena.reserve(total * 2 + (n + 1) * sizeof(Value));
        Value* items = nullptr;
        if (n) {
            items = static_cast<Value*>(storage.arena.allocate(n * sizeof(Value), alignof(Value)));
            // Every slot holds a default value before parsing starts, and a text that fails keeps
            // it, so items[i] answers to texts[i] whatever happens to the others.
            for (std::size_t i = 0; i < n; ++i)
                new (items + i) Value();
        }
        batch.parsed.assign(n, false);
        Parser parser(storage, options.max_depth);
        const char* base = storage.text.data();
        for (std::size_t i = 0; i < n; ++i) {
            parser.restart(base + ranges[i].first, base + ranges[i].first + ranges[i].second);
            Value v;
            // A value followed by more than white space counts as a failure too. The error is not
            // passed on; parsed[i] just stays false.
            if (parser.parse_value(v) && parser.at_end()) {
                items[i] = v;
                batch.parsed[i] = true;
            }
        }
        Value* root = static_cast<Value*>(storage.arena.allocate(sizeof(Value), alignof(Value)));
        new (root) Value();
        root->type_ = Type::Array;
        root->seq_.items = items;
        root->seq_.len = static_cast<std::uint32_t>(n);
        doc.root_ = root;
    }

    bool parse_document(const Value*& root) {
        Value* v = static_cast<Value*>(storage_.arena.allocate(sizeof(Value), alignof(Value)));
        new (v) Value();
        if (!parse_value(*v))
            return false;
        skip_ws();
        if (p_ != end_)
            return fail_peek("trailing characters", p_);
        root = v;
        return true;
    }

    Error take_error() { return std::move(error_); }

  private:
    // Starts over on another text of the same storage, forgetting any failed parse before it.
    void restart(const char* begin, const char* end) {
        begin_ = p_ = line_start_ = begin;
        end_ = end;
        line_ = 1;
        // A failed parse returns without giving back the levels it entered or shrinking the two
        // stacks to their bases, so all three are reset here. The arena is kept, since it holds
        // the values of the earlier texts.
        remaining_depth_ = max_depth_ + 1;
        items_.clear();
        members_.clear();
    }
    bool at_end() {
        skip_ws();
        return p_ == end_;
    }

  private:
    enum : unsigned char { WS = 1 };

    // Positions: index i counts the bytes before a point of the text. The column is the distance
    // from the start of i's line; a peeked character at j is reported at i = j + 1 (its 1-based
    // column), the end of input at i = size.
    void set_error(std::string_view message, std::size_t i) {
        std::size_t sol = 0;
        std::uint32_t line = 1;
        for (std::size_t k = 0; k < i; ++k) {
            if (begin_[k] == '\n') {
                ++line;
                sol = k + 1;
            }
        }
        // The line is that of the start of i's line, so a newline at i - 1 starts a new line.
        error_.message.assign(message);
        error_.line = line;
        error_.column = static_cast<std::uint32_t>(i - sol);
    }
    bool fail_peek(std::string_view message, const char* at) {
        std::size_t i = static_cast<std::size_t>(at - begin_);
        set_error(message, at < end_ ? i + 1 : i);
        return false;
    }
    // An error reported after consuming the character before `after`.
    bool fail_after(std::string_view message, const char* after) {
        set_error(message, static_cast<std::size_t>(after - begin_));
        return false;
    }

    // The one place that advances line_ and line_start_ during a parse. That suffices because
    // strings refuse raw newlines and no other token admits one.
    void skip_ws() {
        while (p_ != end_) {
            char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                ++p_;
                ++line_;
                line_start_ = p_;
            } else {
                break;
            }
        }
    }

    // Must run with p_ on the first character of the value, after white space is skipped, so that
    // line_start_ and p_ are on the same line. The column is 1-based.
    void stamp(Value& v) {
        v.line_ = line_;
        v.column_ = static_cast<std::uint32_t>(p_ - line_start_) + 1;
    }

    bool parse_value(Value& v) {
        skip_ws();
        if (p_ == end_)
            return fail_peek("EOF while parsing a value", p_);
        stamp(v);
        switch (*p_) {
        case 'n':
            v.type_ = Type::Null;
            return parse_ident("null");
        case 't':
            v.type_ = Type::Bool;
            v.b_ = true;
            return parse_ident("true");
        case 'f':
            v.type_ = Type::Bool;
            v.b_ = false;
            return parse_ident("false");
        case '"': {
            ++p_;
            std::string_view s;
            if (!parse_string(s))
                return false;
            v.type_ = Type::String;
            // The pointer leads into the document's text or into the arena; both last as long as
            // the storage. The bytes are not null-terminated, so the length has to go with them.
            v.str_.ptr = s.data();
            v.str_.len = static_cast<std::uint32_t>(s.size());
            return true;
        }
        case '[':
            return parse_array(v);
        case '{':
            return parse_object(v);
        case '-':
            return parse_number(v);
        default:
            if (*p_ >= '0' && *p_ <= '9')
                return parse_number(v);
            return fail_peek("expected value", p_);
        }
    }

    // The caller matched the first letter, so comparison starts at the second. What follows the
    // word is left to the caller: in "nullx" the null is accepted and the x is then refused as a
    // trailing character.
    bool parse_ident(const char* word) {
        ++p_;
        for (const char* w = word + 1; *w; ++w) {
            if (p_ == end_)
                return fail_after("EOF while parsing a value", p_);
            char c = *p_++;
            if (c != *w)
                return fail_after("expected ident", p_);
        }
        return true;
    }

    // Scans the number by the JSON grammar, summing the integer digits on the way, then picks the
    // type. 100 becomes UInt and -100 Int, while 1e2 and 1.0 become Float, a difference the
    // integer readers act on.
    bool parse_number(Value& v) {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
            if (p_ == end_)
                return fail_after("invalid number", p_);
            if (*p_ < '0' || *p_ > '9')
                return fail_after("invalid number", p_ + 1);
        }
        std::uint64_t mantissa = 0;
        bool overflow = false;
        if (*p_ == '0') {
            ++p_;
            if (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                return fail_peek("invalid number", p_);
        } else {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
                unsigned d = static_cast<unsigned>(*p_ - '0');
                // Tests before multiplying whether mantissa * 10 + d would pass 2^64 - 1. At
                // mantissa 1844674407370955161 a next digit 5 still fits and 6 does not. After an
                // overflow the remaining digits are still consumed.
                if (mantissa > (UINT64_MAX - d) / 10)
                    overflow = true;
                mantissa = mantissa * 10 + d;
                ++p_;
            }
        }
        bool is_float = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_)
                return fail_peek("EOF while parsing a value", p_);
            if (*p_ < '0' || *p_ > '9')
                return fail_peek("invalid number", p_);
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            is_float = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_)
                return fail_after("EOF while parsing a value", p_);
            char c = *p_++;
            if (c < '0' || c > '9')
                return fail_after("invalid number", p_);
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            is_float = true;
        }
        if (!is_float && !overflow) {
            if (!negative) {
                v.type_ = Type::UInt;
                v.u_ = mantissa;
                return true;
            }
            // "-0" and magnitudes beyond the signed range read as floats.
            if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
                v.type_ = Type::Int;
                // Negates in unsigned arithmetic, which wraps: 5 becomes 2^64 - 5, and the cast
                // yields -5. This also covers a magnitude of 2^63, which has no positive int64_t
                // to negate.
                v.i_ = static_cast<std::int64_t>(0 - mantissa);
                return true;
            }
        }
        double value = 0.0;
        // Converts from the text, not from mantissa, which may have wrapped and lacks the fraction
        // and exponent. from_chars ignores the locale, so a decimal comma setting has no effect.
        auto [ptr, ec] = std::from_chars(start, p_, value);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; only overflow is refused.
            bool tiny = false;
            for (const char* q = start; q != p_; ++q) {
                if (*q == 'e' || *q == 'E') {
                    // from_chars reports both directions with the same code, so the sign of the
                    // written exponent decides: 1e-400 becomes zero, 1e400 is refused.
                    tiny = q + 1 != p_ && q[1] == '-';
                    break;
                }
            }
            if (!tiny)
                return fail_after("number out of range", p_);
            value = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != p_) {
            return fail_after("invalid number", p_);
        }
        v.type_ = Type::Float;
        v.f_ = value;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (end_ - p_ < 4) {
            p_ = end_;
            return fail_after("EOF while parsing a string", p_);
        }
        unsigned n = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex(p_[k]);
            if (h < 0) {
                p_ += 4;
                return fail_after("invalid escape", p_);
            }
            n = n * 16 + static_cast<unsigned>(h);
        }
        p_ += 4;
        out = n;
        return true;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Decodes each sequence instead of just matching byte patterns, since overlong forms,
    // surrogates and values above 0x10FFFF can have well-formed patterns. C0 80, for one, decodes
    // to 0 and is refused as overlong.
    static bool valid_utf8(const unsigned char* s, std::size_t n) {
        std::size_t i = 0;
        while (i < n) {
            unsigned char c = s[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            std::size_t len;
            unsigned cp;
            if ((c & 0xE0) == 0xC0) {
                len = 2;
                cp = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                len = 3;
                cp = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                len = 4;
                cp = c & 0x07;
            } else {
                return false;
            }
            if (i + len > n)
                return false;
            for (std::size_t k = 1; k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            i += len;
        }
        return true;
    }

    // Called after the opening quote. Strings without escapes point into the document's text.
    bool parse_string(std::string_view& out) {
        // First pass: run to the closing quote without copying, noting whether any byte is outside
        // ASCII, so that plain text skips the UTF-8 check.
        const char* start = p_;
        bool ascii = true;
        while (true) {
            if (p_ == end_)
                return fail_after("EOF while parsing a string", p_);
            // Unsigned, because where char is signed the bytes from 0x80 up would otherwise be
            // negative and count as control characters.
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                std::string_view s(start, static_cast<std::size_t>(p_ - start));
                ++p_;
                if (!ascii && !valid_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size()))
                    return fail_after("invalid unicode code point", p_);
                out = s;
                return true;
            }
            if (c == '\\')
                break;
            if (c < 0x20) {
                ++p_;
                return fail_after("control character (\\u0000-\\u001F) found while parsing a string", p_);
            }
            if (c >= 0x80)
                ascii = false;
            ++p_;
        }
        // Slow path: decode escapes into scratch, then copy into the arena.
        scratch_.assign(start, p_);
        while (true) {
            if (p_ == end_)
                return fail_after("EOF while parsing a string", p_);
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                // Raw bytes are copied unchecked in the loop, so the whole result is validated
                // once here.
                if (!valid_utf8(reinterpret_cast<const unsigned char*>(scratch_.data()), scratch_.size()))
                    return fail_after("invalid unicode code point", p_);
                // scratch_ is reused by the next string, so the result needs a copy of its own.
                char* mem = static_cast<char*>(storage_.arena.allocate(scratch_.size() + 1, 1));
                std::memcpy(mem, scratch_.data(), scratch_.size());
                out = std::string_view(mem, scratch_.size());
                return true;
            }
            if (c < 0x20) {
                ++p_;
                return fail_after("control character (\\u0000-\\u001F) found while parsing a string", p_);
            }
            if (c != '\\') {
                scratch_.push_back(static_cast<char>(c));
                ++p_;
                continue;
            }
            ++p_;
            if (p_ == end_)
                return fail_after("EOF while parsing a string", p_);
            char e = *p_++;
            switch (e) {
            case '"':
                scratch_.push_back('"');
                break;
            case '\\':
                scratch_.push_back('\\');
                break;
            case '/':
                scratch_.push_back('/');
                break;
            case 'b':
                scratch_.push_back('\b');
                break;
            case 'f':
                scratch_.push_back('\f');
                break;
            case 'n':
                scratch_.push_back('\n');
                break;
            case 'r':
                scratch_.push_back('\r');
                break;
            case 't':
                scratch_.push_back('\t');
                break;
            case 'u': {
                unsigned n = 0;
                if (!hex4(n))
                    return false;
                if (n >= 0xDC00 && n <= 0xDFFF)
                    return fail_after("lone leading surrogate in hex escape", p_);
                if (n >= 0xD800 && n <= 0xDBFF) {
                    if (p_ == end_)
                        return fail_after("EOF while parsing a string", p_);
                    if (*p_ != '\\') {
                        ++p_;
                        return fail_after("unexpected end of hex escape", p_);
                    }
                    ++p_;
                    if (p_ == end_)
                        return fail_after("EOF while parsing a string", p_);
                    if (*p_ != 'u') {
                        ++p_;
                        return fail_after("unexpected end of hex escape", p_);
                    }
                    ++p_;
                    unsigned n2 = 0;
                    if (!hex4(n2))
                        return false;
                    if (n2 < 0xDC00 || n2 > 0xDFFF)
                        return fail_after("lone leading surrogate in hex escape", p_);
                    n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
                }
                put_utf8(scratch_, n);
                break;
            }
            default:
                return fail_after("invalid escape", p_);
            }
        }
    }

    // Counts one level down and reports the opening bracket when none is left. Each success must
    // be paired with ++remaining_depth_ when the container closes, or siblings would use up the
    // limit.
    bool enter(const char* at) {
        if (--remaining_depth_ == 0)
            return fail_peek("recursion limit exceeded", at);
        return true;
    }

    // Elements collect at the end of items_ from base upward, since their number is unknown until
    // the bracket closes. Then they are copied to the arena as one run of exact length, and items_
    // shrinks back to base for the enclosing array.
    bool parse_array(Value& v) {
        if (!enter(p_))
            return false;
        ++p_;
        std::size_t base = items_.size();
        bool first = true;
        while (true) {
            skip_ws();
            if (p_ == end_)
                return fail_peek("EOF while parsing a list", p_);
            if (*p_ == ']') {
                ++p_;
                break;
            }
            if (!first) {
                if (*p_ != ',')
                    return fail_peek("expected `,` or `]`", p_);
                ++p_;
                skip_ws();
                if (p_ == end_)
                    return fail_peek("EOF while parsing a value", p_);
                if (*p_ == ']')
                    return fail_peek("trailing comma", p_);
            }
            first = false;
            // Claims a slot before parsing the element. A nested array takes its base above this
            // slot and shrinks back to it, so the slot is last again below. The element is parsed
            // into a local because nested growth may move the vector's memory.
            items_.emplace_back();
            Value item;
            if (!parse_value(item))
                return false;
            items_[items_.size() - 1] = item;
        }
        std::size_t n = items_.size() - base;
        Value* out = nullptr;
        if (n) {
            out = static_cast<Value*>(storage_.arena.allocate(n * sizeof(Value), alignof(Value)));
            // A bytewise copy is enough: elements refer to their children by pointers into the
            // arena or text, which do not move.
            std::memcpy(static_cast<void*>(out), items_.data() + base, n * sizeof(Value));
        }
        items_.resize(base);
        v.type_ = Type::Array;
        v.seq_.items = out;
        v.seq_.len = static_cast<std::uint32_t>(n);
        ++remaining_depth_;
        return true;
    }

    // Works like parse_array, with members_ as the stack. A member is pushed after its value is
    // parsed, when nested objects have already shrunk back to their bases, so the members of this
    // one stay adjacent.
    bool parse_object(Value& v) {
        if (!enter(p_))
            return false;
        ++p_;
        std::size_t base = members_.size();
        bool first = true;
        while (true) {
            skip_ws();
            if (p_ == end_)
                return fail_peek("EOF while parsing an object", p_);
            if (*p_ == '}') {
                ++p_;
                break;
            }
            if (!first) {
                if (*p_ != ',')
                    return fail_peek("expected `,` or `}`", p_);
                ++p_;
                skip_ws();
                if (p_ == end_)
                    return fail_peek("EOF while parsing a value", p_);
                if (*p_ == '}')
                    return fail_peek("trailing comma", p_);
            }
            if (*p_ != '"')
                return fail_peek("key must be a string", p_);
            first = false;
            Member m;
            // The key's own position, taken on its opening quote, so that a duplicate key can be
            // reported there rather than at its value.
            m.key_line = line_;
            m.key_column = static_cast<std::uint32_t>(p_ - line_start_) + 1;
            ++p_;
            if (!parse_string(m.key))
                return false;
            skip_ws();
            if (p_ == end_)
                return fail_peek("EOF while parsing an object", p_);
            if (*p_ != ':')
                return fail_peek("expected `:`", p_);
            ++p_;
            if (!parse_value(m.value))
                return false;
            members_.push_back(m);
        }
        std::size_t n = members_.size() - base;
        Member* out = nullptr;
        if (n) {
            out = static_cast<Member*>(storage_.arena.allocate(n * sizeof(Member), alignof(Member)));
            std::memcpy(static_cast<void*>(out), members_.data() + base, n * sizeof(Member));
        }
        members_.resize(base);
        v.type_ = Type::Object;
        v.map_.members = out;
        v.map_.len = static_cast<std::uint32_t>(n);
        ++remaining_depth_;
        return true;
    }

    Document::Storage& storage_;
    const char* begin_;
    const char* p_;
    // Bounds must be tested against end_ before each read; in a batch the byte at end_ can be the
    // first of the next text.
    const char* end_;
    const char* line_start_;
    std::uint32_t line_ = 1;
    std::uint32_t max_depth_;
    std::uint32_t remaining_depth_;
    std::vector<Value> items_;
    std::vector<Member> members_;
    std::string scratch_;
    Error error_;
};

std::expected<Document, Error> parse(std::string_view text, ParseOptions options) {
    // Editors may start a UTF-8 file with a byte-order mark; it is no part of the value, and lines
    // and columns count from the character after it, as the editor shows them.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Document doc;
    doc.storage_ = std::make_unique<Document::Storage>();
    // The document keeps its own copy, so the caller's text may go away after the call. The copy
    // must come before the Parser, which takes pointers into it.
    doc.storage_->text.assign(text);
    // Structured text needs about two bytes of nodes per byte of input.
    doc.storage_->arena.reserve(text.size() * 2);
    Parser parser(*doc.storage_, options.max_depth);
    const Value* root = nullptr;
    if (!parser.parse_document(root))
        return std::unexpected(parser.take_error());
    doc.root_ = root;
    return doc;
}

// Parses several texts into one document with a shared arena. One bad text does not stop the rest;
// the parsed flags tell which succeeded.
DocumentBatch parse_each(std::span<const std::string_view> texts, ParseOptions options) {
    DocumentBatch batch;
    Parser::parse_each(batch, texts, options);
    return batch;
}

} // namespace engine::json
