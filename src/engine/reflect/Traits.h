#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/reflect/TypeInfo.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Engine::Reflect {

// A parameter the caller passes in and gets back after the call (`ref` in a typed script API); a plain
// non-const reference parameter is out only.
template <class T> struct InOut { T value{}; };

namespace detail {

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type { using Element = E; };
template <class T> struct IsShared : std::false_type {};
template <class E> struct IsShared<std::shared_ptr<E>> : std::true_type { using Element = E; };
template <class T> struct IsRef : std::false_type {};
template <class E> struct IsRef<Engine::Ref<E>> : std::true_type { using Element = E; };
template <class T> struct IsInOut : std::false_type {};
template <class E> struct IsInOut<InOut<E>> : std::true_type { using Element = E; };

template <class T> constexpr bool IsObjectClass = std::is_base_of_v<Engine::Object, T>;

// The kind of a plain (decayed) C++ type.
template <class U> constexpr Kind KindOf() {
    if constexpr (std::is_same_v<U, void>)
        return Kind::Void;
    else if constexpr (std::is_same_v<U, bool>)
        return Kind::Bool;
    else if constexpr (std::is_enum_v<U>)
        return Kind::Enum;
    else if constexpr (std::is_integral_v<U> && sizeof(U) == 8)
        return std::is_signed_v<U> ? Kind::Int64 : Kind::UInt64;
    else if constexpr (std::is_integral_v<U>)
        return std::is_signed_v<U> ? Kind::Int : Kind::UInt;
    else if constexpr (std::is_same_v<U, float>)
        return Kind::Float;
    else if constexpr (std::is_floating_point_v<U>)
        return Kind::Double;
    else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*>)
        return Kind::String;
    else if constexpr (std::is_same_v<U, std::vector<std::uint8_t>>)
        return Kind::Bytes;
    else if constexpr (IsVector<U>::value)
        return Kind::List;
    else if constexpr (IsShared<U>::value)
        return Kind::Record;
    else if constexpr (IsRef<U>::value)
        return Kind::Object;
    else if constexpr (std::is_pointer_v<U>) {
        static_assert(IsObjectClass<std::remove_cv_t<std::remove_pointer_t<U>>>,
                      "raw pointers cross only for engine objects; records cross as std::shared_ptr");
        return Kind::Object;
    } else if constexpr (IsObjectClass<U>)
        return Kind::Object;
    else
        return Kind::Value;
}

// The class a Value, Object or Record kind refers to.
template <class U> auto ClassOf() {
    if constexpr (IsShared<U>::value)
        return static_cast<std::remove_cv_t<typename IsShared<U>::Element>*>(nullptr);
    else if constexpr (IsRef<U>::value)
        return static_cast<std::remove_cv_t<typename IsRef<U>::Element>*>(nullptr);
    else if constexpr (std::is_pointer_v<U>)
        return static_cast<std::remove_cv_t<std::remove_pointer_t<U>>*>(nullptr);
    else
        return static_cast<U*>(nullptr);
}
template <class U> using ClassOfT = std::remove_pointer_t<decltype(ClassOf<U>())>;

template <class U> const ListOps& ListOpsOf();

template <class U> TypeRef TypeRefOf() {
    TypeRef ref;
    ref.kind = KindOf<U>();
    if constexpr (KindOf<U>() == Kind::Value || KindOf<U>() == Kind::Object || KindOf<U>() == Kind::Record ||
                  KindOf<U>() == Kind::Enum)
        ref.type = &TypeOf<ClassOfT<U>>();
    if constexpr (KindOf<U>() == Kind::List) ref.list = &ListOpsOf<U>();
    return ref;
}

// Writes a C++ value into a result slot of its kind.
template <class U, class V> void StoreResult(void* slot, V&& value) {
    constexpr Kind kind = KindOf<U>();
    if constexpr (kind == Kind::Bool)
        *static_cast<bool*>(slot) = value;
    else if constexpr (kind == Kind::UInt64)
        *static_cast<std::uint64_t*>(slot) = static_cast<std::uint64_t>(value);
    else if constexpr (IsInteger(kind))
        *static_cast<std::int64_t*>(slot) = static_cast<std::int64_t>(value);
    else if constexpr (IsFloating(kind))
        *static_cast<double*>(slot) = static_cast<double>(value);
    else if constexpr (kind == Kind::String)
        new (slot) std::string(value);
    else if constexpr (kind == Kind::Bytes)
        new (slot) std::string(value.begin(), value.end());
    else if constexpr (kind == Kind::Object) {
        if constexpr (IsRef<U>::value)
            *static_cast<Engine::Object**>(slot) = value.get();
        else if constexpr (std::is_pointer_v<U>)
            *static_cast<Engine::Object**>(slot) = const_cast<ClassOfT<U>*>(value);
        else
            *static_cast<Engine::Object**>(slot) = const_cast<ClassOfT<U>*>(&value);
    } else if constexpr (kind == Kind::Record)
        new (slot) std::shared_ptr<void>(std::const_pointer_cast<ClassOfT<U>>(value));
    else
        new (slot) U(std::forward<V>(value));
}

// Reads an argument (as described in TypeInfo.h) into something that binds to parameter type P.
template <class P> struct ArgReader {
    using U = std::remove_cvref_t<P>;
    static constexpr Kind kind = KindOf<U>();

    static decltype(auto) Read(void* arg) {
        if constexpr (kind == Kind::Bool)
            return *static_cast<bool*>(arg);
        else if constexpr (kind == Kind::UInt64)
            return static_cast<U>(*static_cast<std::uint64_t*>(arg));
        else if constexpr (IsInteger(kind))
            return static_cast<U>(*static_cast<std::int64_t*>(arg));
        else if constexpr (IsFloating(kind))
            return static_cast<U>(*static_cast<double*>(arg));
        else if constexpr (kind == Kind::String) {
            if constexpr (std::is_same_v<U, std::string_view>)
                return *static_cast<std::string_view*>(arg);
            else if constexpr (std::is_same_v<U, const char*>)
                return static_cast<std::string_view*>(arg)->data(); // readers keep a terminated copy
            else
                return std::string(*static_cast<std::string_view*>(arg));
        } else if constexpr (kind == Kind::Bytes) {
            auto* view = static_cast<std::string_view*>(arg);
            return std::vector<std::uint8_t>(view->begin(), view->end());
        } else if constexpr (kind == Kind::Object) {
            using C = ClassOfT<U>;
            C* object = static_cast<C*>(static_cast<Engine::Object*>(arg));
            if constexpr (IsRef<U>::value)
                return U(object);
            else if constexpr (std::is_pointer_v<U>)
                return object;
            else
                return static_cast<C&>(*object);
        } else if constexpr (kind == Kind::Record) {
            using C = typename IsShared<U>::Element;
            return std::static_pointer_cast<C>(*static_cast<std::shared_ptr<void>*>(arg));
        } else if constexpr (kind == Kind::List)
            return static_cast<U&>(*static_cast<U*>(arg));
        else
            return static_cast<U&>(*static_cast<U*>(arg));
    }
};

// Out-parameters (`T&` that is not an engine object) and InOut<T>.
template <class P> constexpr bool IsOutParam() {
    using U = std::remove_cvref_t<P>;
    if constexpr (IsInOut<U>::value)
        return true;
    else
        return std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
               KindOf<U>() != Kind::Object;
}
template <class P> constexpr bool IsInParam() {
    return !IsOutParam<P>() || IsInOut<std::remove_cvref_t<P>>::value;
}
template <class U> struct OutValueOf { using type = U; };
template <class E> struct OutValueOf<InOut<E>> { using type = E; };
template <class P> using OutValue = typename OutValueOf<std::remove_cvref_t<P>>::type;

template <class P> Param ParamOf() {
    Param p;
    if constexpr (IsOutParam<P>()) {
        p.type = TypeRefOf<OutValue<P>>();
        p.out = true;
        p.in = IsInParam<P>();
    } else {
        p.type = TypeRefOf<std::remove_cvref_t<P>>();
    }
    return p;
}

// Holds one parameter during a call: plain ones are read straight from `args`, out-parameters live in a
// local that is written to their result slot after the call.
template <class P, bool Out = IsOutParam<P>()> struct ParamHolder {
    explicit ParamHolder(void* arg) : _arg(arg) {}
    decltype(auto) Get() { return ArgReader<P>::Read(_arg); }
    void Commit(void*) {}
    void* _arg;
};
template <class P> struct ParamHolder<P, true> {
    using U = std::remove_cvref_t<P>;
    using V = OutValue<P>;
    explicit ParamHolder(void* arg) {
        if constexpr (IsInOut<U>::value) value.value = ArgReader<V>::Read(arg);
    }
    U& Get() { return value; }
    void Commit(void* slot) {
        if constexpr (IsInOut<U>::value)
            StoreResult<V>(slot, std::move(value.value));
        else
            StoreResult<V>(slot, std::move(value));
    }
    U value{};
};

template <class T> struct Signature;
template <class R, class... A> struct Signature<R(A...)> {
    using Result = R;
    static constexpr std::size_t count = sizeof...(A);
};

// Calls F (a stateless callable, default-constructible) with signature R(A...), arguments read as laid out
// in TypeInfo.h. With a self type, the first parameter binds to *self.
template <class F, class Sig, bool HasSelf> struct Invoker;
template <class F, class R, class... A, bool HasSelf> struct Invoker<F, R(A...), HasSelf> {
    template <class... B> struct Split;
    template <class S, class... B> struct Split<S, B...> { using Self = S; };

    static void Call(void* self, void* const* args, void* ret, void* const* outs) {
        if constexpr (HasSelf) {
            using S = typename Split<A...>::Self;
            CallWithSelf<S>(self, args, ret, outs, std::make_index_sequence<sizeof...(A) - 1>{});
        } else {
            CallPlain<A...>(nullptr, args, ret, outs, std::index_sequence_for<A...>{});
        }
    }

    template <class S, std::size_t... I>
    static void CallWithSelf(void* self, void* const* args, void* ret, void* const* outs,
                             std::index_sequence<I...> seq) {
        using Rest = std::tuple<A...>;
        CallRest<S, std::tuple_element_t<I + 1, Rest>...>(self, args, ret, outs, seq);
    }
    template <class S, class... B, std::size_t... I>
    static void CallRest(void* self, void* const* args, void* ret, void* const* outs,
                         std::index_sequence<I...>) {
        auto& target = *static_cast<std::remove_reference_t<S>*>(self);
        Run<B...>([&](auto&&... values) -> decltype(auto) { return F{}(target, values...); }, args, ret,
                  outs);
    }
    template <class... B, std::size_t... I>
    static void CallPlain(void*, void* const* args, void* ret, void* const* outs, std::index_sequence<I...>) {
        Run<B...>([&](auto&&... values) -> decltype(auto) { return F{}(values...); }, args, ret, outs);
    }

    // Holders in declaration order; in-parameters take args in order, outs take result slots in order.
    template <class... B, class G> static void Run(G&& g, void* const* args, void* ret, void* const* outs) {
        constexpr bool ins[] = {IsInParam<B>()..., false};
        constexpr bool isOut[] = {IsOutParam<B>()..., false};
        std::size_t inIndex[sizeof...(B) + 1] = {};
        std::size_t outIndex[sizeof...(B) + 1] = {};
        std::size_t nextIn = 0, nextOut = 0;
        for (std::size_t i = 0; i < sizeof...(B); ++i) {
            inIndex[i] = ins[i] ? nextIn++ : 0;
            outIndex[i] = isOut[i] ? nextOut++ : 0;
        }
        RunIndexed<B...>(std::forward<G>(g), args, ret, outs, inIndex, outIndex,
                         std::index_sequence_for<B...>{});
    }
    template <class... B, class G, std::size_t... I>
    static void RunIndexed(G&& g, void* const* args, void* ret, void* const* outs, const std::size_t* inIndex,
                           const std::size_t* outIndex, std::index_sequence<I...>) {
        std::tuple<ParamHolder<B>...> holders{ParamHolder<B>(IsInParam<B>() ? args[inIndex[I]] : nullptr)...};
        if constexpr (std::is_void_v<R>) {
            g(std::get<I>(holders).Get()...);
        } else {
            StoreResult<std::remove_cvref_t<R>>(ret, g(std::get<I>(holders).Get()...));
        }
        (std::get<I>(holders).Commit(IsOutParam<B>() ? outs[outIndex[I]] : nullptr), ...);
    }
};

// Signature of a callable: member functions take their class as the first parameter.
template <class F> struct CallableSig : CallableSig<decltype(&F::operator())> {};
template <class R, class... A> struct CallableSig<R (*)(A...)> { using type = R(A...); };
template <class R, class... A> struct CallableSig<R (*)(A...) noexcept> { using type = R(A...); };
template <class L, class R, class... A> struct CallableSig<R (L::*)(A...) const> { using type = R(A...); };
template <class L, class R, class... A> struct CallableSig<R (L::*)(A...) const noexcept> {
    using type = R(A...);
};

template <auto M> struct MemberSig;
template <class C, class R, class... A, R (C::*M)(A...)> struct MemberSig<M> { using type = R(C&, A...); };
template <class C, class R, class... A, R (C::*M)(A...) const> struct MemberSig<M> {
    using type = R(const C&, A...);
};
template <class C, class R, class... A, R (C::*M)(A...) noexcept> struct MemberSig<M> {
    using type = R(C&, A...);
};
template <class C, class R, class... A, R (C::*M)(A...) const noexcept> struct MemberSig<M> {
    using type = R(const C&, A...);
};
template <class R, class... A, R (*M)(A...)> struct MemberSig<M> { using type = R(A...); };
template <class R, class... A, R (*M)(A...) noexcept> struct MemberSig<M> { using type = R(A...); };

// A function or member function pointer as a stateless callable.
template <auto M> struct Fn {
    template <class... X> decltype(auto) operator()(X&&... x) const {
        if constexpr (std::is_member_function_pointer_v<decltype(M)>)
            return CallMember(std::forward<X>(x)...);
        else
            return M(std::forward<X>(x)...);
    }
    template <class S, class... X> decltype(auto) CallMember(S&& self, X&&... x) const {
        return (std::forward<S>(self).*M)(std::forward<X>(x)...);
    }
};

template <class... A> struct ParamList {
    static std::vector<Param> Make() { return {ParamOf<A>()...}; }
};
template <class Sig, bool HasSelf> struct ParamsOf;
template <class R, class... A> struct ParamsOf<R(A...), false> {
    static std::vector<Param> Make() { return ParamList<A...>::Make(); }
};
template <class R, class S, class... A> struct ParamsOf<R(S, A...), true> {
    static std::vector<Param> Make() { return ParamList<A...>::Make(); }
    using Self = std::remove_cvref_t<S>;
};

template <class Sig, bool HasSelf> Overload MakeOverload(CallFn call) {
    Overload o;
    using R = typename Signature<Sig>::Result;
    o.result = TypeRefOf<std::remove_cvref_t<R>>();
    o.params = ParamsOf<Sig, HasSelf>::Make();
    for (const Param& p : o.params) {
        if (p.in) ++o.inCount;
        if (p.out) ++o.outCount;
    }
    o.call = call;
    o.isStatic = !HasSelf;
    return o;
}

template <class U> const ListOps& ListOpsOf() {
    using E = typename IsVector<U>::Element;
    static const ListOps ops = [] {
        ListOps l;
        l.element = TypeRefOf<E>();
        l.size = sizeof(U);
        l.align = alignof(U);
        l.construct = [](void* list) { new (list) U(); };
        l.destroy = [](void* list) { static_cast<U*>(list)->~U(); };
        l.count = [](const void* list) { return static_cast<const U*>(list)->size(); };
        l.get = [](const void* list, std::size_t i, void* slot) {
            StoreResult<E>(slot, (*static_cast<const U*>(list))[i]);
        };
        l.set = [](void* list, std::size_t i, void* arg) {
            (*static_cast<U*>(list))[i] = ArgReader<E>::Read(arg);
        };
        l.append = [](void* list, void* arg) { static_cast<U*>(list)->push_back(ArgReader<E>::Read(arg)); };
        return l;
    }();
    return ops;
}

} // namespace detail
} // namespace Engine::Reflect
