#pragma once
// Typed reading of a parsed JSON tree by the strict rules of the game's data files.
//
//   auto doc = engine::json::parse(text);            // syntax errors carry line and column
//   auto def = engine::json::read<MyRecord>(doc->root());
//
// How a type T is read, first match wins:
//   1. its own reader, found by argument-dependent lookup in T's namespace:
//          engine::json::Result read_json(const engine::json::Value& value, T& out);
//      `out` is a default-constructed T. Report refusals with the builders of error.hpp, positioned
//      at the refused value (`.at(value)`), e.g. invalid_type(value, "an integer or a dice string").
//   2. the reader that a reflection declaration generates (`read_json_derived`, see reflect/declare.hpp);
//   3. the built-in readers below (numbers, bool, string, vector, optional, array, pair).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json/value.hpp"

namespace engine::json {

// Built-in readers. Integers must be integer tokens within range; floats take any number.
Result read(const Value& v, bool& out);
Result read(const Value& v, std::int8_t& out);
Result read(const Value& v, std::uint8_t& out);
Result read(const Value& v, std::int16_t& out);
Result read(const Value& v, std::uint16_t& out);
Result read(const Value& v, std::int32_t& out);
Result read(const Value& v, std::uint32_t& out);
Result read(const Value& v, std::int64_t& out);
Result read(const Value& v, std::uint64_t& out);
Result read(const Value& v, float& out);
Result read(const Value& v, double& out);
Result read(const Value& v, std::string& out);
// An object whose members are all strings; a repeated member keeps the later value.
Result read(const Value& v, std::unordered_map<std::string, std::string>& out);

template <class T> Result read_value(const Value& v, T& out);
// The refusal of a type that has no JSON form (an entity, for example).
Error no_reader(const Value& v);

template <class T> Result read(const Value& v, std::vector<T>& out) {
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (const Value& item : v.items()) {
        out.emplace_back();
        if (auto r = read_value(item, out.back()); !r)
            return std::unexpected(std::move(r.error()).in_element(out.size() - 1));
    }
    return {};
}

// null reads as none; anything else as the held type.
template <class T> Result read(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    out.emplace();
    return read_value(v, *out);
}

Error short_sequence(std::size_t length, std::string_view expecting);
Error long_sequence(std::size_t length, std::size_t wanted);
std::string array_of_length(std::size_t n);
// EXPECTING followed by " with N elements" (" element" for one).
std::string with_elements(std::string_view expecting, std::size_t count);

template <class T, std::size_t N> Result read(const Value& v, std::array<T, N>& out) {
    if (!v.is_array())
        return std::unexpected(invalid_type(v, array_of_length(N)));
    auto items = v.items();
    if (items.size() < N)
        return std::unexpected(invalid_length(items.size(), array_of_length(N)).at(v));
    for (std::size_t i = 0; i < N; ++i)
        if (auto r = read_value(items[i], out[i]); !r)
            return std::unexpected(std::move(r.error()).in_element(i));
    if (items.size() > N)
        return std::unexpected(long_sequence(items.size(), N).at(v));
    return {};
}

template <class A, class B> Result read(const Value& v, std::pair<A, B>& out) {
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a tuple of size 2"));
    auto items = v.items();
    if (items.size() < 1)
        return std::unexpected(invalid_length(0, "a tuple of size 2").at(v));
    if (auto r = read_value(items[0], out.first); !r)
        return std::unexpected(std::move(r.error()).in_element(0));
    if (items.size() < 2)
        return std::unexpected(invalid_length(1, "a tuple of size 2").at(v));
    if (auto r = read_value(items[1], out.second); !r)
        return std::unexpected(std::move(r.error()).in_element(1));
    if (items.size() > 2)
        return std::unexpected(long_sequence(items.size(), 2).at(v));
    return {};
}

// An object whose member names are read as keys (each as a JSON string) and whose values as the
// mapped type; a repeated key is refused.
template <class K, class V, class H, class E> Result read(const Value& v, std::unordered_map<K, V, H, E>& out);
// A member name as a JSON string value, for reading it as a key.
std::expected<Document, Error> key_document(const Member& member);

namespace detail {
template <class T>
concept HasCustomReader = requires(const Value& v, T& t) {
    { read_json(v, t) } -> std::same_as<Result>;
};
template <class T>
concept HasDerivedReader = requires(const Value& v, T& t) {
    { read_json_derived(v, t) } -> std::same_as<Result>;
};
} // namespace detail

template <class T> Result read_value(const Value& v, T& out) {
    if constexpr (detail::HasCustomReader<T>)
        return read_json(v, out);
    else if constexpr (detail::HasDerivedReader<T>)
        return read_json_derived(v, out);
    else if constexpr (requires { ::engine::json::read(v, out); })
        return ::engine::json::read(v, out);
    else
        return std::unexpected(no_reader(v));
}

// Type-erased form, for tables of fields.
using ReadFn = Result (*)(const Value& v, void* out);
template <class T> Result read_erased(const Value& v, void* out) {
    return read_value(v, *static_cast<T*>(out));
}

template <class T> std::expected<T, Error> read(const Value& v) {
    T out{};
    if (auto r = read_value(v, out); !r)
        return std::unexpected(std::move(r.error()));
    return out;
}

// Parses `text` and reads its one value as T. Syntax errors carry their position.
template <class T> std::expected<T, Error> read_text(std::string_view text) {
    auto doc = parse(text);
    if (!doc)
        return std::unexpected(std::move(doc.error()));
    return read<T>(doc->root());
}

template <class K, class V, class H, class E> Result read(const Value& v, std::unordered_map<K, V, H, E>& out) {
    if (!v.is_object())
        return std::unexpected(invalid_type(v, "a map"));
    out.clear();
    for (const Member& m : v.members()) {
        auto doc = key_document(m);
        if (!doc)
            return std::unexpected(std::move(doc.error()));
        K key{};
        if (auto r = read_value(doc->root(), key); !r)
            return r;
        if (out.count(key))
            return std::unexpected(custom("invalid entry: found duplicate key").at(m.value).in_field(m.key));
        V value{};
        if (auto r = read_value(m.value, value); !r)
            return std::unexpected(std::move(r.error()).in_field(m.key));
        out.emplace(std::move(key), std::move(value));
    }
    return {};
}

// ---- records ---------------------------------------------------------------------------------

enum class Presence : std::uint8_t {
    Required,  // a missing key is "missing field"; an array must reach it
    Optional,  // a missing key leaves the field empty; an array must still reach it (null for none)
    Defaulted, // a missing key, or an array that ends before it, keeps the field's default
};

struct FieldSpec {
    std::string_view name;
    std::size_t offset;
    ReadFn read;
    Presence presence;
};

// Reads a record into the default-constructed object at `obj`: from an object, members by key in
// file order (unknown keys skipped, a repeated field refused, missing fields reported after the walk
// in declaration order), or from an array of the fields in declaration order. The record is named in
// messages as PREFIX NAME, or PREFIX NAME::VARIANT for a struct variant (e.g. "struct DamageAction").
// `fields` points at `count` entries `stride` bytes apart, each beginning with a FieldSpec.
Result read_record(const Value& v, std::string_view prefix, std::string_view name, std::string_view variant,
                   const FieldSpec* fields, std::size_t count, std::size_t stride, void* obj);

// The value written for a record's field: the member of that key in the object form, or the element
// at `position` in the array form; null when the field is not written. For checks made after a
// record has read, so that their refusals point at the value.
const Value* record_member(const Value& record, std::string_view key, std::size_t position);

// ---- externally tagged enumerations ----------------------------------------------------------

struct Tagged {
    std::size_t index = 0;
    // The variant's data: the member value of a one-member object, null for a bare string.
    const Value* data = nullptr;
    const Value* where = nullptr;
};

// Decides the shape (a bare string, or an object with exactly one member) and finds the variant
// among `names` by exact comparison.
std::expected<Tagged, Error> read_tag(const Value& v, const std::string_view* names, std::size_t count);

// Data checks of the variant kinds.
Result expect_unit_data(const Value* data);  // none or null
Result expect_newtype_data(const Tagged& t); // data required
Result expect_struct_data(const Tagged& t);  // object or array
Result expect_tuple_data(const Tagged& t);   // array

// ---- untagged sets ---------------------------------------------------------------------------

// The fields of a record as its reader walks them: `count` entries `stride` bytes apart, each
// beginning with a FieldSpec. Empty for a form that is not a record.
struct RecordFields {
    const FieldSpec* fields = nullptr;
    std::size_t count = 0;
    std::size_t stride = sizeof(FieldSpec);
};

// How much `v` looks like the record of `fields`: for an object, how many of the fields its keys
// name; for an array, 1 when the record takes an array of that length; else 0.
std::size_t record_fit(const Value& v, const RecordFields& fields);

// Names a record type for `json_record_fields` (see DUSKMERE_JSON_RECORD_DEFINE).
template <class T> struct RecordTag {};

// A form of an untagged set whose data is a record: the attempt that reads it, and the record's
// fields, which tell whether a refused value meant this form.
template <class Attempt> struct UntaggedForm {
    Attempt attempt;
    RecordFields fields;
};
template <class Attempt> UntaggedForm(Attempt, RecordFields) -> UntaggedForm<Attempt>;

namespace detail {
template <class A> struct IsUntaggedForm : std::false_type {};
template <class A> struct IsUntaggedForm<UntaggedForm<A>> : std::true_type {};
template <class A> RecordFields form_fields(const A& attempt) {
    if constexpr (IsUntaggedForm<std::remove_cvref_t<A>>::value)
        return attempt.fields;
    else
        return {};
}
template <class A> decltype(auto) form_attempt(A&& attempt) {
    if constexpr (IsUntaggedForm<std::remove_cvref_t<A>>::value)
        return (attempt.attempt);
    else
        return std::forward<A>(attempt);
}
// Which refusal of a value that no form read to report: see read_untagged. None when no form
// comes closest.
std::optional<std::size_t> closest_form(const Value& v, const RecordFields* fields, const Error* errors,
                                        std::size_t count);
} // namespace detail

// Tries each attempt in order on the same value and returns the first success. When none reads,
// the refusal of the form the value comes closest to is returned, so that a modder sees the field
// and line at fault rather than only the set's name: an object means the form whose fields its
// keys name most, an array the one record form that takes its length. Only record forms
// (UntaggedForm) can come closest; where several do equally and refuse the value for different
// reasons, or none does, the error is "data did not match any variant of untagged enum NAME".
template <class T, class... Attempts>
std::expected<T, Error> read_untagged(const Value& v, std::string_view name, Attempts&&... attempts) {
    constexpr std::size_t count = sizeof...(Attempts);
    std::optional<T> found;
    // Refusals are kept only until a form reads; building them is what the attempts cost anyway.
    std::array<Error, count> errors;
    std::size_t next = 0;
    auto one = [&](auto&& attempt) {
        if (found)
            return;
        std::expected<T, Error> r = detail::form_attempt(attempt)(v);
        if (r)
            found.emplace(std::move(*r));
        else
            errors[next] = std::move(r.error());
        ++next;
    };
    (one(attempts), ...);
    if (found)
        return std::move(*found);
    const std::array<RecordFields, count> fields{detail::form_fields(attempts)...};
    if (auto closest = detail::closest_form(v, fields.data(), errors.data(), count))
        return std::unexpected(std::move(errors[*closest]));
    return std::unexpected(untagged_mismatch(name));
}

// One definition, or an array of them: the object form is tried first.
template <class T>
std::expected<std::vector<T>, Error> read_one_or_many(const Value& v, std::string_view set_name) {
    return read_untagged<std::vector<T>>(
        v, set_name,
        [](const Value& x) -> std::expected<std::vector<T>, Error> {
            auto one = read<T>(x);
            if (!one)
                return std::unexpected(std::move(one.error()));
            std::vector<T> out;
            out.push_back(std::move(*one));
            return out;
        },
        [](const Value& x) { return read<std::vector<T>>(x); });
}

} // namespace engine::json
