#pragma once

#include "engine/reflect/Traits.h"
#include "engine/reflect/TypeInfo.h"

#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

namespace Engine::Reflect {

// Calls the script table's function `name` with typed arguments and result, as an interface adapter does:
// table->Call looks the function up on every call, so a script may replace it at any time.
template <class R = void, class... A>
R CallTable(ScriptTable& table, std::string_view name, const A&... args) {
    const FunctionSig& sig = detail::FunctionParts<std::function<R(A...)>>::Sig();
    std::tuple<detail::ArgWriter<A>...> writers{detail::ArgWriter<A>(args)...};
    return std::apply(
        [&](auto&... w) -> R {
            void* slots[sizeof...(A) + 1] = {w.Arg()..., nullptr};
            if constexpr (std::is_void_v<R>) {
                table.Call(name, sig, slots, nullptr);
            } else {
                alignas(std::max_align_t) unsigned char
                    ret[sizeof(R) > sizeof(std::string) ? sizeof(R) : sizeof(std::string)];
                table.Call(name, sig, slots, ret);
                return detail::TakeResult<R>(ret);
            }
        },
        writers);
}

// Reads a field of the table as V; `fallback` when it is nil or of another kind.
template <class V> V ReadField(ScriptTable& table, std::string_view name, V fallback) {
    alignas(std::max_align_t) unsigned char
        slot[sizeof(V) > sizeof(std::string) ? sizeof(V) : sizeof(std::string)];
    if (!table.Read(name, detail::TypeRefOf<V>(), slot)) return fallback;
    return detail::TakeResult<V>(slot);
}

} // namespace Engine::Reflect
