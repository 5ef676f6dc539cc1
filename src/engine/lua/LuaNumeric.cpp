// Method closures, with the shortcut for static methods of numbers and booleans alone.
#include "engine/lua/LuaBindInternal.h"

#include "engine/lua/LuaNumeric.h"

#include <array>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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
        bool floatingOnly = true;
        for (const Reflect::Param& p : plan.numeric[argc]->params)
            floatingOnly = floatingOnly && Reflect::IsFloating(p.type.kind);
        if (!floatingOnly) continue;
        plan.floating[argc] = plan.numeric[argc]->numeric;
        plan.floatingResult[argc] = plan.numeric[argc]->result.kind;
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

// Static methods with a numeric overload, past the floating-point shortcut: numbers and booleans through
// the numeric form, anything else the general way (which reports what is wrong).
int NumericStatic(lua_State* L, const MethodPlan& plan) {
    const int argc = lua_gettop(L);
    if (argc <= kMaxArgs && plan.numeric[argc] && !plan.floating[argc]) {
        const int r = InvokeNumericStatic(L, plan, *plan.numeric[argc]);
        if (r != kNotNumeric) return r;
    }
    return InvokePlanned(L, plan);
}

// Outside Entry's guard: building the message must not let an exception out either.
[[gnu::noinline]] int FloatingFailure(lua_State* L, const MethodPlan& plan, const char* what) {
    try {
        return Fail(L, HostError(Display(*plan.method, plan.owner, true), what));
    } catch (const std::exception&) {
        lua_pushstring(L, what);
        return -1;
    }
}

// The shortcut's call of the numeric form with the arguments read; pushes the result (returns the count)
// or the host's error (returns -1).
[[gnu::always_inline]] inline int CallFloating(lua_State* L, const MethodPlan& plan, int argc,
                                               const double* a) {
    double r;
    try {
        r = plan.floating[argc](nullptr, a);
    } catch (const std::exception& e) {
        return FloatingFailure(L, plan, e.what());
    }
    return PushNumericResult(L, plan.floatingResult[argc], r);
}

// The shortcut: an overload of floating-point numbers alone called with as many numbers, straight to its
// numeric form. Returns the result count, -1 with the host's error on the stack, or kNotNumeric for
// anything else (another count, a string, a boolean), which the general path then reports. Nothing here
// raises a Lua error.
int FloatingCall(lua_State* L, const MethodPlan& plan, int argc) {
    if (argc > kMaxArgs || !plan.floating[argc]) return kNotNumeric;
    double a[kMaxArgs];
    for (int k = 0; k < argc; ++k) {
        if (lua_type(L, k + 1) != LUA_TNUMBER) return kNotNumeric;
        a[k] = lua_tonumber(L, k + 1);
    }
    return CallFloating(L, plan, argc, a);
}

int NumericStaticEntry(lua_State* L) {
    const auto& plan = *static_cast<const MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int r = FloatingCall(L, plan, lua_gettop(L));
    return r != kNotNumeric ? r : NumericStatic(L, plan);
}

// Static methods with a numeric form enter through a C function of their own, which finds its plan by the
// slot number it was made for: no upvalue to read, nor the VM's state, which on the hottest calls would
// cost as much as the rest of the binding's work. Plans depend on the declarations alone, so the slots are
// the program's, written under the registry's lock before their entry is handed to any VM.
static const MethodPlan* g_slotPlans[kPlanSlots] = {};

[[gnu::noinline]] int SlotGeneral(lua_State* L, const MethodPlan& plan) {
    return Guard(L, [&](lua_State* l) {
        if (!GetHook(l)) return Fail(l, "the script VM is closing");
        return NumericStatic(l, plan);
    });
}
// Not under Entry's guard: the shortcut owns no C++ object a Lua error could skip, and raises its host
// error itself once its scope is gone; everything else goes through the guard.
[[gnu::noinline]] int SlotShortcut(lua_State* L, const MethodPlan& plan, int argc) {
    int r;
    {
        const VMBoundary intoHost(false);
        r = FloatingCall(L, plan, argc);
    }
    if (r >= 0) return r;
    if (r == -1) return lua_error(L);
    return SlotGeneral(L, plan);
}
// One number, no profile to charge: the commonest call, kept to what a hand-written function does.
[[gnu::always_inline]] inline int SlotUnary(lua_State* L, const MethodPlan& plan) {
    const int argc = StackTop(L);
    if (argc != 1 || !plan.floating[1] || StepProfile::current || lua_type(L, 1) != LUA_TNUMBER)
        return SlotShortcut(L, plan, argc);
    const double a = lua_tonumber(L, 1);
    const int r = CallFloating(L, plan, 1, &a);
    return r >= 0 ? r : lua_error(L);
}
template <std::size_t I> int SlotEntry(lua_State* L) {
    return SlotUnary(L, *g_slotPlans[I]);
}
template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> SlotEntries(std::index_sequence<I...>) {
    return {&SlotEntry<I>...};
}
constexpr std::array<lua_CFunction, kPlanSlots> kSlotEntries =
    SlotEntries(std::make_index_sequence<kPlanSlots>{});

struct PlanRegistry {
    std::mutex lock;
    // By method, owner, instance and the method's overload count (declarations may still add some).
    std::map<std::tuple<const Reflect::MethodInfo*, const TypeInfo*, bool, std::size_t>,
             std::unique_ptr<MethodPlan>>
        plans;
    std::size_t slotsUsed = 0;
};

const MethodPlan& PlanOf(const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance) {
    static auto* registry = new PlanRegistry; // lives as long as any VM's closures
    const std::lock_guard<std::mutex> hold(registry->lock);
    auto& plan = registry->plans[{&m, &owner, instance, m.overloads.size()}];
    if (!plan) {
        plan = std::make_unique<MethodPlan>(MethodPlan{&m, &owner, instance, {}, {}, {}, false});
        if (!instance) PlanNumeric(*plan);
        if (plan->anyNumeric && registry->slotsUsed < kPlanSlots) {
            g_slotPlans[registry->slotsUsed] = plan.get();
            plan->slotEntry = kSlotEntries[registry->slotsUsed++];
        }
    }
    return *plan;
}

void PushMethodClosure(lua_State* L, const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance) {
    const MethodPlan& plan = PlanOf(m, owner, instance);
    if (plan.slotEntry) {
        lua_pushcfunction(L, plan.slotEntry);
        return;
    }
    lua_pushlightuserdata(L, const_cast<MethodPlan*>(&plan));
    lua_pushcclosure(L, plan.anyNumeric ? &Entry<NumericStaticEntry> : &Entry<MethodEntry>, 1);
}

} // namespace detail

} // namespace Engine::Lua
