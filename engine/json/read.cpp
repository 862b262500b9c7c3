/*
 * Converts parsed Values into C++ values and reports a mismatch as an Error that gains field names
 * on its way out through nested records. Scalars are written after their checks pass, while maps
 * and records are filled as they go. Records are driven by a table of FieldSpec entries, each with
 * a read function and an offset into the target. For tagged values, read_tag finds the variant and
 * the expect functions then check its data. closest_form chooses among several failed readings by
 * how well each record's shape fits the value.
 */
#include "engine/json/read.hpp"

#include <limits>

namespace engine::json {

namespace {

template <class I> Result read_integer(const Value& v, I& out, std::string_view name) {
    if (v.type() == Type::UInt) {
        std::uint64_t u = v.as_uint();
        // Compared in 64 bits before the cast, which would otherwise turn 300 into 44 for a u8.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return std::unexpected(invalid_value(v, name));
        out = static_cast<I>(u);
        return {};
    }
    if (v.type() == Type::Int) {
        std::int64_t i = v.as_int();
        if constexpr (std::numeric_limits<I>::is_signed) {
            // The parser makes Int of negative numbers alone, so just the lower bound needs a
            // test: for i8, -129 is refused and -128 passes.
            if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
                return std::unexpected(invalid_value(v, name));
            out = static_cast<I>(i);
            return {};
        } else {
            return std::unexpected(invalid_value(v, name));
        }
    }
    // Floats end here even when whole: 1.0 and 1e2 are refused as the wrong type.
    return std::unexpected(invalid_type(v, name));
}

} // namespace

Result read(const Value& v, bool& out) {
    if (!v.is_bool())
        return std::unexpected(invalid_type(v, "a boolean"));
    out = v.as_bool();
    return {};
}
Result read(const Value& v, std::int8_t& out) {
    return read_integer(v, out, "i8");
}
Result read(const Value& v, std::uint8_t& out) {
    return read_integer(v, out, "u8");
}
Result read(const Value& v, std::int16_t& out) {
    return read_integer(v, out, "i16");
}
Result read(const Value& v, std::uint16_t& out) {
    return read_integer(v, out, "u16");
}
Result read(const Value& v, std::int32_t& out) {
    return read_integer(v, out, "i32");
}
Result read(const Value& v, std::uint32_t& out) {
    return read_integer(v, out, "u32");
}
Result read(const Value& v, std::int64_t& out) {
    return read_integer(v, out, "i64");
}
Result read(const Value& v, std::uint64_t& out) {
    return read_integer(v, out, "u64");
}

Result read(const Value& v, float& out) {
    if (!v.is_number())
        return std::unexpected(invalid_type(v, "f32"));
    // Numbers that would round to infinity are out of range, like an integer too large for its
    // type; anything below rounds to the nearest float. 2^128 - 2^103 lies halfway between the
    // largest float and the next power of two, and rounds up.
    constexpr double beyond_f32 = 0x1p128 - 0x1p103;
    double d = v.as_double();
    // The largest float is 2^128 - 2^104; a value between it and this limit passes and rounds back
    // to it.
    if (d >= beyond_f32 || d <= -beyond_f32)
        return std::unexpected(invalid_value(v, "f32"));
    out = static_cast<float>(d);
    return {};
}
Result read(const Value& v, double& out) {
    if (!v.is_number())
        return std::unexpected(invalid_type(v, "f64"));
    out = v.as_double();
    return {};
}
Result read(const Value& v, std::string& out) {
    if (!v.is_string())
        return std::unexpected(invalid_type(v, "a string"));
    out.assign(v.as_string());
    return {};
}

Result read(const Value& v, std::unordered_map<std::string, std::string>& out) {
    if (!v.is_object())
        return std::unexpected(invalid_type(v, "a map"));
    // Emptied before the entries are checked, so a refusal part way leaves the entries read so
    // far.
    out.clear();
    out.reserve(v.size());
    for (const Member& m : v.members()) {
        if (!m.value.is_string())
            return std::unexpected(invalid_type(m.value, "a string").in_field(m.key));
        // With duplicate keys the last one wins, while Value::find returns the first.
        out.insert_or_assign(std::string(m.key), std::string(m.value.as_string()));
    }
    return {};
}

Error no_reader(const Value& v) {
    return custom("this value has no JSON form").at(v);
}

std::string array_of_length(std::size_t n) {
    return "an array of length " + std::to_string(n);
}

Error long_sequence(std::size_t length, std::size_t wanted) {
    return invalid_length(length, wanted == 1 ? std::string("1 element in sequence")
                                              : std::to_string(wanted) + " elements in sequence");
}

Error short_sequence(std::size_t length, std::string_view expecting) {
    return invalid_length(length, expecting);
}

namespace {

// Steps by stride bytes instead of sizeof(FieldSpec), so the table may consist of larger records
// that begin with a FieldSpec.
const FieldSpec& field_at(const FieldSpec* fields, std::size_t stride, std::size_t i) {
    return *reinterpret_cast<const FieldSpec*>(reinterpret_cast<const char*>(fields) + i * stride);
}

// A field's refusal names the field; one that carries no position of its own (the summary of an
// untagged set) takes the field value's, so the reader can find it. Unnamed fields (the parts of a
// tuple) add nothing to the path.
Error in_field(Error e, const FieldSpec& f, const Value& value) {
    e.at(value);
    if (f.name.empty())
        return e;
    return std::move(e).in_field(f.name);
}

} // namespace

std::string with_elements(std::string_view expecting, std::size_t count) {
    std::string s(expecting);
    s += " with ";
    s += std::to_string(count);
    s += count == 1 ? " element" : " elements";
    return s;
}

// Fills obj from an object by key or from an array by position. Fields are written as they are
// met, so a failure can leave obj partly filled, and a field that is absent but allowed keeps what
// it held before the call.
Result read_record(const Value& v, std::string_view prefix, std::string_view name, std::string_view variant,
                   const FieldSpec* fields, std::size_t count, std::size_t stride, void* obj) {
    char* base = static_cast<char*>(obj);
    auto expecting = [&] {
        std::string s(prefix);
        s += name;
        if (!variant.empty()) {
            s += "::";
            s += variant;
        }
        return s;
    };
    if (v.is_object()) {
        // Which fields were seen; records beyond 64 fields fall back to a heap bitmap.
        std::uint64_t seen_small = 0;
        std::vector<bool> seen_large;
        if (count > 64)
            seen_large.assign(count, false);
        auto seen = [&](std::size_t i) {
            return count > 64 ? bool(seen_large[i]) : ((seen_small >> i) & 1) != 0;
        };
        auto mark = [&](std::size_t i) {
            if (count > 64)
                seen_large[i] = true;
            else
                seen_small |= std::uint64_t{1} << i;
        };
        for (const Member& m : v.members()) {
            std::size_t i = 0;
            for (; i < count; ++i)
                if (field_at(fields, stride, i).name == m.key)
                    break;
            // Unknown keys are skipped without an error.
            if (i == count)
                continue;
            const FieldSpec& f = field_at(fields, stride, i);
            // Checked before reading, so a second value does not overwrite the first. The error
            // takes the position of the repeated key, not of its value.
            if (seen(i)) {
                Error e = duplicate_field(f.name);
                e.line = m.key_line;
                e.column = m.key_column;
                return std::unexpected(std::move(e).in_field(f.name));
            }
            mark(i);
            if (auto r = f.read(m.value, base + f.offset); !r)
                return std::unexpected(in_field(std::move(r.error()), f, m.value));
        }
        // Here just Required fields are missed. The array branch below is stricter and demands
        // each field that is not Defaulted.
        for (std::size_t i = 0; i < count; ++i) {
            const FieldSpec& f = field_at(fields, stride, i);
            if (!seen(i) && f.presence == Presence::Required)
                return std::unexpected(missing_field(f.name).at(v).in_field(f.name));
        }
        return {};
    }
    if (v.is_array()) {
        auto items = v.items();
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const FieldSpec& f = field_at(fields, stride, i);
            // With three fields and two elements, the array is accepted if the third field is
            // Defaulted and refused as too short otherwise.
            if (next < items.size()) {
                if (auto r = f.read(items[next], base + f.offset); !r)
                    return std::unexpected(in_field(std::move(r.error()), f, items[next]));
                ++next;
            } else if (f.presence != Presence::Defaulted) {
                Error e = short_sequence(items.size(), with_elements(expecting(), count)).at(v);
                return std::unexpected(f.name.empty() ? std::move(e) : std::move(e).in_field(f.name));
            }
        }
        if (next < items.size())
            return std::unexpected(long_sequence(items.size(), next).at(v));
        return {};
    }
    return std::unexpected(invalid_type(v, expecting()));
}

// Finds the value read_record would match to a field, or nullptr when it is absent. Expects an
// object or an array.
const Value* record_member(const Value& record, std::string_view key, std::size_t position) {
    if (record.is_object())
        return record.find(key);
    auto items = record.items();
    return position < items.size() ? &items[position] : nullptr;
}

// Scores how well v matches a record's shape, 0 meaning not at all. An object scores one per field
// name it contains, an array 1 if its length is possible.
std::size_t record_fit(const Value& v, const RecordFields& fields) {
    if (v.is_object()) {
        std::size_t named = 0;
        for (std::size_t i = 0; i < fields.count; ++i)
            if (v.find(field_at(fields.fields, fields.stride, i).name))
                ++named;
        return named;
    }
    if (v.is_array()) {
        // The shortest array the record takes reaches its last field that has no default.
        std::size_t shortest = 0;
        for (std::size_t i = 0; i < fields.count; ++i)
            if (field_at(fields.fields, fields.stride, i).presence != Presence::Defaulted)
                shortest = i + 1;
        // For Required, Defaulted, Required, Defaulted, shortest is 3, so arrays of 3 or 4
        // elements fit.
        return v.size() >= shortest && v.size() <= fields.count ? 1 : 0;
    }
    return 0;
}

namespace detail {

// Returns the index of the best-scoring form, or nothing when no form scores or when the top ones
// tie with different errors. With scores 1, 3, 3 the answer is index 1 if errors 1 and 2 are
// equal; a later 4 would win outright.
std::optional<std::size_t> closest_form(const Value& v, const RecordFields* fields, const Error* errors,
                                        std::size_t count) {
    std::optional<std::size_t> best;
    std::size_t best_fit = 0;
    bool agreed = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t fit = fields[i].fields ? record_fit(v, fields[i]) : 0;
        if (fit == 0 || fit < best_fit)
            continue;
        if (fit > best_fit) {
            best = i;
            best_fit = fit;
            agreed = true;
        } else if (!(errors[i] == errors[*best])) {
            agreed = false;
        }
    }
    return agreed ? best : std::nullopt;
}

} // namespace detail

// Accepts a bare string as a variant without data, or an object with one member whose key is the
// name and whose value is the data. The name's position in names becomes the index.
std::expected<Tagged, Error> read_tag(const Value& v, const std::string_view* names, std::size_t count) {
    Tagged t;
    std::string_view key;
    const Value* where = &v;
    if (v.is_string()) {
        key = v.as_string();
    } else if (v.is_object()) {
        if (v.size() != 1)
            return std::unexpected(invalid_value("map", "map with a single key").at(v));
        const Member& m = v.members()[0];
        key = m.key;
        t.data = &m.value;
    } else {
        return std::unexpected(invalid_type(v, "string or map"));
    }
    t.where = where;
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i] == key) {
            t.index = i;
            return t;
        }
    }
    Error e = unknown_variant(key, names, count);
    if (v.is_object()) {
        // The name came from a key, so the error points at that key and not at the opening brace.
        e.line = v.members()[0].key_line;
        e.column = v.members()[0].key_column;
    } else {
        e.at(v);
    }
    return std::unexpected(std::move(e));
}

// Takes both "Name", where there is no data, and {"Name": null}.
Result expect_unit_data(const Value* data) {
    if (!data || data->is_null())
        return {};
    return std::unexpected(invalid_type(*data, "unit"));
}

Result expect_newtype_data(const Tagged& t) {
    if (!t.data)
        return std::unexpected(invalid_type("unit variant", "newtype variant").at(*t.where));
    return {};
}

Result expect_struct_data(const Tagged& t) {
    if (!t.data)
        return std::unexpected(invalid_type("unit variant", "struct variant").at(*t.where));
    if (!t.data->is_object() && !t.data->is_array())
        return std::unexpected(invalid_type(*t.data, "struct variant"));
    return {};
}

Result expect_tuple_data(const Tagged& t) {
    if (!t.data)
        return std::unexpected(invalid_type("unit variant", "tuple variant").at(*t.where));
    if (!t.data->is_array())
        return std::unexpected(invalid_type(*t.data, "tuple variant"));
    return {};
}

} // namespace engine::json

namespace engine::json {

// Quotes the key and parses it as a small document, so that the readers for values serve for keys
// as well. Positions in the result count within the quoted text, not within the document the key
// came from.
std::expected<Document, Error> key_document(const Member& member) {
    std::string text;
    append_quoted(text, member.key);
    return parse(text);
}

} // namespace engine::json
