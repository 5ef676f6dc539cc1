#pragma once

// Shared by the binding's parts: how host values live in the VM (boxes, views, FFI structs), the per-VM
// binding state, and the functions one part offers the others.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaEntry.h"
#include "engine/reflect/Any.h"
#include "engine/reflect/TypeInfo.h"

#include <lua.hpp>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Engine::Lua {

bool PushScriptFunctionImpl(lua_State* L, Reflect::ScriptFunction& fn);
bool PushScriptTableImpl(lua_State* L, const Reflect::ScriptTable& table);
void PushArgument(lua_State* L, const Reflect::TypeRef& type, void* arg);

namespace detail {

using Reflect::Category;
using Reflect::Kind;
using Reflect::TypeInfo;
using Reflect::TypeRef;

constexpr int LUA_TCDATA = 10; // LuaJIT's own type tag
constexpr std::uint32_t kBoxMagic = 0x7a4b5831;
constexpr std::size_t kSlotSize = 128;
// The most parameters (in or out) one call carries: a vehicle's Init takes 32.
constexpr int kMaxArgs = 32;

inline char kStateKey;
inline char kMetatablesKey;
inline char kObjectCacheKey;
inline char kGetFieldKey;
inline char kClassesKey;
inline char kWrapCoroutineKey;
inline char kListMetatableKey;
inline char kMapMetatableKey;
inline char kSetterKeysKey;

// A host value held by a userdata: an object handle, a shared record or (boxed values) an inline value.
struct Box {
    std::uint32_t magic = kBoxMagic;
    Category category;
    const TypeInfo* type;
    Engine::Ref<Engine::Object> object;
    std::shared_ptr<void> record;
    unsigned char value[8]; // boxed values extend the userdata (userdata memory is only 8-aligned)

    void* ValuePtr() {
        const std::size_t a = type && type->align > 8 ? type->align : 8;
        auto p = reinterpret_cast<std::uintptr_t>(value);
        return reinterpret_cast<void*>((p + a - 1) & ~(a - 1));
    }
};

// A host list or array handed to a script: a view of the host's own, indexed from 0 like the host. How
// long the view may be read depends on where the list came from.
constexpr std::uint32_t kListMagic = 0x7a4b5832;
enum class ListHold : std::uint8_t {
    Own,    // a list the host handed over (a result): kept inside the view
    Static, // a static field: lives as long as the program
    Object, // a member of an engine object: readable while the object lives
    Record, // a member of a shared record, which the view keeps alive
    Lent,   // an argument of a call into the script: readable until that call returns
};
struct ListBox {
    std::uint32_t magic = kListMagic;
    ListHold hold = ListHold::Own;
    bool readOnly = false;
    const Reflect::ListOps* ops = nullptr; // lists and arrays
    const Reflect::MapOps* map = nullptr;  // maps (ops is null)
    void* list = nullptr;
    const Reflect::PropertyInfo* member = nullptr; // Object, Record: the owner's member, for errors
    Engine::Ref<Engine::Object> owner;
    bool lentWithOwner = false;          // Lent: readable only while `owner` lives, too
    const TypeInfo* ownerType = nullptr; // its type, for errors
    std::shared_ptr<void> record;
    std::uint64_t loan = 0;
};

// A view of either kind; ToList and ToMap take only their own.
ListBox* LentView(lua_State* L, const void* value);
inline ListBox* ToView(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TLIGHTUSERDATA) return LentView(L, lua_touserdata(L, index));
    if (type != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(ListBox)) return nullptr;
    auto* box = static_cast<ListBox*>(lua_touserdata(L, index));
    return box->magic == kListMagic ? box : nullptr;
}
inline ListBox* ToList(lua_State* L, int index) {
    ListBox* box = ToView(L, index);
    return box && box->ops ? box : nullptr;
}
inline ListBox* ToMap(lua_State* L, int index) {
    ListBox* box = ToView(L, index);
    return box && box->map ? box : nullptr;
}

// A value type as an FFI struct of doubles, one per declared numeric field, in declaration order.
struct FfiType {
    const TypeInfo* type = nullptr;
    std::uint16_t ctypeId = 0;
    int ctor = LUA_NOREF;
    std::vector<const Reflect::PropertyInfo*> fields;
    // Every field a float at a known offset: copied directly, without the field accessors.
    bool allFloats = false;
    std::vector<std::ptrdiff_t> offsets;
};

// What calls of a bound method need, worked out from the declarations once and shared by every VM.
struct MethodPlan {
    const Reflect::MethodInfo* method;
    const TypeInfo* owner;
    bool instance;
    // Static calls, by argument count: the overload taking nothing but numbers and booleans, when it is
    // the only such one for that count and has a numeric form (it declines arguments of other kinds).
    const Reflect::Overload* numeric[kMaxArgs + 1];
    // When that overload takes floating-point numbers alone: its numeric form and result kind, read
    // straight from the plan by the hottest calls (null otherwise).
    double (*floating[kMaxArgs + 1])(void* self, const double* args);
    Kind floatingResult[kMaxArgs + 1];
    bool anyNumeric;
    lua_CFunction slotEntry = nullptr; // its own entry (LuaNumeric.cpp), when it got a slot
};

// Static methods with a numeric form enter through a C function of their own (LuaNumeric.cpp), which finds
// its plan by its slot number, the same in every VM.
constexpr std::size_t kPlanSlots = 256;

// A writable property of an object type by (type, address of the interned name), in an open-addressing
// table the setter fast path reads.
struct FastSetter {
    const TypeInfo* type = nullptr;
    const void* key = nullptr;
    const Reflect::PropertyInfo* property = nullptr;
    const FfiType* value = nullptr; // Value properties whose values the fast path copies itself
};

struct BindState;
struct AllocHook {
    lua_Alloc inner = nullptr;
    void* innerUd = nullptr;
    BindState* state = nullptr;
    // Between frames the collector waits for the next frame's slice (LuaCollector.cpp); should the scripts
    // allocate `limit` bytes first, the hook lets it run by itself again.
    lua_State* mainL = nullptr;
    bool waiting = false;
    std::size_t grown = 0;
    std::size_t limit = 0;
    // The fast setters' table (BindState::setters) and its mask, right where GetHook finds them.
    const FastSetter* setters = nullptr;
    std::size_t setterMask = 0;
    // The frame in which the collector last had its slice (LuaCollector.cpp).
    int gcFrame = -1;
};

// The collector's pace (LuaCollector.cpp), in KiB: what lives, by the heap finished cycles left.
struct CollectorPace {
    int liveKB = 0;
    int resumeKB = 0; // after a cycle: the heap at which the next one begins
};

// Lists lent to script calls as light values (LuaLentLists.cpp): each loan's record stays in a ring until
// a later loan takes its slot; `kinds` holds one closed view per list type lent so far.
struct LentLoan {
    std::uint64_t id = 0;
    bool open = false;
    ListBox box;
};
// Element types of lent lists whose elements scripts read in place (LuaLentElements.cpp).
struct LentElementKind {
    const TypeInfo* type = nullptr;
    std::size_t kind = 0;    // the list type's index in `kinds`
    int members = LUA_NOREF; // the element type's members table
};
struct LentLists {
    std::unique_ptr<LentLoan[]> ring;
    std::vector<std::unique_ptr<ListBox>> kinds;
    std::vector<std::int8_t> elementOf; // by list kind: index in `elements`, -1 copied, -2 not seen yet
    std::vector<LentElementKind> elements;
};

struct BindState {
    AllocHook alloc;
    CollectorPace gc;
    std::unordered_map<const TypeInfo*, FfiType> ffi;
    std::vector<const FfiType*> byCtype; // indexed by ctype id
    std::uint16_t int64Id = 0;
    std::uint16_t uint64Id = 0;
    int int64Ctor = LUA_NOREF;
    int uint64Ctor = LUA_NOREF;
    int ctypeIdFn = LUA_NOREF; // tonumber(ffi.typeof(x)), when the header shortcut does not hold
    bool headerShortcut = false;
    // Lists lent to script calls that have not returned yet (ids, innermost last); see ListLoans.
    std::vector<std::uint64_t> loans;
    std::uint64_t lastLoan = 0;
    int loanScopes = 0;
    LentLists lent;
    // Writable properties of object types (FastSetter), made once when the types are bound.
    std::vector<FastSetter> setters;
};

// The binding's state is found through the VM's allocator: InstallTypes puts a pass-through allocator in
// front of LuaJIT's own, whose user data leads to the state. Each VM answers with its own state however
// calls into several VMs interleave, and nothing outside the VM remembers any of them.
void* BindAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

// LuaJIT keeps the allocator and its user data as the first two words of its global state, to which the
// third word of every lua_State points (x64, 64-bit references). Reading them there spares the hot calls a
// call into the library; InstallTypes checks the layout against lua_getallocf before anything relies on it
// (a property of the library, the same for every VM).
inline std::atomic<bool> g_allocWordsChecked{false};
constexpr std::size_t kGlobalWord = 2;

// The VM's hook, or null once its state is gone (the VM is closing).
inline AllocHook* GetHook(lua_State* L) {
    void* ud = nullptr;
    lua_Alloc f;
    if (g_allocWordsChecked.load(std::memory_order_relaxed)) {
        void* const* g = reinterpret_cast<void* const* const*>(L)[kGlobalWord];
        f = reinterpret_cast<lua_Alloc>(g[0]);
        ud = g[1];
    } else {
        f = lua_getallocf(L, &ud);
    }
    return f == &BindAlloc ? static_cast<AllocHook*>(ud) : nullptr;
}

// The same for the stack: the fifth and sixth words of a lua_State are its frame's base and top, TValues of
// 8 bytes apart. InstallTypes checks them against lua_gettop before StackTop relies on them.
inline std::atomic<bool> g_stackWordsChecked{false};
constexpr std::size_t kBaseWord = 4;
constexpr std::size_t kTopWord = 5;
constexpr std::size_t kStackSlotBytes = 8;

// lua_gettop without the call into the library, for the hottest calls.
inline int StackTop(lua_State* L) {
    if (!g_stackWordsChecked.load(std::memory_order_relaxed)) return lua_gettop(L);
    const char* const* words = reinterpret_cast<const char* const*>(L);
    return static_cast<int>(static_cast<std::size_t>(words[kTopWord] - words[kBaseWord]) / kStackSlotBytes);
}

// The once-per-frame check of CollectorFrameStep, inline where the host calls into the scripts.
inline void StepCollectorIfNewFrame(lua_State* L, int frame) {
    if (const AllocHook* hook = GetHook(L); hook && hook->gcFrame != frame) CollectorSlice(L);
}

inline BindState* GetState(lua_State* L) {
    AllocHook* hook = GetHook(L);
    return hook ? hook->state : nullptr;
}

// The ctype id sits in the cdata header just below the payload (GCcdata: header, uint16 ctypeid).
inline std::uint16_t HeaderCtypeId(const void* payload) {
    std::uint16_t id;
    std::memcpy(&id, static_cast<const char*>(payload) - 6, sizeof id);
    return id;
}

inline std::uint16_t CtypeId(lua_State* L, BindState* s, int index) {
    if (s->headerShortcut) return HeaderCtypeId(lua_topointer(L, index));
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_rawgeti(L, LUA_REGISTRYINDEX, s->ctypeIdFn);
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    auto id = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return id;
}

inline Box* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    auto* box = static_cast<Box*>(lua_touserdata(L, index));
    if (lua_objlen(L, index) < offsetof(Box, value) || box->magic != kBoxMagic) return nullptr;
    return box;
}

inline const FfiType* ToFfi(lua_State* L, BindState* s, int index) {
    if (lua_type(L, index) != LUA_TCDATA) return nullptr;
    const std::uint16_t id = CtypeId(L, s, index);
    return id < s->byCtype.size() ? s->byCtype[id] : nullptr;
}

// A record, or a live engine object the host shares (see PushRecord): what a shared_ptr parameter takes.
inline bool SharedHold(const Box* box) {
    return box->category == Category::Record ||
           (box->category == Category::Object && box->record && box->object);
}

// The values a host integer parameter holds: a 16-bit id must not wrap 70000 onto 4464.
struct IntRange {
    std::int64_t lo, hi;
};
inline IntRange RangeOf(const TypeRef& t) {
    const int bits = t.kind == Kind::Enum ? 32 : 8 * t.bytes;
    if (t.kind == Kind::UInt) return {0, static_cast<std::int64_t>((std::uint64_t{1} << bits) - 1)};
    return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << (bits - 1)) - 1};
}

inline bool IsIntegral(double d) {
    return std::isfinite(d) && d == std::floor(d);
}

// ---- reading script values ----

// A value read for a call: where it lives and how to release it.
struct Arg {
    alignas(16) unsigned char buf[kSlotSize];
    // Left uninitialised: calls are hot and ReadArg sets both first.
    void* ptr;
    void (*release)(Arg&, const TypeRef&);
};

// Where a Buffer argument keeps its BufferArg, after room for a list converted from a Lua sequence.
constexpr std::size_t kBufferAt = 64;

// The same element type: what a view must hold to serve as a buffer of `want`.
inline bool SameKind(const TypeRef& have, const TypeRef& want) {
    return have.kind == want.kind && have.type == want.type && have.bytes == want.bytes;
}

struct ReadError {
    std::string text;
};

// The host list behind a view, or null with `err` saying why the view can no longer be read.
void* ListOf(lua_State* L, ListBox* box, std::string& err);
bool PushMemberList(lua_State* L, const Reflect::PropertyInfo& p, void* self);

bool ReadArg(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);
bool ReadAny(lua_State* L, BindState* s, int i, Arg& a, ReadError& err);
bool ReadMap(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);

// ---- calls ----

// Puts the error message on the stack and tells the entry point to raise it once every C++ object of the
// call is gone: no C++ frame is unwound by a Lua error.
inline int Fail(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return -1;
}

// ---- offered by one part to the others ----

// A host error as the script sees it: "Type.Member: message", unless the message starts with that already
// (in either the "Type.Member" or the "Type:Member" form).
std::string HostError(const std::string& where, const char* what);

// Values (LuaValues.cpp).
const TypeInfo* ClassTableType(lua_State* L, int index);
const char* ScriptTypeName(lua_State* L, int index);
const char* TypeRefName(const TypeRef& t);
void HostToFfi(const FfiType& f, void* host, double* out);
void FfiToHost(const FfiType& f, const double* in, void* host);
void PushFfi(lua_State* L, const FfiType& f, void* host);

// Pushing (LuaPush.cpp).
void PushMetatable(lua_State* L, const TypeInfo* type);
Box* NewBox(lua_State* L, const TypeInfo* type, std::size_t extra);
void PushValue(lua_State* L, const TypeInfo* type, void* value);
void PushRecord(lua_State* L, const TypeInfo* type, const std::shared_ptr<void>& record);
void PushBoxed(lua_State* L, bool isUnsigned, const void* bits);
void PushUInt64(lua_State* L, std::uint64_t value);
void PushAny(lua_State* L, const Reflect::Any& v);
void PushSlot(lua_State* L, const TypeRef& t, void* p, bool argLayout);

// Reading (LuaRead.cpp).
std::shared_ptr<void> HeldCopy(const TypeInfo* type, const void* from, const FfiType* ffi);
bool Mismatch(lua_State* L, int i, const TypeRef& t, ReadError& err);
bool ReadInteger(lua_State* L, BindState* s, int i, const TypeRef& t, std::int64_t& out, ReadError& err);
bool ReadOwnedList(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);
bool ReadBuffer(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);
// After the call: a buffer read from a Lua sequence goes back into it, element by element.
void WriteBackBuffer(lua_State* L, int i, const TypeRef& t, Arg& a);

// Overload choice and invocation (LuaInvoke.cpp).
int Fit(lua_State* L, BindState* s, int i, const TypeRef& t);
void* SelfOf(lua_State* L, int index, const TypeInfo& owner, const char* verb, const std::string& name,
             Arg& tmp, const FfiType*& ffi, std::string& err);
std::string Display(const Reflect::MethodInfo& m, const TypeInfo* owner, bool isStatic);
int Invoke(lua_State* L, const Reflect::MethodInfo& method, const TypeInfo* owner, bool isStatic, int first,
           bool hasSelf);
int ConstructorEntry(lua_State* L);

// Method closures (LuaNumeric.cpp).
void PushMethodClosure(lua_State* L, const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance);

// Metatables and setters (LuaMembers.cpp).
void SetClosure(lua_State* L, int table, const char* name, lua_CFunction f, int upvalues);
void FillInstanceMetatable(lua_State* L, const TypeInfo& type);
void InstallSetters(lua_State* L, BindState& s, const std::vector<const TypeInfo*>& types);
int StaticIndex(lua_State* L);
int StaticNewIndex(lua_State* L);
int BoxGc(lua_State* L);
int GetProperty(lua_State* L, const Reflect::PropertyInfo& p, void* self);
int BoxEq(lua_State* L);
int IsNullEntry(lua_State* L);

// Views (LuaViews.cpp, LuaListView.cpp, LuaMapView.cpp).
ListBox* NewView(lua_State* L, const TypeRef& t, ListHold hold);
void* ListStorage(ListBox* box);
void PushOwnView(lua_State* L, const TypeRef& t, void* from, bool moving);
void PushLentList(lua_State* L, const TypeRef& t, void* list);
bool PushLightView(lua_State* L, BindState* s, const TypeRef& t, void* list, Engine::Object* owner);
void CloseLoans(BindState* s, std::size_t mark);
// An element of a lent list of records, read in place (LuaLentElements.cpp).
struct ElementRef {
    const LentElementKind* kind = nullptr;
    ListBox* box = nullptr; // the loan's record, or its list type's closed view once the slot is reused
    std::size_t index = 0;
};
bool LentListKind(lua_State* L, const void* listValue, std::size_t& kind, std::uint64_t& id);
ListBox* LoanRecord(BindState* s, std::size_t kind, std::uint64_t id);
bool PushElementView(lua_State* L, const void* listValue, const ListBox& box, std::size_t index);
bool ToElement(lua_State* L, int index, ElementRef& out);
void* ElementPointer(lua_State* L, const ElementRef& r, std::string& err);
std::string ElementWhat(const ElementRef& r);
int ElementIndex(lua_State* L, const ElementRef& r);
int ElementToString(lua_State* L, const ElementRef& r);
std::string ListWhat(const ListBox& box);
std::string ListSize(const ListBox& box, std::size_t n);
void* ListSelf(lua_State* L, const char* method, bool writing, ListBox*& box, std::string& err);
bool ListPosition(lua_State* L, const ListBox& box, int i, std::size_t n, bool end, std::size_t& out,
                  std::string& err);
void FinishViewMetatable(lua_State* L, lua_CFunction newindex, lua_CFunction len, lua_CFunction tostring,
                         lua_CFunction pairs);
void InstallListMetatable(lua_State* L);
void InstallMapMetatable(lua_State* L);
// The generic definitions host list and map views are instances of, as export rules name them.
inline constexpr const char* kListDefinition = "System.Collections.Generic.List`1";
inline constexpr const char* kDictionaryDefinition = "System.Collections.Generic.Dictionary`2";
// Whether the export rules take a view's method out (Reflect::Exclusions).
bool ViewMemberExcluded(const char* definition, const char* name, const std::vector<std::string>& params);

// Script values held by the host (LuaScriptValues.cpp).
int GetFieldProtected(lua_State* L);

} // namespace detail
} // namespace Engine::Lua
