/*
 * Keeps a process-wide registry of reflected types and gives checked, typed access to their
 * members. Declaration helpers add a type through Registry::Add and then fill its methods,
 * properties and enum values; lookups walk the base chain from derived to base. Property accessors
 * check the kind, then hand the type-erased get and set functions a pointer to storage of the
 * agreed shape. ResultSize, ResultAlign and DestroyResult describe that storage for results and
 * must agree kind by kind. One mutex guards the registry's tables, but not the contents of a
 * TypeInfo that is still being filled.
 */
#include "engine/reflect/TypeInfo.h"

#include "engine/reflect/Exclusions.h"

#include "engine/core/Object.h"
#include "engine/reflect/Declare.h"

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace Engine::Reflect {

// There is no default label; a value outside the listed kinds falls out of the switch and yields
// "?". CheckKind puts these words into its error messages.
const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Void:
        return "void";
    case Kind::Bool:
        return "boolean";
    case Kind::Int:
        return "int";
    case Kind::UInt:
        return "uint";
    case Kind::Int64:
        return "int64";
    case Kind::UInt64:
        return "uint64";
    case Kind::Float:
        return "float";
    case Kind::Double:
        return "double";
    case Kind::Enum:
        return "enum";
    case Kind::String:
        return "string";
    case Kind::Bytes:
        return "bytes";
    case Kind::Value:
        return "value";
    case Kind::Object:
        return "object";
    case Kind::Record:
        return "record";
    case Kind::List:
        return "list";
    case Kind::Function:
        return "function";
    case Kind::Type:
        return "type";
    case Kind::Any:
        return "any";
    case Kind::Table:
        return "table";
    case Kind::Map:
        return "map";
    case Kind::Buffer:
        return "buffer";
    }
    return "?";
}

const char* OperatorName(Operator op) {
    // Indexed by the enum's numeric value, so the strings must stay in the order of Operator, and
    // a new operator needs its entry here before Count grows.
    static const char* const names[] = {"Add", "Sub", "Mul", "Div", "Mod", "Unm", "Eq", "Lt", "Le", "Concat"};
    return op < Operator::Count ? names[static_cast<int>(op)] : "?";
}

// Gives the bytes a caller must reserve for a raw result slot. Value, List and Map take their size
// from the attached descriptor, so that pointer must be set for those kinds.
std::size_t ResultSize(const TypeRef& type) {
    switch (type.kind) {
    case Kind::Void:
        return 0;
    case Kind::Bool:
        return sizeof(bool);
    case Kind::String:
        // An optional string needs its own slot type, since the flag for "no value" takes extra
        // room; DestroyResult branches on the same flag.
        return type.optional ? sizeof(std::optional<std::string>) : sizeof(std::string);
    case Kind::Bytes:
        return sizeof(std::string);
    case Kind::Value:
        return type.type->size;
    case Kind::Any:
        return sizeof(Any);
    case Kind::Table:
        return sizeof(std::shared_ptr<ScriptTable>);
    case Kind::Object:
        return sizeof(Engine::Object*);
    case Kind::Record:
        return sizeof(std::shared_ptr<void>);
    case Kind::List:
        return type.list->size;
    case Kind::Map:
        return type.map->size;
    case Kind::Function:
        return sizeof(std::shared_ptr<ScriptFunction>);
    default:
        // The remaining kinds share one 64-bit slot: narrower integers and floats are widened,
        // which is why GetNumber reads a Float through a double and GetInteger reads through a
        // std::int64_t.
        return sizeof(std::int64_t);
    }
}

std::size_t ResultAlign(const TypeRef& type) {
    switch (type.kind) {
    case Kind::Void:
    case Kind::Bool:
        // Void has size 0 but still reports alignment 1, because zero is not a valid alignment.
        return 1;
    case Kind::String:
        return type.optional ? alignof(std::optional<std::string>) : alignof(std::string);
    case Kind::Bytes:
        return alignof(std::string);
    case Kind::Value:
        return type.type->align;
    case Kind::Any:
        return alignof(Any);
    case Kind::Table:
        return alignof(std::shared_ptr<ScriptTable>);
    case Kind::Record:
        return alignof(std::shared_ptr<void>);
    case Kind::List:
        return type.list->align;
    case Kind::Map:
        return type.map->align;
    case Kind::Function:
        return alignof(std::shared_ptr<ScriptFunction>);
    default:
        return alignof(std::int64_t);
    }
}

// Ends the lifetime of an object built in a raw slot without freeing the slot itself. Call it
// once, and only after the slot was really constructed; the type must be the one used to size it.
void DestroyResult(const TypeRef& type, void* slot) {
    switch (type.kind) {
    case Kind::String:
        if (type.optional)
            static_cast<std::optional<std::string>*>(slot)->~optional();
        else
            static_cast<std::string*>(slot)->~basic_string();
        break;
    case Kind::Bytes:
        static_cast<std::string*>(slot)->~basic_string();
        break;
    case Kind::Any:
        static_cast<Any*>(slot)->~Any();
        break;
    case Kind::Table:
        static_cast<std::shared_ptr<ScriptTable>*>(slot)->~shared_ptr();
        break;
    case Kind::Record:
        static_cast<std::shared_ptr<void>*>(slot)->~shared_ptr();
        break;
    case Kind::List:
        type.list->destroy(slot);
        break;
    case Kind::Map:
        type.map->destroy(slot);
        break;
    case Kind::Function:
        static_cast<std::shared_ptr<ScriptFunction>*>(slot)->~shared_ptr();
        break;
    case Kind::Value:
        // Trivial value types need no cleanup, and a type with no destruct function is passed
        // over.
        if (!type.type->trivial && type.type->destruct) type.type->destruct(slot);
        break;
    default:
        // Numbers, booleans, enums and plain object pointers have nothing to destroy; an Object
        // pointer in a slot is not owned by it.
        break;
    }
}

// Counts input parameters only: i drops just when p.in is true, thanks to the short circuit. With
// parameters (in, out, in), In(1) skips the second and returns the third, while In(2) throws.
const Param& Overload::In(std::size_t i) const {
    for (const Param& p : params)
        if (p.in && i-- == 0) return p;
    throw std::out_of_range("argument index");
}

// Same counting as In, over the out flag. A parameter with both flags set is found by both
// methods, at an index that may differ.
const Param& Overload::Out(std::size_t i) const {
    for (const Param& p : params)
        if (p.out && i-- == 0) return p;
    throw std::out_of_range("out-parameter index");
}

// ---- typed property access ----

void PropertyInfo::CheckKind(bool fits, const char* wanted) const {
    // The message joins owner, property and both kinds, as in "Door.open is boolean, not number".
    // A property without an owner shows "?" instead.
    if (!fits)
        throw std::invalid_argument((owner ? owner->name : std::string("?")) + "." + name + " is " +
                                    KindName(type.kind) + ", not " + wanted);
}

void PropertyInfo::CheckWritable() const {
    // A missing setter counts as read-only, so accessors that pass this check can call set without
    // testing it.
    if (readOnly || !set)
        throw std::logic_error((owner ? owner->name : std::string("?")) + "." + name + " is read-only");
}

bool PropertyInfo::GetBool(void* self) const {
    CheckKind(type.kind == Kind::Bool, "boolean");
    bool v = false;
    get(self, &v);
    return v;
}

double PropertyInfo::GetNumber(void* self) const {
    CheckKind(IsNumber(type.kind), "number");
    if (IsFloating(type.kind)) {
        // Float and Double properties both travel as a double, so one branch serves them.
        double v = 0;
        get(self, &v);
        return v;
    }
    // Unsigned 64-bit values are read separately because those of 2^63 and above would turn
    // negative through std::int64_t. Either way, integers beyond 2^53 can round when they become a
    // double.
    if (type.kind == Kind::UInt64) {
        std::uint64_t v = 0;
        get(self, &v);
        return static_cast<double>(v);
    }
    std::int64_t v = 0;
    get(self, &v);
    return static_cast<double>(v);
}

std::int64_t PropertyInfo::GetInteger(void* self) const {
    CheckKind(IsInteger(type.kind), "integer");
    std::int64_t v = 0;
    get(self, &v);
    return v;
}

std::string PropertyInfo::GetString(void* self) const {
    CheckKind(type.kind == Kind::String, "string");
    if (type.optional) {
        // The getter constructs the string in this raw slot, so it starts as bare bytes and its
        // destructor must be called by hand below.
        alignas(std::optional<std::string>) unsigned char slot[sizeof(std::optional<std::string>)];
        get(self, slot);
        auto* s = std::launder(reinterpret_cast<std::optional<std::string>*>(slot));
        // An optional with no value comes back as an empty string, so callers can't tell the two
        // apart here.
        std::string out = s->value_or(std::string());
        s->~optional();
        return out;
    }
    alignas(std::string) unsigned char slot[sizeof(std::string)];
    get(self, slot);
    std::string* s = std::launder(reinterpret_cast<std::string*>(slot));
    // The text is moved out first; the moved-from string is still a live object and has to be
    // destroyed.
    std::string out = std::move(*s);
    s->~basic_string();
    return out;
}

Engine::Object* PropertyInfo::GetObject(void* self) const {
    CheckKind(type.kind == Kind::Object, "object");
    Engine::Object* v = nullptr;
    get(self, &v);
    return v;
}

// The caller owns out and must give it the size and alignment of type.type; nothing here can check
// that.
void PropertyInfo::GetValue(void* self, void* out) const {
    CheckKind(type.kind == Kind::Value, "value");
    get(self, out);
}

void PropertyInfo::SetBool(void* self, bool value) const {
    CheckKind(type.kind == Kind::Bool, "boolean");
    CheckWritable();
    set(self, &value);
}

void PropertyInfo::SetNumber(void* self, double value) const {
    CheckKind(IsNumber(type.kind), "number");
    CheckWritable();
    if (IsFloating(type.kind)) {
        set(self, &value);
        return;
    }
    // Integer properties refuse NaN, infinities and fractions: 3.0 goes on to SetInteger as 3, but
    // 2.5 differs from its floor of 2 and throws.
    if (!std::isfinite(value) || value != std::floor(value))
        throw std::invalid_argument(owner->name + "." + name + " takes an integer");
    SetInteger(self, static_cast<std::int64_t>(value));
}

// Accepts every number kind, unlike GetInteger, and converts to double when the property is
// floating.
void PropertyInfo::SetInteger(void* self, std::int64_t value) const {
    CheckKind(IsNumber(type.kind), "integer");
    CheckWritable();
    if (IsFloating(type.kind)) {
        double d = static_cast<double>(value);
        set(self, &d);
        return;
    }
    // Only enums that were declared have a list of names to check against; an undeclared enum
    // takes whatever number is given.
    if (type.type && type.kind == Kind::Enum && type.type->declared && !type.type->FindEnumName(value))
        throw std::invalid_argument(owner->name + "." + name + ": " + std::to_string(value) + " is not a " +
                                    type.type->name);
    set(self, &value);
}

void PropertyInfo::SetString(void* self, std::string_view value) const {
    CheckKind(type.kind == Kind::String, "string");
    CheckWritable();
    // const char* setters read a terminated string.
    std::string copy(value);
    // The setter receives the address of a string_view, not of a std::string. The view points into
    // copy, so copy has to live until set returns.
    std::string_view view(copy);
    set(self, &view);
}

void PropertyInfo::SetObject(void* self, Engine::Object* value) const {
    CheckKind(type.kind == Kind::Object, "object");
    CheckWritable();
    // Null skips the instance test and is passed on, which lets a reference be cleared. The setter
    // then gets the object pointer itself, not the address of a variable holding it as the number
    // setters do.
    if (value && type.type && type.type->isInstance && !type.type->isInstance(value))
        throw std::invalid_argument(owner->name + "." + name + " takes a " + type.type->name);
    set(self, value);
}

// The const_cast only fits the shared setter signature, which takes a void pointer for all kinds.
void PropertyInfo::SetValue(void* self, const void* value) const {
    CheckKind(type.kind == Kind::Value, "value");
    CheckWritable();
    set(self, const_cast<void*>(value));
}

// ---- types ----

bool TypeInfo::IsA(const TypeInfo& other) const {
    // Types are compared by address, so each C++ type must have a single TypeInfo object.
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

// Walks towards target and lets each upcast adjust the pointer, since a base subobject may lie at
// another address than the derived object. The result is null if target isn't in the chain or a
// step on the way has no upcast.
void* TypeInfo::Cast(void* self, const TypeInfo& target) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        if (t == &target) return self;
        if (!t->upcast) return nullptr;
        self = t->upcast(self);
    }
    return nullptr;
}

namespace {

// Takes the member list as a pointer to member, so one search serves properties, methods and their
// static forms. The nearest type wins: a derived member hides a base member of the same name. The
// returned pointer stays owned by the list.
template <class List>
auto FindIn(const TypeInfo* type, List TypeInfo::*list, std::string_view name)
    -> decltype((type->*list)[0].get()) {
    for (const TypeInfo* t = type; t; t = t->base)
        for (const auto& member : t->*list)
            if (member->name == name) return member.get();
    return nullptr;
}

// Shared registry tables, to be touched only with mutex held. The transparent std::less<> lets the
// name maps be searched by string_view without building a string.
struct State {
    std::mutex mutex;
    std::vector<TypeInfo*> order;
    std::map<std::string, TypeInfo*, std::less<>> byFullName;
    std::multimap<std::string, TypeInfo*, std::less<>> byName;
    // Exact C++ type to declared type, whereas objectCache remembers answers for any dynamic type,
    // including null for objects that match nothing.
    std::unordered_map<std::type_index, TypeInfo*> byCpp;
    std::unordered_map<std::type_index, const TypeInfo*> objectCache;
    std::size_t excludedTypes = 0; // how far the exclusion rules have gone over `order`
    unsigned excludedRules = 0;
};

State& GetState() {
    // Built on first use, so types may register during static initialisation whatever order the
    // source files run in.
    static State state;
    return state;
}

} // namespace

const PropertyInfo* TypeInfo::FindProperty(std::string_view n) const {
    return FindIn(this, &TypeInfo::properties, n);
}
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    return FindIn(this, &TypeInfo::methods, n);
}
const PropertyInfo* TypeInfo::FindStaticProperty(std::string_view n) const {
    return FindIn(this, &TypeInfo::staticProperties, n);
}
const MethodInfo* TypeInfo::FindStaticMethod(std::string_view n) const {
    return FindIn(this, &TypeInfo::staticMethods, n);
}

// An empty overload set means the type doesn't define the operator, so the search moves to its
// base. Overloads are not merged: one on the derived type hides all of the base's. Op must be
// below Operator::Count, as it indexes the array directly.
const MethodInfo* TypeInfo::FindOperator(Operator op) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (!t->operators[static_cast<int>(op)].overloads.empty()) return &t->operators[static_cast<int>(op)];
    return nullptr;
}

// The result points into enumValues, so don't keep it while values are still being added.
const EnumValue* TypeInfo::FindEnumValue(std::string_view n) const {
    for (const EnumValue& v : enumValues)
        if (v.name == n) return &v;
    return nullptr;
}

// Several names may share a value; the one declared first is returned.
const EnumValue* TypeInfo::FindEnumName(std::int64_t value) const {
    for (const EnumValue& v : enumValues)
        if (v.value == value) return &v;
    return nullptr;
}

// ---- registry ----

void Registry::Add(TypeInfo& type, std::string_view fullName) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (type.declared)
        throw std::logic_error("type " + std::string(fullName) + " is declared twice (also as " +
                               type.fullName + ")");
    if (fullName.empty() || fullName.front() == '.' || fullName.back() == '.')
        throw std::logic_error("bad type name \"" + std::string(fullName) + "\"");
    if (s.byFullName.count(fullName))
        throw std::logic_error("two types claim the name " + std::string(fullName));
    // Splits at the last dot: "Game.Ui.Button" gives name "Button" and space "Game.Ui". With no
    // dot, the whole string is the name and the space is empty.
    const std::size_t dot = fullName.rfind('.');
    type.fullName = std::string(fullName);
    type.name = dot == std::string_view::npos ? type.fullName : std::string(fullName.substr(dot + 1));
    type.space = dot == std::string_view::npos ? std::string() : std::string(fullName.substr(0, dot));
    type.declared = true;
    s.order.push_back(&type);
    s.byFullName.emplace(type.fullName, &type);
    s.byName.emplace(type.name, &type);
    s.byCpp.emplace(std::type_index(*type.cppType), &type);
    // A new type may be a closer match for a cached object type, or the first match for one cached
    // as null, so old answers are dropped.
    s.objectCache.clear();
}

const TypeInfo* Registry::Find(std::string_view name) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (auto it = s.byFullName.find(name); it != s.byFullName.end()) return it->second;
    auto [first, last] = s.byName.equal_range(name);
    // A short name counts only if exactly one type has it. If "A.Item" and "B.Item" both exist,
    // "Item" returns null and the caller needs the full name or FindAll.
    if (first == last || std::next(first) != last) return nullptr;
    return first->second;
}

std::vector<const TypeInfo*> Registry::FindAll(std::string_view scriptName) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    std::vector<const TypeInfo*> out;
    // Types with the same short name come out in the order they were added.
    auto [first, last] = s.byName.equal_range(scriptName);
    for (auto it = first; it != last; ++it)
        out.push_back(it->second);
    return out;
}

const TypeInfo* Registry::Find(const std::type_info& cpp) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    auto it = s.byCpp.find(std::type_index(cpp));
    return it == s.byCpp.end() ? nullptr : it->second;
}

const TypeInfo* Registry::TypeOfObject(const Engine::Object& object) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // Keyed by the object's dynamic type, so the scan below runs once per C++ type until another
    // type is added.
    const std::type_index dynamicType(typeid(object));
    if (auto it = s.objectCache.find(dynamicType); it != s.objectCache.end()) return it->second;
    const TypeInfo* best = nullptr;
    if (auto it = s.byCpp.find(dynamicType); it != s.byCpp.end()) {
        best = it->second;
    } else {
        // An undeclared subclass: the deepest declared type it derives from.
        int bestDepth = -1;
        for (const TypeInfo* t : s.order) {
            // Called with the mutex held, so isInstance must not call back into the registry;
            // std::mutex can't be locked twice by one thread.
            if (!t->isInstance || !t->isInstance(&object)) continue;
            int depth = 0;
            for (const TypeInfo* b = t->base; b; b = b->base)
                ++depth;
            // Depth is the number of bases above a type, 0 for a root, so starting at -1 lets a
            // root match. On equal depth the type registered first stays.
            if (depth > bestDepth) {
                best = t;
                bestDepth = depth;
            }
        }
    }
    s.objectCache.emplace(dynamicType, best);
    return best;
}

std::vector<const TypeInfo*> Registry::All() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // Every reader that makes bindings starts here, so the export rules are in force before any binding.
    detail::ApplyExclusions(s.order, s.excludedTypes, s.excludedRules);
    // Returns a copy of the list, so callers can walk it after the lock is gone while other types
    // are being added.
    return {s.order.begin(), s.order.end()};
}

// ---- declaration helpers ----

namespace detail {

void Begin(TypeInfo& type, std::string_view fullName, Category category) {
    // Set before Add makes the type findable, so a lookup never meets it without its category.
    type.category = category;
    Registry::Add(type, fullName);
}

// Returns the existing entry for a repeated name, so further overloads gather under one
// MethodInfo. Entries are held by unique_ptr, so the reference stays valid when the list grows.
MethodInfo& MethodSlot(std::vector<std::unique_ptr<MethodInfo>>& list, std::string_view name) {
    for (auto& m : list)
        if (m->name == name) return *m;
    list.push_back(std::make_unique<MethodInfo>());
    list.back()->name = std::string(name);
    return *list.back();
}

PropertyInfo& AddProperty(std::vector<std::unique_ptr<PropertyInfo>>& list, const TypeInfo& owner,
                          std::string_view name) {
    // Unlike methods, a repeated property is an error. Only the given list is searched, so a
    // derived type may reuse a base property's name and hide it.
    for (auto& p : list)
        if (p->name == name)
            throw std::logic_error(owner.fullName + " declares " + std::string(name) + " twice");
    list.push_back(std::make_unique<PropertyInfo>());
    list.back()->name = std::string(name);
    list.back()->owner = &owner;
    return *list.back();
}

void AddEnumValue(TypeInfo& type, std::string_view name, std::int64_t value) {
    // Names must be unique within the enum; equal values are allowed and act as aliases.
    if (type.FindEnumValue(name))
        throw std::logic_error(type.fullName + " declares " + std::string(name) + " twice");
    type.enumValues.push_back({std::string(name), value});
}

} // namespace detail

} // namespace Engine::Reflect
