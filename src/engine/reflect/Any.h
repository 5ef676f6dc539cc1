#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace Engine::Reflect {

struct TypeInfo;
class ScriptTable;
class ScriptFunction;
template <class T> TypeInfo& TypeOf();

// A general object: a value whose kind is known only at run time. Numbers, strings and booleans cross to
// scripts as script values; everything else as a reference to the host value, and back the same way.
class Any {
public:
    enum class Tag : std::uint8_t {
        None,
        Bool,
        Number,
        Integer,
        String,
        Object,
        Record,
        Value,
        Table,
        Function
    };

    // Shared host values (records, copies of values) with the type that reads them.
    struct Held {
        std::shared_ptr<void> pointer;
        const TypeInfo* type = nullptr;
        bool operator==(const Held& other) const { return pointer == other.pointer; }
    };

    Any() = default;
    Any(std::nullptr_t) {}
    Any(bool value) : _v(value) {}
    Any(double value) : _v(value) {}
    Any(int value) : _v(static_cast<double>(value)) {}
    Any(std::int64_t value) : _v(value) {}
    Any(std::string value) : _v(std::move(value)) {}
    Any(const char* value) : _v(std::string(value)) {}
    Any(Engine::Object* object) : _v(Engine::Ref<Engine::Object>(object)) {}
    Any(std::shared_ptr<ScriptTable> table) : _v(std::move(table)) {}
    Any(std::shared_ptr<ScriptFunction> function) : _v(std::move(function)) {}
    template <class T> Any(std::shared_ptr<T> record) {
        if (record) _v.emplace<kRecord>(Held{std::move(record), &TypeOf<T>()});
    }
    // A host value held by reference; `pointer` holds a T of `type`.
    static Any FromValue(std::shared_ptr<void> pointer, const TypeInfo* type) {
        Any a;
        a._v.emplace<kValue>(Held{std::move(pointer), type});
        return a;
    }
    static Any FromRecord(std::shared_ptr<void> pointer, const TypeInfo* type) {
        Any a;
        if (pointer) a._v.emplace<kRecord>(Held{std::move(pointer), type});
        return a;
    }

    Tag tag() const { return static_cast<Tag>(_v.index()); }
    bool IsNone() const { return tag() == Tag::None; }

    // Typed reads; null, false, 0 or empty when the tag differs.
    bool AsBool() const { return tag() == Tag::Bool && std::get<kBool>(_v); }
    double AsNumber() const {
        if (tag() == Tag::Integer) return static_cast<double>(std::get<kInteger>(_v));
        return tag() == Tag::Number ? std::get<kNumber>(_v) : 0.0;
    }
    std::int64_t AsInteger() const {
        if (tag() == Tag::Number) return static_cast<std::int64_t>(std::get<kNumber>(_v));
        return tag() == Tag::Integer ? std::get<kInteger>(_v) : 0;
    }
    std::string_view AsString() const {
        return tag() == Tag::String ? std::string_view(std::get<kString>(_v)) : std::string_view();
    }
    // The object, null when it was destroyed or the tag differs.
    Engine::Object* AsObject() const { return tag() == Tag::Object ? std::get<kObject>(_v).get() : nullptr; }
    // Records and values: the held pointer and its type.
    const Held* AsHeld() const {
        if (tag() == Tag::Record) return &std::get<kRecord>(_v);
        if (tag() == Tag::Value) return &std::get<kValue>(_v);
        return nullptr;
    }
    template <class T> std::shared_ptr<T> AsRecord() const {
        if (tag() != Tag::Record || std::get<kRecord>(_v).type != &TypeOf<T>()) return nullptr;
        return std::static_pointer_cast<T>(std::get<kRecord>(_v).pointer);
    }
    const std::shared_ptr<ScriptTable>* AsTable() const {
        return tag() == Tag::Table ? &std::get<kTable>(_v) : nullptr;
    }
    const std::shared_ptr<ScriptFunction>* AsFunction() const {
        return tag() == Tag::Function ? &std::get<kFunction>(_v) : nullptr;
    }

    // Same tag and same value; references compare by identity.
    bool operator==(const Any& other) const { return _v == other._v; }

private:
    static constexpr std::size_t kBool = 1, kNumber = 2, kInteger = 3, kString = 4, kObject = 5, kRecord = 6,
                                 kValue = 7, kTable = 8, kFunction = 9;
    std::variant<std::monostate, bool, double, std::int64_t, std::string, Engine::Ref<Engine::Object>, Held,
                 Held, std::shared_ptr<ScriptTable>, std::shared_ptr<ScriptFunction>>
        _v;
};

} // namespace Engine::Reflect
