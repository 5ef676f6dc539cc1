// Choosing the overload a call means and calling it.
#include "engine/lua/LuaBindInternal.h"

#include "engine/lua/LuaNumeric.h"
#include <cstring>
#include <stdexcept>

namespace Engine::Lua {
namespace detail {

// How well the script value fits a parameter: -1 not at all, higher is better.
int Fit(lua_State* L, BindState* s, int i, const TypeRef& t) {
    const int lt = lua_type(L, i);
    // 64-bit integers arrive as cdata, so they are told apart by ctype id. Signed and unsigned are
    // not distinguished: either fits any integer parameter.
    auto isInt64 = [&] {
        if (lt != LUA_TCDATA) return false;
        const std::uint16_t id = CtypeId(L, s, i);
        return id == s->int64Id || id == s->uint64Id;
    };
    switch (t.kind) {
    case Kind::Bool:
        return lt == LUA_TBOOLEAN ? 3 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Int:
    case Kind::UInt:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Enum:
        // A number with a fraction rules an integer parameter out instead of being rounded. Given
        // f(int) and f(double), 3 scores 3 against 2 and picks the int, while 2.5 scores -1
        // against 2 and picks the double.
        if (lt == LUA_TNUMBER) return IsIntegral(lua_tonumber(L, i)) ? 3 : -1;
        return isInt64() ? 3 : -1;
    case Kind::Float:
    case Kind::Double:
        // Below an integer parameter's 3 for integral numbers: the number-kind rule.
        if (lt == LUA_TNUMBER) return 2;
        return isInt64() ? 1 : -1;
    case Kind::String:
    case Kind::Bytes:
        if (lt == LUA_TNIL) return t.optional ? 1 : -1;
        return lt == LUA_TSTRING ? 3 : -1;
    case Kind::Value: {
        // The first form that recognises the value decides. An FFI struct or an element view must
        // be exactly the parameter's type, while a box may also hold a type derived from it.
        if (const FfiType* f = ToFfi(L, s, i)) return f->type == t.type ? 3 : -1;
        if (ElementRef r; ToElement(L, i, r)) return r.kind->type == t.type ? 3 : -1;
        Box* box = ToBox(L, i);
        return box && box->type && box->type->IsA(*t.type) && box->category != Category::Object ? 3 : -1;
    }
    case Kind::Object: {
        if (lt == LUA_TNIL) return t.nullable ? 1 : -1;
        Box* box = ToBox(L, i);
        if (!box || box->category != Category::Object) return -1;
        // A box whose object is gone counts as nil: it fits a nullable parameter with the same low
        // score, and no other.
        if (!box->object) return t.nullable ? 1 : -1;
        return box->type && box->type->IsA(*t.type) ? 3 : -1;
    }
    case Kind::Record: {
        if (lt == LUA_TNIL) return 1;
        // A table or coroutine fits only a type that can adapt one, and ranks below a box already
        // holding a matching record.
        if (lt == LUA_TTABLE || lt == LUA_TTHREAD) return t.type->adaptTable ? 2 : -1;
        Box* box = ToBox(L, i);
        return box && SharedHold(box) && box->type->IsA(*t.type) ? 3 : -1;
    }
    case Kind::List:
        // Compares the operations table by address, so a view of another list type is refused here
        // and never falls through to the table case.
        if (ListBox* box = ToView(L, i)) return box->ops == t.list ? 3 : -1;
        return lt == LUA_TTABLE ? 2 : -1;
    case Kind::Map:
        if (ListBox* box = ToView(L, i)) return box->map == t.map ? 3 : -1;
        return lt == LUA_TTABLE ? 2 : -1;
    case Kind::Buffer:
        // Looser than List: the element kinds must match, but the view may have a different
        // operations table.
        if (ListBox* box = ToList(L, i)) return SameKind(box->ops->element, t.list->element) ? 3 : -1;
        return lt == LUA_TTABLE ? 2 : -1;
    case Kind::Function:
        return lt == LUA_TFUNCTION ? 3 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Type:
        return ClassTableType(L, i) ? 3 : -1;
    case Kind::Any:
        return 1; // takes anything, so any more specific overload wins
    case Kind::Table:
        return lt == LUA_TTABLE ? 2 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Void:
        return -1;
    }
    return -1;
}

// `verb` and `name` say what was being done ("calling", "SetActive"); messages are built only on errors.
void* SelfOf(lua_State* L, int index, const TypeInfo& owner, const char* verb, const std::string& name,
             Arg& tmp, const FfiType*& ffi, std::string& err) {
    auto member = [&] { return std::string(verb) + " " + name; };
    BindState* s = GetState(L);
    if (ElementRef r; ToElement(L, index, r)) {
        void* element = ElementPointer(L, r, err);
        if (!element) {
            err += " (" + member() + ")";
            return nullptr;
        }
        // A method may run anything, the list's owner's destruction included: it gets a copy (Invoke
        // destroys it). Property reads read the element in place.
        if (!r.kind->type->Cast(element, owner)) {
            err = owner.name + " expected as self of " + name + ", got " + r.kind->type->name;
            return nullptr;
        }
        // The verb is more than error text: exactly "calling", as Invoke passes it, turns the copy
        // on. Changing the word in one place only would run methods on the live element.
        if (std::strcmp(verb, "calling") == 0) {
            // The copy is constructed inside tmp.buf, so a type larger than a slot has to be
            // refused before copy writes to it.
            if (r.kind->type->size > kSlotSize) {
                err = owner.name + " is too large to call " + name + " on";
                return nullptr;
            }
            r.kind->type->copy(tmp.buf, element);
            element = tmp.buf;
        }
        // Cast again because element may now point at the copy. The same cast was checked before
        // copying, so a wrong type fails while there is still no copy to destroy.
        return r.kind->type->Cast(element, owner);
    }
    // Also an output: a non-null ffi tells Invoke that self is a converted host value, whose
    // changes must go back into the script's struct.
    ffi = ToFfi(L, s, index);
    if (ffi) {
        // The type must match exactly here; a struct is not converted to a base type.
        if (ffi->type != &owner) {
            err = member() + " on a " + ffi->type->name;
            return nullptr;
        }
        FfiToHost(*ffi, static_cast<const double*>(lua_topointer(L, index)), tmp.buf);
        return tmp.buf;
    }
    Box* box = ToBox(L, index);
    if (!box) {
        err = owner.name + " expected as self of " + name + ", got " + ScriptTypeName(L, index);
        return nullptr;
    }
    void* self = nullptr;
    switch (box->category) {
    case Category::Object: {
        Engine::Object* o = box->object.get();
        if (!o) {
            err = std::string(box->type ? box->type->name : "Object") + " was destroyed (" + member() + ")";
            return nullptr;
        }
        if (!box->type || !box->type->fromObject) {
            err = "calling " + name + " on an object of no declared type";
            return nullptr;
        }
        // The box holds a base Object pointer. It is first turned into a pointer to the box's own
        // type, because the Cast below starts from that type.
        self = box->type->fromObject(o);
        break;
    }
    case Category::Record:
        self = box->record.get();
        break;
    default:
        self = box->ValuePtr();
        break;
    }
    void* cast = box->type ? box->type->Cast(self, owner) : nullptr;
    if (!cast) err = owner.name + " expected as self of " + name + ", got " + ScriptTypeName(L, index);
    return cast;
}

// Gives "Type.Name" for a static method, "Type:Name" for an instance method, "Type" for a
// constructor and the bare name when there is no owner.
std::string Display(const Reflect::MethodInfo& m, const TypeInfo* owner, bool isStatic) {
    if (!owner) return m.name;
    if (m.name.empty()) return owner->name; // constructors
    return owner->name + (isStatic ? "." : ":") + m.name;
}

// The arguments start at stack index first, with self just below at first - 1 when hasSelf is set.
// On success the return value is the number of results pushed.
int Invoke(lua_State* L, const Reflect::MethodInfo& method, const TypeInfo* owner, bool isStatic, int first,
           bool hasSelf) {
    const auto display = [&] { return Display(method, owner, isStatic); };
    BindState* s = GetState(L);
    // For obj:Move(a, b), first is 2 and the top is 3, so argc is 2 and self is not counted.
    const int argc = lua_gettop(L) - first + 1;
    const Reflect::Overload* chosen = nullptr;
    int candidates = 0;
    for (const Reflect::Overload& o : method.overloads)
        if (o.inCount == argc) {
            ++candidates;
            chosen = &o;
        }
    // A single overload with the right count is taken without scoring, so a wrong argument is
    // reported by ReadArg with its position and reason, not as a missing overload.
    if (candidates > 1) {
        int best = -1;
        chosen = nullptr;
        for (const Reflect::Overload& o : method.overloads) {
            if (o.inCount != argc) continue;
            int score = 0;
            std::size_t k = 0;
            for (const Reflect::Param& p : o.params) {
                if (!p.in) continue;
                // k advances only for input parameters, since pure outputs take no place on the
                // script's stack.
                const int f = Fit(L, s, first + static_cast<int>(k++), p.type);
                // One argument that does not fit rules the overload out, however well the others
                // score.
                if (f < 0) {
                    score = -1;
                    break;
                }
                score += f;
            }
            // Strictly greater, so on a tie the overload declared first wins. For (3, "a"), (int,
            // string) scores 6 and beats (double, string) with 5.
            if (score > best) {
                best = score;
                chosen = &o;
            }
        }
        if (!chosen) {
            std::string kinds;
            for (int i = 0; i < argc; ++i)
                kinds += std::string(i ? ", " : "") + ScriptTypeName(L, first + i);
            return Fail(L, "no overload of " + display() + " takes (" + kinds + ")");
        }
    }
    if (!chosen) {
        std::string counts;
        for (const Reflect::Overload& o : method.overloads)
            counts += std::string(counts.empty() ? "" : " or ") + std::to_string(o.inCount);
        return Fail(L, display() + " takes " + counts + " argument(s), got " + std::to_string(argc));
    }
    // The argument and output arrays below have fixed sizes, so this check must stay ahead of the
    // loops that fill them.
    if (chosen->inCount > kMaxArgs || chosen->outCount > kMaxArgs)
        return Fail(L, display() + ": too many parameters");

    // Self may point into this buffer, so it has to outlive the call and the write-back.
    Arg selfTmp;
    void* self = nullptr;
    const FfiType* selfFfi = nullptr;
    const TypeInfo* selfCopy = nullptr;
    if (hasSelf) {
        std::string err;
        // Self is cast to the type that owns the chosen overload, which is what its call expects,
        // not to the owner used for display.
        self = SelfOf(L, first - 1, *chosen->owner, "calling", method.name, selfTmp, selfFfi, err);
        if (!self) return Fail(L, err);
        // SelfOf has copied an element view's element into selfTmp. Only a non-trivial type needs
        // its destructor run, so selfCopy stays null for the rest.
        if (ElementRef r; ToElement(L, first - 1, r) && !r.kind->type->trivial) selfCopy = r.kind->type;
    }
    // The copy of an element view's element, gone once the call is.
    struct CopyEnd {
        const TypeInfo*& type;
        void* at;
        ~CopyEnd() {
            if (type) type->destruct(at);
        }
    } copyEnd{selfCopy, selfTmp.buf};

    // The shortcut is skipped when self needs work after the call: writing back an FFI struct or
    // destroying a copy. On kNotNumeric the general path below takes over.
    if (chosen->numeric && !selfFfi && !selfCopy) {
        const int r = InvokeNumeric(L, *chosen, self, first, display);
        if (r != kNotNumeric) return r;
    }

    Arg args[kMaxArgs];
    void* argPtrs[kMaxArgs + 1];
    // Counts the arguments read successfully. The write-back and release loops stop there, so they
    // never touch unfilled entries.
    int read = 0;
    ReadError err;
    bool ok = true;
    std::size_t k = 0;
    const TypeRef* inType[kMaxArgs];
    for (const Reflect::Param& p : chosen->params) {
        if (!p.in) continue;
        inType[k] = &p.type;
        if (!ReadArg(L, s, first + static_cast<int>(k), p.type, args[k], err)) {
            ok = false;
            err.text = "bad argument #" + std::to_string(k + 1) + " to " + display() + " (" + err.text + ")";
            // The failed argument is not counted in read, so the release loop at the end will not
            // reach it and whatever it holds is released here.
            if (args[k].release) args[k].release(args[k], p.type);
            break;
        }
        argPtrs[k] = args[k].ptr;
        ++k;
        ++read;
    }

    int pushed = 0;
    if (ok) {
        alignas(16) unsigned char ret[kSlotSize];
        Arg outs[kMaxArgs];
        void* outPtrs[kMaxArgs + 1];
        for (int o = 0; o < chosen->outCount; ++o)
            outPtrs[o] = outs[o].buf;
        if ((chosen->result.kind == Kind::Value || chosen->result.kind == Kind::List) &&
            Reflect::ResultSize(chosen->result) > kSlotSize)
            throw std::logic_error(display() + ": result too large");
        // Results are pushed outside the try block, so an exception raised while pushing is not
        // reported as an error of the host method.
        bool called = false;
        try {
            chosen->call(self, argPtrs, ret, outPtrs);
            called = true;
        } catch (const std::exception& e) {
            // Only host errors: LuaJIT's own unwinding must pass through untouched.
            err.text = HostError(display(), e.what());
        }
        if (called) {
            if (selfFfi) {
                // A value method may change its receiver: write it back into the script's struct.
                HostToFfi(*selfFfi, self,
                          static_cast<double*>(const_cast<void*>(lua_topointer(L, first - 1))));
                if (!selfFfi->type->trivial) selfFfi->type->destruct(self);
            }
            // Has to come before the release loop at the end, while the arguments still hold their
            // storage.
            for (int b = 0; b < read; ++b)
                if (inType[b]->kind == Kind::Buffer) WriteBackBuffer(L, first + b, *inType[b], args[b]);
            // The slot is pushed before it is destroyed, because PushSlot reads the value from it.
            PushSlot(L, chosen->result, ret, false);
            pushed = chosen->result.kind == Kind::Void ? 0 : 1;
            Reflect::DestroyResult(chosen->result, ret);
            // Outputs follow the result in declared order: a bool method with two outputs returns
            // 3 values, a void one with a single output returns 1.
            for (int o = 0; o < chosen->outCount; ++o) {
                const TypeRef& ot = chosen->Out(static_cast<std::size_t>(o)).type;
                PushSlot(L, ot, outPtrs[o], false);
                Reflect::DestroyResult(ot, outPtrs[o]);
                ++pushed;
            }
        } else {
            ok = false;
        }
    }
    // Runs after success and after a failed read or call alike, and before Fail, so the arguments
    // already read are released on each of these paths.
    for (int i = 0; i < read; ++i)
        if (args[i].release) args[i].release(args[i], *inType[i]);
    if (!ok) return Fail(L, err.text);
    return pushed;
}

// Upvalue 1 is the type and upvalue 2 says whether the class table is on the stack. For Type(a, b)
// the arguments start at 2, so argc is still 2.
int ConstructorEntry(lua_State* L) {
    auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Type(args) passes the class table first; Type.New(args) does not.
    const int first = lua_toboolean(L, lua_upvalueindex(2)) ? 2 : 1;
    return Invoke(L, type->constructors, type, true, first, false);
}

} // namespace detail

} // namespace Engine::Lua
