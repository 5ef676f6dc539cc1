// Script values read as host values of a declared kind.
#include "engine/lua/LuaBindInternal.h"

#include "engine/reflect/Any.h"
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Engine::Lua {
namespace detail {

// A copy of a host value that a general object holds by reference.
std::shared_ptr<void> HeldCopy(const TypeInfo* type, const void* from, const FfiType* ffi) {
    // The alignment never drops below that of max_align_t. The same value must reach operator
    // delete, so the deleter captures it.
    const std::align_val_t align{type->align > alignof(std::max_align_t) ? type->align
                                                                         : alignof(std::max_align_t)};
    void* mem = ::operator new(type->size, align);
    try {
        // FFI data is an array of doubles that has to be converted to the host layout. Without an
        // FfiType, from already points at a host value and the type's own copy is used.
        if (ffi)
            FfiToHost(*ffi, static_cast<const double*>(from), mem);
        else
            type->copy(mem, from);
    } catch (...) {
        ::operator delete(mem, align);
        // No value was constructed when the conversion or copy threw, so the memory is freed
        // without calling destruct.
        throw;
    }
    return std::shared_ptr<void>(mem, [type, align](void* p) {
        type->destruct(p);
        ::operator delete(p, align);
    });
}

// The result is false in all cases, so that a reader can record the message and fail in one return
// statement.
bool Mismatch(lua_State* L, int i, const TypeRef& t, ReadError& err) {
    err.text = std::string(TypeRefName(t)) + " expected, got " + ScriptTypeName(L, i);
    return false;
}

// Takes an integral Lua number or a 64-bit cdata and leaves the result as int64_t bits in out,
// even for unsigned kinds. Range and enum checks come after both sources have met, so a cdata is
// held to the same limits as a number.
bool ReadInteger(lua_State* L, BindState* s, int i, const TypeRef& t, std::int64_t& out, ReadError& err) {
    if (lua_type(L, i) == LUA_TNUMBER) {
        const double d = lua_tonumber(L, i);
        if (!IsIntegral(d)) {
            err.text = "number has no integer representation";
            return false;
        }
        // Values from 2^63 up to, but not including, 2^64 do not fit int64_t, so they are
        // converted as unsigned and their bits copied. 2^63 itself leaves out at
        // -9223372036854775808, which reads back as 2^63 through a uint64_t.
        if (t.kind == Kind::UInt64 && d >= 9223372036854775808.0 && d < 18446744073709551616.0) {
            const auto u = static_cast<std::uint64_t>(d);
            std::memcpy(&out, &u, sizeof u);
            return true;
        }
        // The upper bound is exclusive because 2^63 is one past the largest int64_t. The test has
        // to come before the cast, which is undefined for a value out of range.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            err.text = "number out of range";
            return false;
        }
        out = static_cast<std::int64_t>(d);
    } else if (lua_type(L, i) == LUA_TCDATA &&
               (CtypeId(L, s, i) == s->int64Id || CtypeId(L, s, i) == s->uint64Id)) {
        std::memcpy(&out, lua_topointer(L, i), sizeof out);
    } else {
        return Mismatch(L, i, t, err);
    }
    const bool narrow = t.kind == Kind::Int || t.kind == Kind::UInt || t.kind == Kind::Enum;
    if (narrow) {
        const IntRange range = RangeOf(t);
        if (out < range.lo || out > range.hi) {
            err.text = std::to_string(out) + " is outside " + std::to_string(range.lo) + ".." +
                       std::to_string(range.hi);
            return false;
        }
    }
    // Only a type marked as declared limits the value to its named members; other enums accept
    // whatever their range allows.
    if (t.kind == Kind::Enum && t.type && t.type->declared && !t.type->FindEnumName(out)) {
        err.text = std::to_string(out) + " is not a " + t.type->name;
        return false;
    }
    return true;
}

// Script functions and tables the host holds: nil is none, a value of the `wanted` type becomes a handle.
template <class H, std::shared_ptr<H> (*Make)(lua_State*, int)>
bool ReadHandle(lua_State* L, int i, int wanted, const TypeRef& t, Arg& a, ReadError& err) {
    // The empty handle is built before the first check and release is set with it, so the caller
    // can run release whether this succeeds or fails.
    auto* out = new (a.buf) std::shared_ptr<H>();
    a.release = [](Arg& arg, const TypeRef&) {
        std::launder(reinterpret_cast<std::shared_ptr<H>*>(arg.buf))->~shared_ptr();
    };
    const int lt = lua_type(L, i);
    if (lt == LUA_TNIL) return true;
    if (lt != wanted) return Mismatch(L, i, t, err);
    *out = Make(L, i);
    return true;
}

// Reads the value at stack index i into a. On success a.ptr is what the host receives: a.buf by
// default, or memory that belongs to the script's own box or list. A set release means a.buf holds
// something to destroy, and the caller must run it after a failure too, since a read can stop
// halfway. On failure err.text says why.
bool ReadArg(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    a.ptr = a.buf;
    a.release = nullptr;
    const int lt = lua_type(L, i);
    switch (t.kind) {
    case Kind::Bool:
        // A nil is accepted and reads as false, so a script may leave out a trailing flag.
        if (lt != LUA_TBOOLEAN && lt != LUA_TNIL) return Mismatch(L, i, t, err);
        *reinterpret_cast<bool*>(a.buf) = lua_toboolean(L, i) != 0;
        return true;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Enum:
        return ReadInteger(L, s, i, t, *reinterpret_cast<std::int64_t*>(a.buf), err);
    case Kind::Float:
    case Kind::Double:
        if (lt == LUA_TNUMBER) {
            *reinterpret_cast<double*>(a.buf) = lua_tonumber(L, i);
            return true;
        } else {
            std::int64_t v;
            // A 64-bit cdata is also accepted where a floating value is wanted, rounded to the
            // nearest double if needed. The inner error is replaced so that the message names the
            // declared type and not Int64.
            if (!ReadInteger(L, s, i, TypeRef{Kind::Int64}, v, err)) return Mismatch(L, i, t, err);
            *reinterpret_cast<double*>(a.buf) = static_cast<double>(v);
            return true;
        }
    case Kind::String:
    case Kind::Bytes: {
        if (lt == LUA_TNIL && t.optional) {
            // A view with a null data pointer marks the absent string; ReadResult turns it into
            // nullopt.
            new (a.buf) std::string_view();
            return true;
        }
        // Numbers are refused although Lua would convert them, because lua_tolstring changes a
        // number on the stack into a string in place.
        if (lt != LUA_TSTRING) return Mismatch(L, i, t, err);
        std::size_t n = 0;
        const char* p = lua_tolstring(L, i, &n);
        // The view borrows Lua's own bytes, zeros inside the text included, and is valid only
        // while the script value stays reachable.
        new (a.buf) std::string_view(p, n);
        return true;
    }
    case Kind::Value: {
        if (const FfiType* f = ToFfi(L, s, i)) {
            // FFI values must match the declared type exactly; there is no base type conversion as
            // there is for boxes below.
            if (f->type != t.type) return Mismatch(L, i, t, err);
            // The value is built inside a.buf, so its size is checked before the first write. The
            // limit depends on the declared type and not on what the script passed, hence an
            // exception and not a read error.
            if (t.type->size > kSlotSize) throw std::logic_error(t.type->name + " is too large to pass");
            FfiToHost(*f, static_cast<const double*>(lua_topointer(L, i)), a.buf);
            if (!t.type->trivial) a.release = [](Arg& arg, const TypeRef& tr) { tr.type->destruct(arg.buf); };
            return true;
        }
        // An element view: a copy of the lent element, which outlives whatever the call does to its list.
        if (ElementRef r; ToElement(L, i, r)) {
            if (r.kind->type != t.type) return Mismatch(L, i, t, err);
            void* element = ElementPointer(L, r, err.text);
            if (!element) return false;
            if (t.type->size > kSlotSize) throw std::logic_error(t.type->name + " is too large to pass");
            t.type->copy(a.buf, element);
            a.ptr = a.buf;
            if (!t.type->trivial) a.release = [](Arg& arg, const TypeRef& tr) { tr.type->destruct(arg.buf); };
            return true;
        }
        Box* box = ToBox(L, i);
        // A derived type is accepted, but an object's box is not, since the host expects a plain
        // value here.
        if (!box || !box->type || !box->type->IsA(*t.type) || box->category == Category::Object)
            return Mismatch(L, i, t, err);
        // No copy is made: the host gets a pointer into the box, or into the record it shares,
        // moved to the declared type by Cast. The box has to stay reachable until the call is
        // over.
        void* self = box->category == Category::Record ? box->record.get() : box->ValuePtr();
        a.ptr = box->type->Cast(self, *t.type);
        return true;
    }
    case Kind::Object: {
        if (lt == LUA_TNIL) {
            if (!t.nullable) return Mismatch(L, i, t, err);
            a.ptr = nullptr;
            return true;
        }
        Box* box = ToBox(L, i);
        if (!box || box->category != Category::Object) return Mismatch(L, i, t, err);
        Engine::Object* o = box->object.get();
        // The box can outlive its object. A nullable parameter then receives null, as if the
        // script had passed nil; otherwise the error names the type that was destroyed. This is
        // tested before the type match so that the clearer message wins.
        if (!o) {
            if (!t.nullable) {
                err.text = std::string(box->type ? box->type->name : "Object") + " was destroyed";
                return false;
            }
            a.ptr = nullptr;
            return true;
        }
        if (!box->type || !box->type->IsA(*t.type)) return Mismatch(L, i, t, err);
        a.ptr = o;
        return true;
    }
    case Kind::Record: {
        // Built first for the same reason as in ReadHandle: each return below leaves a valid
        // pointer for release to destroy, and nil simply leaves it empty.
        auto* out = new (a.buf) std::shared_ptr<void>();
        a.release = [](Arg& arg, const TypeRef&) {
            std::launder(reinterpret_cast<std::shared_ptr<void>*>(arg.buf))->~shared_ptr();
        };
        if (lt == LUA_TNIL) return true;
        // A type with adaptTable accepts a script table by wrapping it; for other types a table
        // ends in the mismatch below.
        if (lt == LUA_TTABLE && t.type->adaptTable) {
            *out = t.type->adaptTable(MakeTable(L, i));
            return true;
        }
        if (lt == LUA_TTHREAD && t.type->adaptTable) {
            // A coroutine as an enumerator: each MoveNext resumes it, what it yields is Current.
            const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
            // A registered function turns the coroutine into a table, which is then adapted like
            // any other. The index was made absolute first, because a negative one would shift
            // with these pushes.
            lua_pushlightuserdata(L, &kWrapCoroutineKey);
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_pushvalue(L, abs);
            lua_call(L, 1, 1);
            *out = t.type->adaptTable(MakeTable(L, -1));
            lua_pop(L, 1);
            return true;
        }
        Box* box = ToBox(L, i);
        // The shared record is still held but the engine object behind it is gone, so the script
        // is told that and not that the type is wrong.
        if (box && box->category == Category::Object && box->record && !box->object) {
            err.text = box->type->name + " was destroyed";
            return false;
        }
        // Past this check the result shares ownership with box->record while pointing at the
        // address Cast returns, so the host's copy keeps the record alive even when that address
        // differs from the stored one.
        if (!box || !SharedHold(box) || !box->type->IsA(*t.type)) return Mismatch(L, i, t, err);
        // An object's box is typed by what the object is, not by the pointer the host shared.
        void* self = box->category == Category::Object && box->type->fromObject
                         ? box->type->fromObject(box->object.get())
                         : box->record.get();
        *out = std::shared_ptr<void>(box->record, box->type->Cast(self, *t.type));
        return true;
    }
    case Kind::List: {
        // ReadOwnedList calls back here with owned cleared, which is what ends the recursion.
        if (t.owned) return ReadOwnedList(L, s, i, t, a, err);
        const Reflect::ListOps& ops = *t.list;
        if (ops.size > kSlotSize) throw std::logic_error("list too large to pass");
        // A list view with the same ops is passed through without copying. A view of another list
        // type is not a Lua table, so it fails at the next check and is not converted.
        if (ListBox* box = ToList(L, i); box && box->ops == t.list) {
            a.ptr = ListOf(L, box, err.text); // the host reads it as a const list or copies it
            return a.ptr != nullptr;
        }
        if (lt != LUA_TTABLE) return Mismatch(L, i, t, err);
        ops.construct(a.buf);
        // Set as soon as the list exists, so a failure at a later element still lets the caller
        // destroy the part already filled.
        a.release = [](Arg& arg, const TypeRef& tr) { tr.list->destroy(arg.buf); };
        const int n = static_cast<int>(lua_objlen(L, i));
        const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
        // For a fixed array, count is its capacity. Five values for an array of four are refused,
        // while three are accepted and the last element keeps the value it was constructed with.
        if (ops.fixed && static_cast<std::size_t>(n) > ops.count(a.buf)) {
            err.text = "an array of " + std::to_string(ops.count(a.buf)) + " elements cannot take " +
                       std::to_string(n);
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            // The element stays on the stack until it has been stored, because a string element is
            // only a view of Lua's memory.
            lua_rawgeti(L, abs, k);
            Arg element;
            const bool ok = ReadArg(L, s, lua_gettop(L), ops.element, element, err);
            if (ok && ops.fixed)
                ops.set(a.buf, static_cast<std::size_t>(k - 1), element.ptr);
            else if (ok)
                ops.append(a.buf, element.ptr);
            // Runs after the list has taken the element, and also when the read failed, as a
            // failed read may have left something in the buffer.
            if (element.release) element.release(element, ops.element);
            lua_pop(L, 1);
            if (!ok) {
                // Nested lists add one prefix per level, so a fault in the third item of the
                // second inner list starts with "element 2: element 3: ".
                err.text = "element " + std::to_string(k) + ": " + err.text;
                return false;
            }
        }
        return true;
    }
    case Kind::Function:
        return ReadHandle<Reflect::ScriptFunction, &MakeFunction>(L, i, LUA_TFUNCTION, t, a, err);
    case Kind::Type: {
        const TypeInfo* type = ClassTableType(L, i);
        if (!type) {
            err.text = std::string("type expected, got ") + ScriptTypeName(L, i);
            return false;
        }
        // The pointer handed over is the TypeInfo itself and nothing is stored in a.buf, so there
        // is nothing to release.
        a.ptr = const_cast<TypeInfo*>(type);
        return true;
    }
    case Kind::Any:
        return ReadAny(L, s, i, a, err);
    case Kind::Map:
        return ReadMap(L, s, i, t, a, err);
    case Kind::Buffer:
        return ReadBuffer(L, s, i, t, a, err);
    case Kind::Table:
        return ReadHandle<Reflect::ScriptTable, &MakeTable>(L, i, LUA_TTABLE, t, a, err);
    case Kind::Void:
        break;
    }
    return Mismatch(L, i, t, err);
}

// A list the host takes with its owner: read as a plain list, the owner unknown (none).
bool ReadOwnedList(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    // a.buf is shared by two things: the list at the front and the OwnedListArg from kBufferAt on.
    // A larger list would run into the second.
    if (t.list->size > kBufferAt) throw std::logic_error("list too large to pass");
    TypeRef plain = t;
    plain.owned = false;
    if (!ReadArg(L, s, i, plain, a, err)) return false;
    // The old a.ptr, which may be the list in a.buf or one behind a script's view, is read into
    // the new struct before a.ptr is replaced by the struct's address. The release set by ReadArg
    // stays in force and still destroys a converted list.
    a.ptr = new (a.buf + kBufferAt) Reflect::OwnedListArg{a.ptr, nullptr};
    return true;
}

// A caller's buffer: a list view passes its own storage, which the call writes in place; a Lua sequence is
// converted once into a list of the Arg's own, which WriteBackBuffer copies back into it after the call.
bool ReadBuffer(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    const Reflect::ListOps& ops = *t.list;
    if (ops.size > kBufferAt) throw std::logic_error("buffer list too large to pass");
    // The BufferArg sits behind the space for a converted list, so both can live in the same Arg
    // during the call.
    auto* out = new (a.buf + kBufferAt) Reflect::BufferArg();
    a.ptr = out;
    a.release = nullptr;
    if (ListBox* box = ToList(L, i)) {
        // The element types are compared and not the list types, so another kind of list with the
        // same elements will do, provided its ops can give a pointer to its storage.
        if (!SameKind(box->ops->element, ops.element) || !box->ops->data) return Mismatch(L, i, t, err);
        void* list = ListOf(L, box, err.text);
        if (!list) return false;
        if (box->readOnly) {
            err.text = ListWhat(*box) + " is read-only (a hit buffer is written in place)";
            return false;
        }
        // Pointer and count are taken once, here. If the list were resized during the call, they
        // would no longer describe it.
        out->data = box->ops->data(list);
        out->count = box->ops->count(list);
        return true;
    }
    if (lua_type(L, i) != LUA_TTABLE) return Mismatch(L, i, t, err);
    TypeRef asList = t;
    // Read as a list, the table is converted by the element loop in ReadArg, with its error
    // messages and its release.
    asList.kind = Kind::List;
    if (!ReadArg(L, s, i, asList, a, err)) return false;
    out->data = ops.data(a.buf);
    out->count = ops.count(a.buf);
    // ReadArg pointed a.ptr at the list, so it has to be set back to the BufferArg the host
    // expects.
    a.ptr = out;
    return true;
}

// Has to run after the host call and before a.release, since it reads the converted list still in
// a.buf. A list view needs no copying back, because the host wrote straight into its storage, so
// anything but a table returns at once.
void WriteBackBuffer(lua_State* L, int i, const TypeRef& t, Arg& a) {
    if (lua_type(L, i) != LUA_TTABLE) return;
    const Reflect::ListOps& ops = *t.list;
    const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
    const std::size_t n = ops.count(a.buf);
    alignas(16) unsigned char slot[kSlotSize];
    // Checked before the first get, which builds its result in this fixed slot.
    if (Reflect::ResultSize(ops.element) > kSlotSize) throw std::logic_error("buffer element too large");
    for (std::size_t k = 0; k < n; ++k) {
        ops.get(a.buf, k, slot);
        PushSlot(L, ops.element, slot, false);
        // The script has its own value by now, so the slot is emptied before the next get
        // constructs over it.
        Reflect::DestroyResult(ops.element, slot);
        // Host index 0 goes to Lua index 1, and the call pops the value, so the stack does not
        // grow with the loop.
        lua_rawseti(L, abs, static_cast<int>(k) + 1);
    }
}

// A map: a view of the same type as it is, or a script table converted entry by entry.
bool ReadMap(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    const Reflect::MapOps& ops = *t.map;
    if (ops.size > kSlotSize) throw std::logic_error("map too large to pass");
    // Only a view of the identical map type passes straight through, and the host then works on
    // that map itself.
    if (ListBox* box = ToView(L, i); box && box->map == t.map) {
        a.ptr = ListOf(L, box, err.text);
        return a.ptr != nullptr;
    }
    if (lua_type(L, i) != LUA_TTABLE) return Mismatch(L, i, t, err);
    ops.construct(a.buf);
    a.release = [](Arg& arg, const TypeRef& tr) { tr.map->destroy(arg.buf); };
    const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
    // A nil key starts the traversal. From then on lua_next needs the previous key on top of the
    // stack at each step.
    lua_pushnil(L);
    while (lua_next(L, abs)) {
        Arg key;
        Arg value;
        const int top = lua_gettop(L);
        const bool keyOk = ReadArg(L, s, top - 1, ops.key, key, err);
        // The value is read only after its key was accepted, which is why its release is looked at
        // below only when keyOk holds.
        const bool ok = keyOk && ReadArg(L, s, top, ops.value, value, err);
        if (!keyOk) {
            err.text = "key: " + err.text;
        } else if (!ok) {
            lua_pushvalue(L, top - 1); // tostring of a copy leaves the key as lua_next needs it
            const char* where = lua_tostring(L, -1);
            err.text =
                std::string("value at ") + (where ? where : ScriptTypeName(L, top - 1)) + ": " + err.text;
            lua_pop(L, 1);
        } else {
            ops.set(a.buf, key.ptr, value.ptr);
        }
        // The map has taken both by now, or one of them failed; either way whatever was built in
        // the buffers is destroyed before the next round.
        if (key.release) key.release(key, ops.key);
        if (keyOk && value.release) value.release(value, ops.value);
        if (!ok) {
            // Leaving early drops both key and value, whereas the normal step below pops the value
            // alone and keeps the key for lua_next.
            lua_pop(L, 2);
            return false;
        }
        lua_pop(L, 1);
    }
    return true;
}

// A general object by its run-time kind: numbers, strings and booleans as they are, anything else as a
// reference (values as a copy held by reference).
bool ReadAny(lua_State* L, BindState* s, int i, Arg& a, ReadError& err) {
    using Reflect::Any;
    // An empty Any is what nil reads as, and having it in place first lets release run after any
    // outcome.
    auto* out = new (a.buf) Any();
    a.release = [](Arg& arg, const TypeRef&) { std::launder(reinterpret_cast<Any*>(arg.buf))->~Any(); };
    switch (lua_type(L, i)) {
    case LUA_TNIL:
        return true;
    case LUA_TBOOLEAN:
        *out = Any(lua_toboolean(L, i) != 0);
        return true;
    case LUA_TNUMBER:
        *out = Any(lua_tonumber(L, i));
        return true;
    case LUA_TSTRING: {
        std::size_t n = 0;
        const char* p = lua_tolstring(L, i, &n);
        *out = Any(std::string(p, n));
        return true;
    }
    case LUA_TTABLE:
        *out = Any(MakeTable(L, i));
        return true;
    case LUA_TFUNCTION:
        *out = Any(MakeFunction(L, i));
        return true;
    case LUA_TCDATA: {
        // The cdata's doubles are converted into a separate host copy, so later changes by the
        // script do not reach the Any.
        if (const FfiType* f = ToFfi(L, s, i)) {
            *out = Any::FromValue(HeldCopy(f->type, lua_topointer(L, i), f), f->type);
            return true;
        }
        std::int64_t v = 0;
        // A cdata that is neither a known FFI value nor a 64-bit integer goes on to the checks
        // below. If those fail too, the text set here is replaced by the final message.
        if (!ReadInteger(L, s, i, TypeRef{Kind::Int64}, v, err)) break;
        *out = Any(v);
        return true;
    }
    default:
        break;
    }
    // An element view: a copy of the lent element, the host's to keep.
    if (ElementRef r; ToElement(L, i, r)) {
        void* element = ElementPointer(L, r, err.text);
        if (!element) return false;
        *out = Any::FromValue(HeldCopy(r.kind->type, element, nullptr), r.kind->type);
        return true;
    }
    if (Box* box = ToBox(L, i)) {
        switch (box->category) {
        case Category::Object:
            *out = Any(box->object.get());
            return true;
        case Category::Record:
            *out = Any::FromRecord(box->record, box->type);
            return true;
        default:
            // Without a type there is no way to copy the value; the break leaves only this switch
            // and ends in the error below.
            if (!box->type) break;
            *out = Any::FromValue(HeldCopy(box->type, box->ValuePtr(), nullptr), box->type);
            return true;
        }
    }
    err.text = std::string("no general object can hold a ") + ScriptTypeName(L, i);
    return false;
}

} // namespace detail

using namespace detail;

// Moves a script's return value into a result slot. On failure it returns false with a message on
// the stack, where ReadArg would fill a ReadError. The slot is raw memory for strings, handles and
// the like, which are constructed in it only on success.
bool ReadResult(lua_State* L, int index, const TypeRef& t, void* slot) {
    // Made absolute because reading can push values of its own, which would shift a negative
    // index.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    BindState* s = GetState(L);
    // Script results convert loosely: truthiness for booleans, integer conversion for integers.
    switch (t.kind) {
    case Kind::Void:
        return true;
    case Kind::Bool:
        *static_cast<bool*>(slot) = lua_toboolean(L, index) != 0;
        return true;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum:
    case Kind::Int64:
    case Kind::UInt64: {
        if (lua_type(L, index) == LUA_TNUMBER) {
            const double d = lua_tonumber(L, index);
            *static_cast<std::int64_t*>(slot) = std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
            return true;
        }
        std::int64_t v = 0;
        // nil leaves v at 0, so a function that returns nothing yields zero. Otherwise only a
        // 64-bit cdata can still succeed here.
        if (lua_isnil(L, index) || ToInt64(L, index, v)) {
            *static_cast<std::int64_t*>(slot) = v;
            return true;
        }
        break;
    }
    case Kind::Float:
    case Kind::Double:
        if (lua_type(L, index) == LUA_TNUMBER || lua_isnil(L, index)) {
            *static_cast<double*>(slot) = lua_tonumber(L, index);
            return true;
        }
        break;
    case Kind::List:
        lua_pushliteral(L, "scripts cannot hand back lists");
        return false;
    default: {
        Arg a;
        ReadError err;
        TypeRef loose = t;
        // A nil or a destroyed object comes back as null, even where an argument of the same type
        // would be refused.
        loose.nullable = true;
        if (!ReadArg(L, s, index, loose, a, err)) {
            // A failed read may have left an object in the buffer, and nothing else would destroy
            // it.
            if (a.release) a.release(a, loose);
            lua_pushstring(L, err.text.c_str());
            return false;
        }
        // Argument layout -> result layout.
        switch (t.kind) {
        case Kind::String:
        case Kind::Bytes: {
            // The view still borrows from the Lua string, so its text is copied into the slot
            // while the value is on the stack.
            const std::string_view view = *reinterpret_cast<std::string_view*>(a.buf);
            if (t.optional)
                new (slot) std::optional<std::string>(
                    view.data() ? std::optional<std::string>(std::string(view)) : std::nullopt);
            else
                new (slot) std::string(view);
            break;
        }
        case Kind::Any:
            // The value is moved out, but the emptied source is still an object, and the release
            // after the switch ends its life. The handle cases below work the same way.
            new (slot) Reflect::Any(std::move(*std::launder(reinterpret_cast<Reflect::Any*>(a.buf))));
            break;
        case Kind::Table:
            new (slot) std::shared_ptr<Reflect::ScriptTable>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<Reflect::ScriptTable>*>(a.buf))));
            break;
        case Kind::Object:
            *static_cast<Engine::Object**>(slot) = static_cast<Engine::Object*>(a.ptr);
            break;
        case Kind::Value:
            // Copied from a.ptr and not from a.buf, since for a boxed value the pointer leads into
            // the script's box.
            t.type->copy(slot, a.ptr);
            break;
        case Kind::Record:
            new (slot) std::shared_ptr<void>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<void>*>(a.buf))));
            break;
        case Kind::Function:
            new (slot) std::shared_ptr<Reflect::ScriptFunction>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<Reflect::ScriptFunction>*>(a.buf))));
            break;
        default:
            break;
        }
        if (a.release) a.release(a, loose);
        return true;
    }
    }
    // Reached by the number cases that break out of the switch, which have set no message of their
    // own.
    lua_pushfstring(L, "%s expected, got %s", TypeRefName(t), ScriptTypeName(L, index));
    return false;
}

// For callers that only ask whether the value is a 64-bit integer: the error text is dropped, and
// a false result leaves the stack as it was.
bool ToInt64(lua_State* L, int index, std::int64_t& out) {
    ReadError err;
    return ReadInteger(L, GetState(L), index, TypeRef{Kind::Int64}, out, err);
}

} // namespace Engine::Lua
