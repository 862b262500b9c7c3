#pragma once
// Forward declarations of the reflection layer.

namespace engine::reflect {
template <class T> struct Tag;
struct TypeOps;
struct TypeInfo;
struct Ref;
struct Mut;
class Box;
class Formatter;
struct ApplyError;
struct CloneError;
class DynamicStruct;
class DynamicTuple;
class DynamicTupleStruct;
class DynamicEnum;
class DynamicList;
class DynamicArray;
class TypeRegistry;
class TypeRegistration;
} // namespace engine::reflect
