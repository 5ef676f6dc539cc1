// Method closures, with the shortcut for static methods of numbers and booleans alone.
#include "engine/lua/LuaBindInternal.h"

#include "engine/lua/LuaNumeric.h"

#include <array>
#include <utility>

namespace Engine::Lua {
namespace detail {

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

// Static methods with a numeric form enter through a C function of their own, which finds its plan in the
// VM's state by the slot number it was made for: no upvalue to read, which on the hottest calls would cost
// as much as the rest of the binding's work.
template <std::size_t I> int SlotEntry(lua_State* L) {
    const AllocHook* hook = GetHook(L);
    if (!hook) return Fail(L, "the script VM is closing");
    return NumericStatic(L, *hook->slotPlans[I]);
}
template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> SlotEntries(std::index_sequence<I...>) {
    return {&Entry<SlotEntry<I>>...};
}
constexpr std::array<lua_CFunction, kPlanSlots> kSlotEntries =
    SlotEntries(std::make_index_sequence<kPlanSlots>{});

void PushMethodClosure(lua_State* L, const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance) {
    BindState& s = *GetState(L);
    auto& plan = s.plans[{&m, &owner, instance}];
    if (!plan) {
        plan = std::make_unique<MethodPlan>(MethodPlan{&m, &owner, instance, {}, {}, false});
        if (!instance) PlanNumeric(*plan);
        if (plan->anyNumeric && s.slotsUsed < kPlanSlots) {
            s.alloc.slotPlans[s.slotsUsed] = plan.get();
            plan->slotEntry = kSlotEntries[s.slotsUsed++];
        }
    }
    if (plan->slotEntry) {
        lua_pushcfunction(L, plan->slotEntry);
        return;
    }
    lua_pushlightuserdata(L, plan.get());
    lua_pushcclosure(L, plan->anyNumeric ? &Entry<NumericStaticEntry> : &Entry<MethodEntry>, 1);
}

} // namespace detail

} // namespace Engine::Lua
