// Method closures, with the shortcut for static methods of numbers and booleans alone.
#include "engine/lua/LuaBindInternal.h"

#include "engine/lua/LuaNumeric.h"

#include <array>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace Engine::Lua {
namespace detail {

// What calls of a bound method need, worked out once. Plans depend only on the declarations, which last
// as long as the process, so every VM shares them.
struct MethodPlan {
    const Reflect::MethodInfo* method;
    const TypeInfo* owner;
    bool instance;
    // Static calls, by argument count: the overload taking nothing but numbers and booleans, when it is
    // the only such one for that count and has a numeric form (it declines arguments of other kinds).
    const Reflect::Overload* numeric[kMaxArgs + 1];
    bool floatingOnly[kMaxArgs + 1]; // that overload takes floating-point numbers only
    bool anyNumeric;
};

void PlanNumeric(MethodPlan& plan) {
    // A number never fits a boolean parameter, so beside Float(bool) the one overload of numbers alone is
    // still the one every all-number call picks.
    int simple[kMaxArgs + 1] = {}, numberOnly[kMaxArgs + 1] = {};
    const Reflect::Overload* numbersAlone[kMaxArgs + 1] = {};
    for (const Reflect::Overload& o : plan.method->overloads) {
        if (o.inCount > kMaxArgs || o.outCount != 0) continue;
        bool onlySimple = true, onlyNumbers = true;
        for (const Reflect::Param& p : o.params) {
            onlyNumbers = onlyNumbers && Reflect::IsNumber(p.type.kind);
            onlySimple = onlySimple && (Reflect::IsNumber(p.type.kind) || p.type.kind == Kind::Bool);
        }
        if (!onlySimple) continue;
        ++simple[o.inCount];
        plan.numeric[o.inCount] = &o;
        if (onlyNumbers) {
            ++numberOnly[o.inCount];
            numbersAlone[o.inCount] = &o;
        }
    }
    for (int argc = 0; argc <= kMaxArgs; ++argc) {
        if (simple[argc] != 1) plan.numeric[argc] = numberOnly[argc] == 1 ? numbersAlone[argc] : nullptr;
        if (plan.numeric[argc] && !plan.numeric[argc]->numeric) plan.numeric[argc] = nullptr;
        if (!plan.numeric[argc]) continue;
        plan.anyNumeric = true;
        plan.floatingOnly[argc] = true;
        for (const Reflect::Param& p : plan.numeric[argc]->params)
            plan.floatingOnly[argc] = plan.floatingOnly[argc] && Reflect::IsFloating(p.type.kind);
    }
}

int InvokePlanned(lua_State* L, const MethodPlan& plan) {
    return Invoke(L, *plan.method, plan.owner, !plan.instance, plan.instance ? 2 : 1, plan.instance);
}

int MethodEntry(lua_State* L) {
    return InvokePlanned(L, *static_cast<const MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// The general numeric path, kept out of line so the hot one stays small.
[[gnu::noinline]] int InvokeNumericStatic(lua_State* L, const MethodPlan& plan, const Reflect::Overload& o) {
    return InvokeNumeric(L, o, nullptr, 1, [&] { return Display(*plan.method, plan.owner, true); });
}

// Static methods with a numeric overload: numbers straight through, anything else the general way.
int NumericStatic(lua_State* L, const MethodPlan& plan) {
    const int argc = lua_gettop(L);
    if (argc <= kMaxArgs && plan.numeric[argc]) {
        const Reflect::Overload& o = *plan.numeric[argc];
        const auto display = [&] { return Display(*plan.method, plan.owner, true); };
        int r = kNotNumeric;
        if (plan.floatingOnly[argc]) {
            // Nothing to check but that each argument is a number.
            double a[kMaxArgs];
            int k = 0;
            for (; k < argc && lua_type(L, k + 1) == LUA_TNUMBER; ++k)
                a[k] = lua_tonumber(L, k + 1);
            if (k == argc) r = CallNumeric(L, o, nullptr, a, display);
        } else {
            r = InvokeNumericStatic(L, plan, o);
        }
        if (r != kNotNumeric) return r;
    }
    return InvokePlanned(L, plan);
}

int NumericStaticEntry(lua_State* L) {
    return NumericStatic(L, *static_cast<const MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// Static methods with a numeric form enter through a C function of their own, which knows its plan without
// reading an upvalue: on the hottest calls that read costs as much as the rest of the binding's work.
constexpr std::size_t kPlanSlots = 256;
const MethodPlan* g_slotPlans[kPlanSlots];
std::size_t g_slotsUsed = 0;

template <std::size_t I> int SlotEntry(lua_State* L) {
    return NumericStatic(L, *g_slotPlans[I]);
}
template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> SlotEntries(std::index_sequence<I...>) {
    return {&Entry<SlotEntry<I>>...};
}
constexpr std::array<lua_CFunction, kPlanSlots> kSlotEntries =
    SlotEntries(std::make_index_sequence<kPlanSlots>{});

void PushMethodClosure(lua_State* L, const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance) {
    struct Planned {
        MethodPlan plan;
        lua_CFunction slotEntry = nullptr;
    };
    // Never destroyed: a VM closed during static destruction may still run a finalizer that calls in.
    static std::mutex& lock = *new std::mutex;
    static auto& plans = *new std::map<std::tuple<const Reflect::MethodInfo*, const TypeInfo*, bool>,
                                       std::unique_ptr<Planned>>;
    const Planned* planned;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto& p = plans[{&m, &owner, instance}];
        if (!p) {
            p = std::make_unique<Planned>(Planned{MethodPlan{&m, &owner, instance, {}, {}, false}});
            if (!instance) PlanNumeric(p->plan);
            if (p->plan.anyNumeric && g_slotsUsed < kPlanSlots) {
                g_slotPlans[g_slotsUsed] = &p->plan;
                p->slotEntry = kSlotEntries[g_slotsUsed++];
            }
        }
        planned = p.get();
    }
    if (planned->slotEntry) {
        lua_pushcfunction(L, planned->slotEntry);
        return;
    }
    lua_pushlightuserdata(L, const_cast<MethodPlan*>(&planned->plan));
    lua_pushcclosure(L, planned->plan.anyNumeric ? &Entry<NumericStaticEntry> : &Entry<MethodEntry>, 1);
}

} // namespace detail

} // namespace Engine::Lua
