#pragma once
// Dynamic values: type-erased structs, tuple structs, tuples, enums, lists and arrays that carry a
// link to the description they represent. They are what to-dynamic makes and what callers build to
// apply or convert values of types they do not know at compile time.

#include <string>
#include <utility>
#include <vector>

#include "engine/reflect/reflect.hpp"

namespace engine::reflect {

class DynamicStruct {
  public:
    // Accepts only a struct description; anything else is a programming error that stops the program.
    void set_represented_type(const TypeInfo* info);
    const TypeInfo* represented_type() const { return represented_; }

    // Adds a field, or replaces the field of that name in place.
    void insert_boxed(std::string_view name, Box value);
    template <class T> void insert(std::string_view name, T value) {
        insert_boxed(name, make_box(std::move(value)));
    }
    Ref field(std::string_view name) const;
    Mut field_mut(std::string_view name);
    std::size_t field_len() const { return fields_.size(); }
    std::optional<std::size_t> index_of(std::string_view name) const;
    const std::string& name_at(std::size_t i) const { return fields_[i].first; }
    Ref field_at(std::size_t i) const { return fields_[i].second.ref(); }
    Mut field_at_mut(std::size_t i) { return fields_[i].second.mut(); }

  private:
    const TypeInfo* represented_ = nullptr;
    std::vector<std::pair<std::string, Box>> fields_;
};

class DynamicTuple {
  public:
    void set_represented_type(const TypeInfo* info) { represented_ = info; }
    const TypeInfo* represented_type() const { return represented_; }
    void insert_boxed(Box value) { fields_.push_back(std::move(value)); }
    template <class T> void insert(T value) { insert_boxed(make_box(std::move(value))); }
    std::size_t field_len() const { return fields_.size(); }
    Ref field_at(std::size_t i) const { return fields_[i].ref(); }
    Mut field_at_mut(std::size_t i) { return fields_[i].mut(); }

  private:
    const TypeInfo* represented_ = nullptr;
    std::vector<Box> fields_;
};

// A tuple struct differs from a tuple only in its kind.
class DynamicTupleStruct : public DynamicTuple {};

class DynamicEnum {
  public:
    DynamicEnum() = default;
    // A unit variant.
    DynamicEnum(std::string_view variant, std::size_t index = 0);
    DynamicEnum(std::string_view variant, std::size_t index, DynamicTuple data);
    DynamicEnum(std::string_view variant, std::size_t index, DynamicStruct data);

    // Accepts only an enum description; anything else stops the program.
    void set_represented_type(const TypeInfo* info);
    const TypeInfo* represented_type() const { return represented_; }

    const std::string& variant_name() const { return name_; }
    std::size_t variant_index() const { return index_; }
    VariantKind variant_kind() const { return kind_; }
    const DynamicTuple& tuple() const { return tuple_; }
    const DynamicStruct& fields() const { return struct_; }
    DynamicTuple& tuple() { return tuple_; }
    DynamicStruct& fields() { return struct_; }

  private:
    const TypeInfo* represented_ = nullptr;
    std::string name_;
    std::size_t index_ = 0;
    VariantKind kind_ = VariantKind::Unit;
    DynamicTuple tuple_;
    DynamicStruct struct_;
};

class DynamicList {
  public:
    void set_represented_type(const TypeInfo* info) { represented_ = info; }
    const TypeInfo* represented_type() const { return represented_; }
    void push_boxed(Box value) { items_.push_back(std::move(value)); }
    template <class T> void push(T value) { push_boxed(make_box(std::move(value))); }
    std::size_t len() const { return items_.size(); }
    Ref at(std::size_t i) const { return items_[i].ref(); }
    Mut at_mut(std::size_t i) { return items_[i].mut(); }

  private:
    const TypeInfo* represented_ = nullptr;
    std::vector<Box> items_;
};

class DynamicArray : public DynamicList {};

const TypeOps& duskmere_reflect_ops(Tag<DynamicStruct>);
const TypeOps& duskmere_reflect_ops(Tag<DynamicTuple>);
const TypeOps& duskmere_reflect_ops(Tag<DynamicTupleStruct>);
const TypeOps& duskmere_reflect_ops(Tag<DynamicEnum>);
const TypeOps& duskmere_reflect_ops(Tag<DynamicList>);
const TypeOps& duskmere_reflect_ops(Tag<DynamicArray>);

} // namespace engine::reflect
