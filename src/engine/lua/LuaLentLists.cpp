// Lists lent to script calls without a new userdata per call: the script gets a light value that names its
// loan (the list type's index and the loan's number), and the view's state lives in a ring the VM keeps.
// A projectile lends its hits every fixed step; this keeps those steps off the Lua heap.
//
// Every call gets a value of its own, so a view kept from an earlier call is never the current one (not
// even equal to it) and answers "no longer valid" however many calls later it is read. While its record is
// still in the ring the error says why (the call returned, or the owner was destroyed); once a later loan
// has taken the slot it says that the call has returned.
#include "engine/lua/LuaBindInternal.h"

namespace Engine::Lua {
namespace detail {

namespace {

// Light values live in [2^38, 2^39): one of LuaJIT's light userdata segments, clear of real addresses.
// Below the tag bit: the list type's index (6 bits) and the low 32 bits of the loan's number.
constexpr std::uintptr_t kTag = std::uintptr_t{1} << 38;
constexpr unsigned kIdBits = 32;
constexpr std::uint64_t kIdMask = (std::uint64_t{1} << kIdBits) - 1;
constexpr std::size_t kKinds = 64;
// Loans open at once beyond this (nested calls lending many lists) take a userdata as before. A power of
// two below 2^32, so a value's 32 bits find the slot.
constexpr std::size_t kRing = 1024;

LentLists& Prepare(lua_State* L, BindState* s) {
    LentLists& lent = s->lent;
    if (lent.ring) return lent;
    lent.ring = std::make_unique<LentLoan[]>(kRing);
    lent.kinds.reserve(kKinds);
    lent.elementOf.assign(kKinds, -2);
    // Light userdata share one metatable per VM: the lists'.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(kTag));
    lua_pushlightuserdata(L, &kListMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    return lent;
}

// The index of a list type among those lent so far (-1 when there are too many).
int KindOf(LentLists& lent, const Reflect::ListOps* ops) {
    for (std::size_t k = 0; k < lent.kinds.size(); ++k)
        if (lent.kinds[k]->ops == ops) return static_cast<int>(k);
    if (lent.kinds.size() == kKinds) return -1;
    auto closed = std::make_unique<ListBox>();
    closed->hold = ListHold::Lent;
    closed->ops = ops; // loan 0 is never open
    lent.kinds.push_back(std::move(closed));
    return static_cast<int>(lent.kinds.size() - 1);
}

} // namespace

bool PushLightView(lua_State* L, BindState* s, const TypeRef& t, void* list, Engine::Object* owner) {
    LentLists& lent = Prepare(L, s);
    const int kind = KindOf(lent, t.list);
    if (kind < 0) return false;
    const std::uint64_t id = s->lastLoan + 1;
    LentLoan& slot = lent.ring[id % kRing];
    if (slot.open) return false;
    s->lastLoan = id;
    slot.id = id;
    slot.open = true;
    ListBox& box = slot.box;
    box.hold = ListHold::Lent;
    box.ops = t.list;
    box.list = list;
    box.readOnly = t.readOnly;
    box.lentWithOwner = owner != nullptr;
    box.owner = owner;
    box.ownerType = owner ? Reflect::Registry::TypeOfObject(*owner) : nullptr;
    box.loan = id;
    s->loans.push_back(id);
    const auto value = kTag | (static_cast<std::uintptr_t>(kind) << kIdBits) | (id & kIdMask);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(value));
    return true;
}

bool LentListKind(lua_State* L, const void* listValue, std::size_t& kind, std::uint64_t& id) {
    const auto v = reinterpret_cast<std::uintptr_t>(listValue);
    if ((v & ~(kTag - 1)) != kTag) return false;
    const BindState* s = GetState(L);
    if (!s || !s->lent.ring) return false;
    kind = (v - kTag) >> kIdBits;
    id = v & kIdMask;
    return kind < s->lent.kinds.size();
}

// The record of loan `id` (its low 32 bits) while its slot still holds it, else the kind's closed view;
// ListOf then tells open from returned.
ListBox* LoanRecord(BindState* s, std::size_t kind, std::uint64_t id) {
    ListBox* closed = s->lent.kinds[kind].get();
    LentLoan& slot = s->lent.ring[id % kRing];
    if ((slot.id & kIdMask) == id && slot.box.ops == closed->ops) return &slot.box;
    return closed;
}

ListBox* LentView(lua_State* L, const void* value) {
    std::size_t kind;
    std::uint64_t id;
    if (!LentListKind(L, value, kind, id)) return nullptr;
    return LoanRecord(GetState(L), kind, id);
}

// Ends the loans made since `mark`: their views stop answering, their records stay until reused.
void CloseLoans(BindState* s, std::size_t mark) {
    if (s->lent.ring)
        for (std::size_t i = mark; i < s->loans.size(); ++i)
            if (LentLoan& slot = s->lent.ring[s->loans[i] % kRing]; slot.id == s->loans[i]) slot.open = false;
    s->loans.resize(mark);
}

} // namespace detail
} // namespace Engine::Lua
