// Identity queries, boxes, errors, the debug formatter and the entry points of the operations.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "engine/reflect/dynamic.hpp"

namespace engine::reflect {

// There is no default label, so a compiler can still warn about an enumerator left out. The return
// after the switch covers values outside the enumeration.
std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::Struct:
        return "Struct";
    case Kind::TupleStruct:
        return "TupleStruct";
    case Kind::Tuple:
        return "Tuple";
    case Kind::List:
        return "List";
    case Kind::Array:
        return "Array";
    case Kind::Map:
        return "Map";
    case Kind::Set:
        return "Set";
    case Kind::Enum:
        return "Enum";
    case Kind::Opaque:
        return "Opaque";
    }
    return "Opaque";
}

std::string_view variant_kind_name(VariantKind kind) {
    switch (kind) {
    case VariantKind::Unit:
        return "Unit";
    case VariantKind::Tuple:
        return "Tuple";
    case VariantKind::Struct:
        return "Struct";
    }
    return "Unit";
}

// ---- boxes ------------------------------------------------------------------------------------

void* Box::allocate(const TypeOps& ops) {
    // Storage from the aligned operator new must go back through the aligned delete with the same
    // alignment, so allocate and deallocate have to change together.
    return ::operator new(ops.size, std::align_val_t(ops.align));
}

void Box::deallocate(const TypeOps& ops, void* storage) {
    ::operator delete(storage, std::align_val_t(ops.align));
}

// Needs a type with a construct operation; from_reflect_boxed checks for it before calling here.
Box Box::make_default(const TypeOps& ops) {
    void* p = allocate(ops);
    ops.construct(p);
    return Box(p, &ops);
}

// The value is destroyed before its storage is released. Clearing the pointer makes a second reset
// do nothing.
void Box::reset() {
    if (ptr_) {
        ops_->destroy(ptr_);
        deallocate(*ops_, ptr_);
        ptr_ = nullptr;
    }
}

// ---- errors -----------------------------------------------------------------------------------

ApplyError ApplyError::mismatched_kinds(Kind from, Kind to) {
    // The factories fill only the members that belong to their code. The others keep neutral
    // values, so Kind::Opaque in a size error says nothing about the types involved.
    ApplyError e{Code::MismatchedKinds, Kind::Opaque, Kind::Opaque, {}, {}, 0, 0};
    e.from_kind = from;
    e.to_kind = to;
    return e;
}
ApplyError ApplyError::missing_enum_field(std::string_view variant, std::string_view field) {
    ApplyError e{Code::MissingEnumField, Kind::Opaque, Kind::Opaque, {}, {}, 0, 0};
    e.first = variant;
    e.second = field;
    return e;
}
ApplyError ApplyError::mismatched_types(std::string_view from_type, std::string_view to_type) {
    ApplyError e{Code::MismatchedTypes, Kind::Opaque, Kind::Opaque, {}, {}, 0, 0};
    e.first = from_type;
    e.second = to_type;
    return e;
}
ApplyError ApplyError::different_size(std::size_t from, std::size_t to) {
    ApplyError e{Code::DifferentSize, Kind::Opaque, Kind::Opaque, {}, {}, 0, 0};
    e.from_size = from;
    e.to_size = to;
    return e;
}
// The meaning of first and second depends on the code: here first is the enum and second the
// variant, while missing_enum_field stores the variant first. Both message and debug_text rely on
// this order.
ApplyError ApplyError::unknown_variant(std::string_view enum_path, std::string_view variant) {
    ApplyError e{Code::UnknownVariant, Kind::Opaque, Kind::Opaque, {}, {}, 0, 0};
    e.first = enum_path;
    e.second = variant;
    return e;
}

std::string ApplyError::message() const {
    std::string out;
    switch (code) {
    case Code::MismatchedKinds:
        out = "attempted to apply `";
        out += kind_name(from_kind);
        out += "` to `";
        out += kind_name(to_kind);
        out += "`";
        break;
    case Code::MissingEnumField:
        out = "enum variant `" + first + "` doesn't have a field named `" + second + "`";
        break;
    case Code::MismatchedTypes:
        out = "`" + first + "` is not `" + second + "`";
        break;
    case Code::DifferentSize:
        out = "attempted to apply type with " + std::to_string(from_size) + " size to a type with " +
              std::to_string(to_size) + " size";
        break;
    case Code::UnknownVariant:
        out = "variant with name `" + second + "` does not exist on enum `" + first + "`";
        break;
    }
    return out;
}

namespace {
std::string quoted(std::string_view s) {
    std::string out;
    json::append_quoted(out, s);
    return out;
}
} // namespace

// The structured form, with the code's name and its labelled members, that apply puts in its fatal
// report. Unlike message, it passes strings through the JSON quoting.
std::string ApplyError::debug_text() const {
    switch (code) {
    case Code::MismatchedKinds:
        return "MismatchedKinds { from_kind: " + std::string(kind_name(from_kind)) +
               ", to_kind: " + std::string(kind_name(to_kind)) + " }";
    case Code::MissingEnumField:
        return "MissingEnumField { variant_name: " + quoted(first) + ", field_name: " + quoted(second) + " }";
    case Code::MismatchedTypes:
        return "MismatchedTypes { from_type: " + quoted(first) + ", to_type: " + quoted(second) + " }";
    case Code::DifferentSize:
        return "DifferentSize { from_size: " + std::to_string(from_size) +
               ", to_size: " + std::to_string(to_size) + " }";
    case Code::UnknownVariant:
        return "UnknownVariant { enum_name: " + quoted(first) + ", variant_name: " + quoted(second) + " }";
    }
    return {};
}

std::string CloneError::debug_text() const {
    switch (code) {
    case Code::NotImplemented:
        return "NotImplemented { type_path: " + quoted(type_path) + " }";
    case Code::NotCloneable:
        return "NotCloneable { type_path: " + quoted(type_path) + " }";
    case Code::FieldNotCloneable:
        // An empty variant means the field belongs to no enum variant and prints as None; a
        // variant "Ally" prints as Some("Ally").
        return "FieldNotCloneable { field: " + quoted(field) +
               ", variant: " + (variant.empty() ? std::string("None") : "Some(" + quoted(variant) + ")") +
               ", container_type_path: " + quoted(type_path) + " }";
    case Code::FailedDowncast:
        return "FailedDowncast { expected: " + quoted(expected) + ", received: " + quoted(received) + " }";
    }
    return {};
}

// ---- formatter --------------------------------------------------------------------------------

namespace {
// The sink behind the string constructor. It has no failure result, so a false from such a
// formatter's user comes from elsewhere.
bool append_to_string(void* ctx, std::string_view text) {
    static_cast<std::string*>(ctx)->append(text);
    return true;
}
} // namespace

// Only the address of the string is kept, so it must outlive the formatter.
Formatter::Formatter(std::string& out, bool alternate, bool bare_names)
    : write_(&append_to_string), ctx_(&out), alternate_(alternate), bare_(bare_names) {}

Formatter::Formatter(WriteFn write, void* ctx, bool alternate, bool bare_names)
    : write_(write), ctx_(ctx), alternate_(alternate), bare_(bare_names) {}

// Plain mode passes the text straight through. Alternate mode splits it at newlines and puts four
// spaces per depth level before each line. At depth 1, "a\nb" written at a line start comes out as
// "    a\n    b". The result is false as soon as the sink refuses a piece.
bool Formatter::write(std::string_view text) {
    if (!alternate_)
        return write_(ctx_, text);
    // Indent every line that begins inside `text`.
    static constexpr char PAD[] = "                                                                ";
    while (!text.empty()) {
        // Padding waits for the first real character, so blank lines carry no trailing spaces. The
        // flag lasts between calls, so text that continues a line is not indented again.
        if (line_start_ && text.front() != '\n') {
            std::size_t n = static_cast<std::size_t>(depth_) * 4;
            while (n) {
                // Indentation wider than PAD is written in several pieces.
                std::size_t k = std::min(n, sizeof PAD - 1);
                if (!write_(ctx_, std::string_view(PAD, k)))
                    return false;
                n -= k;
            }
            line_start_ = false;
        }
        std::size_t nl = text.find('\n');
        // The newline stays with its line, so each pass consumes at least one character and the
        // loop ends.
        std::string_view part = nl == std::string_view::npos ? text : text.substr(0, nl + 1);
        if (!write_(ctx_, part))
            return false;
        if (nl != std::string_view::npos)
            line_start_ = true;
        text.remove_prefix(part.size());
    }
    return true;
}

bool write_debug_string(Formatter& f, std::string_view text) {
    std::string out;
    json::append_quoted(out, text);
    return f.write(out);
}

// Chooses between plain and exponent notation by magnitude. Nonzero values below 1e-4 or from 1e16
// upwards get an exponent; zero stays plain. NaN and infinities leave first, because an infinity
// would otherwise pass the upper threshold.
bool write_debug_float(Formatter& f, double value, bool single) {
    std::string out;
    if (std::isnan(value))
        return f.write("NaN");
    if (std::isinf(value))
        return f.write(value < 0 ? "-inf" : "inf");
    // The thresholds are compared in the value's own precision (0.0001f lies just below 1e-4).
    bool exponent =
        single ? (static_cast<float>(value) != 0.0f && (std::fabs(static_cast<float>(value)) < 1e-4f ||
                                                        std::fabs(static_cast<float>(value)) >= 1e16f))
               : (value != 0.0 && (std::fabs(value) < 1e-4 || std::fabs(value) >= 1e16));
    if (exponent) {
        char buf[64];
        auto res = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                          std::chars_format::scientific)
                          : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
        std::size_t e = sci.find('e');
        out.append(sci.substr(0, e));
        out.push_back('e');
        std::string_view exp = sci.substr(e + 1);
        // std::to_chars writes a sign and at least two exponent digits. Dropping the plus and the
        // leading zeros turns "1e+16" into "1e16" and "1.5e-07" into "1.5e-7".
        if (!exp.empty() && exp[0] == '+')
            exp.remove_prefix(1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (neg)
            exp.remove_prefix(1);
        // Keeps at least one digit, so the exponent never becomes empty.
        while (exp.size() > 1 && exp[0] == '0')
            exp.remove_prefix(1);
        if (neg)
            out.push_back('-');
        out.append(exp);
        return f.write(out);
    }
    if (single) {
        // Shortest digits of the float itself, laid out without an exponent.
        char buf[64];
        auto res =
            std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), std::chars_format::scientific);
        // Reading the short digits back as a double avoids the noise of widening: 0.1f widened
        // directly would show as 0.10000000149011612, while its digits reparse to the double 0.1.
        double reparsed = 0;
        std::from_chars(buf, res.ptr, reparsed);
        json::append_float_plain(out, reparsed);
    } else {
        json::append_float_plain(out, value);
    }
    return f.write(out);
}

// ---- identity ---------------------------------------------------------------------------------

std::string_view type_path(Ref r) {
    return r.ops->k->type_path(r);
}

namespace {
// A dynamic value that represents a type answers with that type's path; without one it falls back
// to the path of its own container type.
const TypePath& path_for(Ref r) {
    if (r.ops->dynamic) {
        if (const TypeInfo* info = r.ops->k->represented(r))
            return info->id.path();
    }
    return r.ops->path();
}
} // namespace

std::string_view short_type_path(Ref r) {
    return path_for(r).short_path;
}
std::optional<std::string_view> type_ident(Ref r) {
    return path_for(r).type_ident();
}
std::optional<std::string_view> crate_name(Ref r) {
    return path_for(r).crate_name();
}
std::optional<std::string_view> module_path(Ref r) {
    return path_for(r).module();
}
const TypeInfo* represented_type_info(Ref r) {
    return r.ops->k->represented(r);
}

// Meant for enum values: a type path "game::Target" holding the variant "Own" gives
// "game::Target::Own".
std::string variant_path(Ref r) {
    std::string out(type_path(r));
    out += "::";
    out += variant_name(r);
    return out;
}

// ---- operations -------------------------------------------------------------------------------

namespace detail {
void report_fatal(std::string_view message) {
    engine::log::fatal(std::string(message));
}
} // namespace detail

// The target's kind table does the work, so it is the target that decides which sources it
// accepts.
ApplyResult try_apply(Mut target, Ref other) {
    return target.ops->k->try_apply(target, other);
}

// For callers that regard a mismatch as a programming error: a failure goes to the fatal log. Use
// try_apply where the error should be handled.
void apply(Mut target, Ref other) {
    auto r = try_apply(target, other);
    if (!r) {
        detail::report_fatal("Failed to apply reflected value: " + r.error().debug_text());
    }
}

Box to_dynamic(Ref value) {
    return value.ops->k->to_dynamic(value);
}
std::expected<Box, CloneError> reflect_clone(Ref value) {
    return value.ops->k->clone(value);
}
std::optional<std::uint64_t> reflect_hash(Ref value) {
    return value.ops->k->hash(value);
}
// The left operand's table decides how the two are compared. An empty optional means no answer,
// which is not the same as false.
std::optional<bool> partial_eq(Ref a, Ref b) {
    return a.ops->k->partial_eq(a, b);
}
std::optional<std::partial_ordering> partial_cmp(Ref a, Ref b) {
    return a.ops->k->partial_cmp(a, b);
}

bool debug(Ref value, Formatter& f) {
    // A type's own writer, which declared_ops installs when a write_debug exists, takes precedence
    // over the generic output of its kind.
    if (value.ops->custom_debug)
        return value.ops->custom_debug(value.ptr, f);
    return value.ops->k->debug(value, f);
}

std::string debug_string(Ref value, bool alternate) {
    std::string out;
    Formatter f(out, alternate, false);
    // The result can be ignored because appending to the string does not report failure.
    debug(value, f);
    return out;
}

// Differs from debug_string only in asking the formatter for bare names.
std::string debug_text(Ref value, bool alternate) {
    std::string out;
    Formatter f(out, alternate, true);
    debug(value, f);
    return out;
}

// Builds a concrete value of the type from any reflected source. An empty box means that the type
// lacks the needed operations or that the source was refused.
Box from_reflect_boxed(const TypeOps& ops, Ref source) {
    if (!ops.k->from_reflect || !ops.construct)
        return {};
    // Built on the stack first, so that a refused source takes no heap storage.
    alignas(std::max_align_t) unsigned char local[512];
    // The stack route needs a type that fits the buffer in size and alignment and can be
    // move-assigned; a type of 600 bytes, for instance, takes the heap route below.
    if (ops.size <= sizeof local && ops.align <= alignof(std::max_align_t) && ops.move_assign) {
        ops.construct(local);
        bool ok = ops.k->from_reflect(ops, source, local);
        Box out;
        if (ok) {
            // The heap value is default-constructed first because move_assign needs a live target.
            out = Box::make_default(ops);
            ops.move_assign(out.get(), local);
        }
        // Runs for success and refusal alike, since a moved-from value still has to be destroyed.
        ops.destroy(local);
        return out;
    }
    Box out = Box::make_default(ops);
    if (!ops.k->from_reflect(ops, source, out.get()))
        return {};
    return out;
}

// Types must match exactly, by the address of their operation tables; nothing is converted. On
// refusal the box goes back to the caller in the error with its value untouched.
std::expected<void, Box> assign(Mut target, Box value) {
    if (!value || value.ops() != target.ops || !target.ops->move_assign)
        return std::unexpected(std::move(value));
    target.ops->move_assign(target.ptr, value.get());
    return {};
}

namespace detail {

// Builds the names of a generic type. Module "game", identifier "Pair" and the arguments i32 and
// std::string give "game::Pair<i32, std::string>" and the short form "Pair<i32, string>". The
// extra text is appended as a last argument.
ComposedPath::ComposedPath(std::string_view module_, std::string_view ident_,
                           std::initializer_list<const TypeOps*> args, std::string_view extra) {
    ComposedPath& p = *this;
    p.module = module_;
    p.ident = ident_;
    p.type_path = std::string(module_) + "::" + std::string(ident_) + "<";
    p.short_path = std::string(ident_) + "<";
    bool first = true;
    for (const TypeOps* a : args) {
        if (!first) {
            p.type_path += ", ";
            p.short_path += ", ";
        }
        first = false;
        p.type_path += a->path().type_path;
        p.short_path += a->path().short_path;
    }
    if (!extra.empty()) {
        p.type_path += ", ";
        p.type_path += extra;
        p.short_path += ", ";
        p.short_path += extra;
    }
    p.type_path += ">";
    p.short_path += ">";
    // The view points into the strings built above, so it is made only once they are complete.
    // Changing them later would leave it dangling.
    p.view = TypePath{p.type_path, p.short_path, p.ident, p.module};
}

// The fallback text for opaque types without a write_debug: it shows the type's short name and
// nothing of the value.
bool opaque_debug_name(const TypePath& path, Formatter& f) {
    return f.write(path.short_path);
}

} // namespace detail

} // namespace engine::reflect
