#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Engine {
class Object;
}

namespace Engine::Reflect {

// How a parameter, result or property crosses to a reader. Each kind has one storage form, the "slot":
//   Bool                      bool
//   Int, UInt, Int64, Enum    std::int64_t        UInt64   std::uint64_t
//   Float, Double             double
//   String, Bytes             arguments: std::string_view; results: std::string (bytes as chars); an
//                             optional string (TypeRef::optional) is absent as a null view / std::nullopt
//   Value                     the value itself: an argument points at a T; a result is constructed in place
//   Object                    Object* (null for none), for arguments and results alike
//   Record                    std::shared_ptr<void> holding the declared type's pointer
//   List                      std::vector<E> or std::array<E, N> (see ListOps); arguments point at the
//                             host's list, results are lists of their own; an OwnedList argument is an
//                             OwnedListArg
//   Function                  std::shared_ptr<ScriptFunction> (a std::function parameter made from a script)
//   Type                      const TypeInfo* (scripts pass a class table: go:GetComponent(Transform))
//   Map                       std::map<K, V> or std::unordered_map<K, V> (see MapOps), laid out as List
//   Any                       Any (a general object): arguments point at one, results are constructed
//   Table                     std::shared_ptr<ScriptTable> (a script table the host holds as it is)
//   Buffer                    std::span<E> parameters only: the caller's own storage, written in place
//                             (BufferArg; TypeRef::list describes a std::vector<E> of the same elements)
enum class Kind : std::uint8_t {
    Void,
    Bool,
    Int,
    UInt,
    Int64,
    UInt64,
    Float,
    Double,
    Enum,
    String,
    Bytes,
    Value,
    Object,
    Record,
    List,
    Function,
    Type,
    Any,
    Table,
    Map,
    Buffer,
};

const char* KindName(Kind kind);
constexpr bool IsInteger(Kind k) {
    return k == Kind::Int || k == Kind::UInt || k == Kind::Int64 || k == Kind::UInt64 || k == Kind::Enum;
}
constexpr bool IsFloating(Kind k) {
    return k == Kind::Float || k == Kind::Double;
}
constexpr bool IsNumber(Kind k) {
    return IsInteger(k) || IsFloating(k);
}

struct TypeInfo;
struct ListOps;
struct MapOps;
struct FunctionSig;

struct TypeRef {
    Kind kind = Kind::Void;
    const TypeInfo* type = nullptr;        // Value, Object, Record, Enum
    const ListOps* list = nullptr;         // List
    const MapOps* map = nullptr;           // Map
    const FunctionSig* function = nullptr; // Function
    bool nullable = true;                  // Object: false for reference parameters (T&)
    bool optional = false;                 // String: std::optional<std::string>, nil in scripts
    bool readOnly = false;                 // List, Map: handed over as const, so scripts may not write it
    bool owned = false;                    // List: an OwnedList, laid out as OwnedListArg
    std::uint8_t bytes = 4;                // Int, UInt: the host integer's size (1, 2 or 4)
};

// The signature of a std::function parameter or property.
struct FunctionSig {
    TypeRef result;
    std::vector<TypeRef> params;
};

// A script function (or a script table) the host holds; the binding implements it. `args` follow the
// argument layout (one per parameter), `ret` a result slot of `result`'s kind, constructed by the call.
// Errors of the script are thrown as exceptions; the handle keeps its script value alive until released.
class ScriptFunction {
public:
    virtual ~ScriptFunction() = default;
    virtual void Invoke(const FunctionSig& sig, void* const* args, void* ret) = 0;
};

// Type-erased std::vector<E> (a list) or std::array<E, N> (an array, `fixed`) for readers that build or
// walk them. Operations that change the size are null for arrays.
struct ListOps {
    TypeRef element;
    std::size_t size;
    std::size_t align;
    bool fixed = false;
    void (*construct)(void* list);
    void (*destroy)(void* list);
    std::size_t (*count)(const void* list);
    // Element i into a result slot (constructed there).
    void (*get)(const void* list, std::size_t index, void* slot);
    // Element i from an argument (slot pointer as for parameters).
    void (*set)(void* list, std::size_t index, void* arg);
    void (*append)(void* list, void* arg);
    void (*insert)(void* list, std::size_t index, void* arg);
    void (*erase)(void* list, std::size_t index);
    void (*clear)(void* list);
    // Index of the first element equal to the argument, or -1; null when elements do not compare.
    std::ptrdiff_t (*indexOf)(const void* list, void* arg);
    // Constructs a list at `to` from the one at `from`, which is left empty.
    void (*move)(void* to, void* from);
    // Constructs a list at `to` as a copy of the one at `from`.
    void (*copy)(void* to, const void* from);
    // The elements' contiguous storage; null where there is none (std::vector<bool>).
    void* (*data)(void* list) = nullptr;
};

// An OwnedList argument: the list and the engine object it lives in (null when it lives elsewhere).
struct OwnedListArg {
    const void* list = nullptr;
    Engine::Object* owner = nullptr;
};

// A Buffer argument: `count` elements at `data`, of the list's element type, that the callee may write.
struct BufferArg {
    void* data = nullptr;
    std::size_t count = 0;
};

// Type-erased std::map<K, V> or std::unordered_map<K, V>. Keys and values go in as arguments and come out
// into result slots (slot layouts as in the table above).
struct MapOps {
    TypeRef key;
    TypeRef value;
    std::size_t size;
    std::size_t align;
    void (*construct)(void* map);
    void (*destroy)(void* map);
    std::size_t (*count)(const void* map);
    // The value under `key` into `slot`; false (slot untouched) when there is none.
    bool (*get)(const void* map, void* key, void* slot);
    void (*set)(void* map, void* key, void* value);
    bool (*remove)(void* map, void* key);
    void (*clear)(void* map);
    // The entry after `key` (the first one when `key` is null) into the two slots, in the map's own order;
    // false at the end or when `key` is no longer in the map.
    bool (*next)(const void* map, void* key, void* keySlot, void* valueSlot);
    void (*move)(void* to, void* from);
    void (*copy)(void* to, const void* from);
};

// Bytes a result slot of this kind needs at most (values: the type's own size).
std::size_t ResultSize(const TypeRef& type);
std::size_t ResultAlign(const TypeRef& type);
// Releases a result slot constructed by a call (strings, records, values with a destructor, lists).
void DestroyResult(const TypeRef& type, void* slot);

// One callable signature. `args` holds one pointer per parameter read from the caller (out-parameters
// excluded): for Value the T itself, for Object the Object* itself, otherwise a pointer to the slot.
// `outs` holds one result slot per out-parameter, in declaration order, filled after the call.
using CallFn = void (*)(void* self, void* const* args, void* ret, void* const* outs);

struct Param {
    TypeRef type;
    bool out = false; // not read from the caller; handed back after the call
    bool in = true;   // read from the caller (false only for pure out-parameters)
};

struct Overload {
    TypeRef result;
    std::vector<Param> params;           // every parameter, in declaration order
    std::uint8_t inCount = 0;            // parameters read from the caller
    std::uint8_t outCount = 0;           // parameters handed back
    std::vector<std::string> paramNames; // optional, for generated documentation
    CallFn call = nullptr;
    // The same call when every parameter and the result are plain numbers, booleans or enumerations
    // (no 64-bit integers): arguments and result as doubles, so readers skip the slots. Null otherwise.
    double (*numeric)(void* self, const double* args) = nullptr;
    const TypeInfo* owner = nullptr;
    bool isStatic = false;

    // The i-th parameter read from the caller.
    const Param& In(std::size_t i) const;
    const Param& Out(std::size_t i) const;
};

struct MethodInfo {
    std::string name;
    std::vector<Overload> overloads;
};

struct PropertyInfo {
    std::string name;
    TypeRef type;
    const TypeInfo* owner = nullptr;
    bool readOnly = true;
    bool authored = false; // read from prefabs and scenes
    bool isStatic = false;
    void (*get)(void* self, void* ret) = nullptr;
    void (*set)(void* self, void* arg) = nullptr;
    // Plain data members of values: where the field sits in the object (-1 when unknown), so readers can
    // copy float and double fields directly.
    std::ptrdiff_t fieldOffset = -1;
    // Lists and maps kept in the owner: where the list itself lives, so readers can reach it in place instead
    // of through a copy (null when the getter computes a new one). `refReadOnly` when it is const.
    void* (*ref)(void* self) = nullptr;
    bool refReadOnly = false;

    // Typed access for loaders and tools; `self` is a pointer to the owner type (see TypeInfo::Cast).
    // Throws std::invalid_argument when the kind does not fit, std::logic_error on a read-only property.
    bool GetBool(void* self) const;
    double GetNumber(void* self) const;
    std::int64_t GetInteger(void* self) const;
    std::string GetString(void* self) const;
    Object* GetObject(void* self) const;
    void GetValue(void* self, void* out) const; // constructs the value at `out`
    void SetBool(void* self, bool value) const;
    void SetNumber(void* self, double value) const; // integer kinds accept integral values only
    void SetInteger(void* self, std::int64_t value) const;
    void SetString(void* self, std::string_view value) const;
    void SetObject(void* self, Object* value) const; // null allowed; must be of the property's type
    void SetValue(void* self, const void* value) const;

private:
    void CheckKind(bool fits, const char* wanted) const;
    void CheckWritable() const;
};

// A script table the host calls by method name; the binding implements it. Interface adapters
// (TypeInfo::adaptTable) are written over it.
class ScriptTable {
public:
    virtual ~ScriptTable() = default;
    // Calls the table's function `name` with the table first; throws when it is not a function
    // ("no such function NAME") or when the script fails.
    virtual void Call(std::string_view name, const FunctionSig& sig, void* const* args, void* ret) = 0;
    // Reads a field as a boolean (absent is false) without calling anything.
    virtual bool ReadBool(std::string_view name) = 0;
    // Reads a field into a result slot of `type`; false (slot untouched) when the field is nil or does not
    // convert.
    virtual bool Read(std::string_view name, const TypeRef& type, void* slot) = 0;
};

// Base of interface adapters: the script table behind the host object, so a script reading the host's
// field back gets its own table.
class ScriptBacked {
public:
    explicit ScriptBacked(std::shared_ptr<ScriptTable> table) : _table(std::move(table)) {}
    virtual ~ScriptBacked() = default;
    ScriptTable& table() const { return *_table; }
    const std::shared_ptr<ScriptTable>& tablePtr() const { return _table; }

private:
    std::shared_ptr<ScriptTable> _table;
};

struct EnumValue {
    std::string name;
    std::int64_t value;
};

enum class Operator : std::uint8_t { Add, Sub, Mul, Div, Mod, Unm, Eq, Lt, Le, Concat, Count };
const char* OperatorName(Operator op); // "Add", "Sub", ...

enum class Category : std::uint8_t {
    Value,  // copied across (vectors, colours, rays)
    Object, // an Engine::Object, crossing as a handle that goes null when it dies
    Record, // shared ownership (std::shared_ptr)
    Enum,
    Static, // only static members (Mathf, Time)
};

struct TypeInfo {
    explicit TypeInfo(const std::type_info& cpp) : cppType(&cpp) {}
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    std::string name;     // script name: "Transform"
    std::string space;    // "Engine", "Game.Net"
    std::string fullName; // "Engine.Transform"
    const std::type_info* cppType;
    Category category = Category::Value;
    bool declared = false; // set once its declaration ran

    const TypeInfo* base = nullptr;
    void* (*upcast)(void* self) = nullptr; // pointer to this type -> pointer to `base`

    std::size_t size = 0;
    std::size_t align = 0;
    bool trivial = false; // trivially copyable and destructible
    // Values: +, - between two, * and / by a number and unary - work field by field (vectors, colours),
    // so a binding may compute them itself.
    bool componentwise = false;

    // Heap lifetime (objects, records). `context` is what the type's factory needs (a component's
    // factory receives its game object); null when the type has no usable constructor.
    void* (*create)(void* context) = nullptr;
    void* (*clone)(const void* source) = nullptr;
    void (*destroy)(void* self) = nullptr;
    // In-place lifetime (values): default construction, copy construction, destruction.
    void (*construct)(void* at) = nullptr;
    void (*copy)(void* at, const void* source) = nullptr;
    void (*destruct)(void* self) = nullptr;
    // Objects: the object as this type and back; `isInstance` tests the dynamic type.
    void* (*fromObject)(Object* object) = nullptr;
    Object* (*toObject)(void* self) = nullptr;
    bool (*isInstance)(const Object* object) = nullptr;

    std::vector<std::unique_ptr<PropertyInfo>> properties;
    std::vector<std::unique_ptr<PropertyInfo>> staticProperties; // static fields, properties and constants
    std::vector<std::unique_ptr<MethodInfo>> methods;
    std::vector<std::unique_ptr<MethodInfo>> staticMethods;
    MethodInfo constructors;
    MethodInfo operators[static_cast<int>(Operator::Count)];
    std::vector<EnumValue> enumValues;
    // Interfaces a script table may implement: wraps the table (a ScriptTable) into a host record.
    std::shared_ptr<void> (*adaptTable)(std::shared_ptr<ScriptTable> table) = nullptr;
    // The script table behind a record of this interface type, or null when the host made it.
    const ScriptTable* (*tableOf)(const void* self) = nullptr;

    bool IsA(const TypeInfo& other) const;
    // Pointer to this type -> pointer to `target`, a base of it; null when it is not one.
    void* Cast(void* self, const TypeInfo& target) const;
    // Lookup on this type and then its bases; null when absent.
    const PropertyInfo* FindProperty(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    const PropertyInfo* FindStaticProperty(std::string_view name) const;
    const MethodInfo* FindStaticMethod(std::string_view name) const;
    const MethodInfo* FindOperator(Operator op) const;
    const EnumValue* FindEnumValue(std::string_view name) const;
    const EnumValue* FindEnumName(std::int64_t value) const;
};

// Every declared type, by name and by C++ type.
class Registry {
public:
    // By full name ("Engine.Transform"), else by script name when exactly one type has it.
    static const TypeInfo* Find(std::string_view name);
    static std::vector<const TypeInfo*> FindAll(std::string_view scriptName);
    static const TypeInfo* Find(const std::type_info& cpp);
    // The most derived declared type of a live object (cached per dynamic type); null when none fits.
    static const TypeInfo* TypeOfObject(const Object& object);
    // Declared types in declaration order.
    static std::vector<const TypeInfo*> All();

    // Used by declarations: a type takes its full name once; a second claim throws std::logic_error.
    static void Add(TypeInfo& type, std::string_view fullName);
};

// The one description of C++ type T (filled by its declaration).
template <class T> TypeInfo& TypeOf() {
    static TypeInfo info(typeid(T));
    return info;
}

} // namespace Engine::Reflect
