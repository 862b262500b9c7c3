#pragma once
// The parsed JSON tree: read-only, object members in file order with repeated keys kept, integer
// tokens told from float tokens, and the line and column of every value.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/json/error.hpp"

namespace engine::json {

enum class Type : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

struct Member;

class Value {
  public:
    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_bool() const { return type_ == Type::Bool; }
    // Integer tokens: negative ones are Int, the others UInt. Tokens with a fraction or an exponent,
    // "-0" and integers beyond 64 bits are Float.
    bool is_integer() const { return type_ == Type::Int || type_ == Type::UInt; }
    bool is_number() const { return is_integer() || type_ == Type::Float; }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }

    bool as_bool() const { return b_; }
    std::int64_t as_int() const { return i_; }
    std::uint64_t as_uint() const { return u_; }
    double as_float() const { return f_; }
    // Accessors of the other kinds answer with empty or zero values.
    // Any number as a double (integers converted).
    double as_double() const;
    std::string_view as_string() const {
        return is_string() ? std::string_view{str_.ptr, str_.len} : std::string_view{};
    }
    std::span<const Value> items() const {
        return is_array() ? std::span<const Value>{seq_.items, seq_.len} : std::span<const Value>{};
    }
    std::span<const Member> members() const;
    std::size_t size() const { return is_array() || is_object() ? seq_.len : 0; }

    // First member of that name, or null.
    const Value* find(std::string_view key) const;

    std::uint32_t line() const { return line_; }
    std::uint32_t column() const { return column_; }

  private:
    friend class Parser;
    Type type_ = Type::Null;
    std::uint32_t line_ = 0;
    std::uint32_t column_ = 0;
    union {
        bool b_;
        std::int64_t i_;
        std::uint64_t u_;
        double f_;
        struct {
            const char* ptr;
            std::uint32_t len;
        } str_;
        struct {
            const Value* items;
            std::uint32_t len;
        } seq_;
        struct {
            const Member* members;
            std::uint32_t len;
        } map_;
    };

  public:
    Value() : u_(0) {}
};

struct Member {
    std::string_view key;
    std::uint32_t key_line = 0;
    std::uint32_t key_column = 0;
    Value value;
};

inline std::span<const Member> Value::members() const {
    return {map_.members, map_.len};
}

struct ParseOptions {
    // Arrays and objects may nest this many levels; one more is "recursion limit exceeded".
    std::uint32_t max_depth = 127;
};

// A parsed file: owns the tree, its strings and a copy of the text.
class Document {
  public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    const Value& root() const { return *root_; }

  private:
    friend class Parser;
    friend std::expected<Document, Error> parse(std::string_view text, ParseOptions options);
    struct Storage;
    std::unique_ptr<Storage> storage_;
    const Value* root_ = nullptr;
};

// Parses one JSON value; only whitespace (space, tab, line feed, carriage return) may follow it.
std::expected<Document, Error> parse(std::string_view text, ParseOptions options = {});

} // namespace engine::json
