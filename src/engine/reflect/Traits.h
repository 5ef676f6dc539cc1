/*
 * Turns C++ signatures and values into the type-erased slots that scripts call through, and back
 * again. Each C++ type is mapped at compile time to a Kind, which decides its TypeRef, its slot
 * layout and the tables of list, map and function operations it needs. When a script calls the
 * host, Invoker reads the argument slots, runs the callable and stores the result and outputs;
 * when the host calls a script, ArgWriter lays out the arguments and TakeResult reads and releases
 * the answer. Both sides must agree on the layout per kind, so a change to one branch needs the
 * matching change in the others.
 */
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/reflect/Any.h"
#include "engine/reflect/TypeInfo.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine::Reflect {

// A parameter the caller passes in and gets back after the call (`ref` in a typed script API); a plain
// non-const reference parameter is out only.
template <class T> struct InOut { T value{}; };

// A list lent to a script call together with the engine object it lives in: the script's view of it
// answers "no longer valid" once that object is destroyed, during the call too. Made from a plain list it
// is checked against the call alone.
template <class L> struct OwnedList {
    // Stores two pointers and copies nothing, so the list must outlive this view. The constructor
    // is implicit, which lets a plain list be passed where an OwnedList is expected, with a null
    // owner.
    OwnedList(const L& list, const Engine::Object* owner = nullptr) : list(&list), owner(owner) {}
    operator const L&() const { return *list; }
    const L& operator*() const { return *list; }
    const L* operator->() const { return list; }
    const L* list;
    const Engine::Object* owner;
};

namespace detail {

template <class T> struct IsOwnedList : std::false_type {};
template <class L> struct IsOwnedList<OwnedList<L>> : std::true_type { using List = L; };
// The list type a List kind describes.
template <class U> struct ListTypeOf { using type = U; };
// Unwraps the view, so OwnedList<std::vector<int>> uses the same ListOps table as
// std::vector<int>.
template <class L> struct ListTypeOf<OwnedList<L>> { using type = L; };

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type { using Element = E; };
template <class T> struct IsArray : std::false_type {};
template <class E, std::size_t N> struct IsArray<std::array<E, N>> : std::true_type { using Element = E; };
// Goes through IsVector, so asking for the element of something that is neither a vector nor a
// std::array stops the build.
template <class T> struct ListElement { using type = typename IsVector<T>::Element; };
template <class E, std::size_t N> struct ListElement<std::array<E, N>> { using type = E; };
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
// std::optional<std::string> is a String that can be absent. It crosses as a string view, where a
// null data pointer means absent and a non-null one with length 0 means an empty string.
template <class T> constexpr bool IsOptionalString = std::is_same_v<T, std::optional<std::string>>;
template <class T> struct IsShared : std::false_type {};
template <class E> struct IsShared<std::shared_ptr<E>> : std::true_type { using Element = E; };
template <class T> struct IsRef : std::false_type {};
template <class E> struct IsRef<Engine::Ref<E>> : std::true_type { using Element = E; };
template <class T> struct IsFunction : std::false_type {};
template <class R, class... A> struct IsFunction<std::function<R(A...)>> : std::true_type {};
template <class T> struct IsInOut : std::false_type {};
template <class E> struct IsInOut<InOut<E>> : std::true_type { using Element = E; };
// A caller's buffer: std::span of non-const elements, written in place.
template <class T> struct IsSpan : std::false_type {};
// A span of const elements matches this specialisation but yields false, so it is not treated as a
// Buffer. A span with a fixed extent does not match at all.
template <class E> struct IsSpan<std::span<E>> : std::bool_constant<!std::is_const_v<E>> {
    using Element = E;
};

// T must be a complete class where this is asked, as std::is_base_of requires; a forward
// declaration is not enough.
template <class T> constexpr bool IsObjectClass = std::is_base_of_v<Engine::Object, T>;

// The kind of a plain (decayed) C++ type.
template <class U> constexpr Kind KindOf() {
    // The order of the tests matters where a special case also fits a general one: bool is
    // integral, std::vector<std::uint8_t> is a vector, a shared_ptr to ScriptTable is a
    // shared_ptr, and const char* and const TypeInfo* are pointers. Each is tested before its
    // general case. What matches nothing is a Value. So std::uint8_t gives UInt, std::int64_t
    // gives Int64 and std::vector<int> gives List.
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
                       std::is_same_v<U, const char*> || IsOptionalString<U>)
        return Kind::String;
    else if constexpr (std::is_same_v<U, std::vector<std::uint8_t>>)
        return Kind::Bytes;
    else if constexpr (IsVector<U>::value || IsArray<U>::value || IsOwnedList<U>::value)
        return Kind::List;
    else if constexpr (IsSpan<U>::value)
        return Kind::Buffer;
    else if constexpr (IsMap<U>::value)
        return Kind::Map;
    else if constexpr (std::is_same_v<U, Any>)
        return Kind::Any;
    else if constexpr (std::is_same_v<U, std::shared_ptr<ScriptTable>>)
        return Kind::Table;
    else if constexpr (IsFunction<U>::value)
        return Kind::Function;
    else if constexpr (std::is_same_v<U, const TypeInfo*>)
        return Kind::Type;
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
    // The null pointer returned here matters for its type alone, which ClassOfT reads. Const is
    // stripped, so Ref<const T>, const T* and T refer to one class.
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

// Declared ahead because the descriptions refer to each other: the TypeRef of a list points at its
// ListOps, and those hold the TypeRef of the element, which may be a list again.
template <class U> const ListOps& ListOpsOf();
template <class U> const MapOps& MapOpsOf();
template <class U> const FunctionSig& FunctionSigOf();

template <class U> TypeRef TypeRefOf() {
    // Fills in the members that the kind uses and leaves the others at their defaults. U must
    // already be stripped of references and const, as the callers here do with
    // std::remove_cvref_t.
    TypeRef ref;
    ref.kind = KindOf<U>();
    if constexpr (KindOf<U>() == Kind::Value || KindOf<U>() == Kind::Object || KindOf<U>() == Kind::Record ||
                  KindOf<U>() == Kind::Enum)
        ref.type = &TypeOf<ClassOfT<U>>();
    // A pointer or Ref may be null. A parameter declared as a reference has lost its reference by
    // now and arrives as the class itself, so it is marked as not nullable; ArgReader relies on
    // that when it dereferences.
    if constexpr (KindOf<U>() == Kind::Object) ref.nullable = std::is_pointer_v<U> || IsRef<U>::value;
    // Narrow integers share 64-bit slots, so the real width is recorded here: 1 for std::uint8_t,
    // 4 for a 32-bit int.
    if constexpr (KindOf<U>() == Kind::Int || KindOf<U>() == Kind::UInt) ref.bytes = sizeof(U);
    if constexpr (KindOf<U>() == Kind::List) ref.list = &ListOpsOf<typename ListTypeOf<U>::type>();
    // An OwnedList holds a pointer to a const list, so its description is read-only however the
    // parameter is declared.
    if constexpr (IsOwnedList<U>::value) ref.owned = ref.readOnly = true;
    // Borrows the table of a vector with the same element to describe what the buffer holds. The
    // functions in that table expect a std::vector and must not be given the span's own memory.
    if constexpr (KindOf<U>() == Kind::Buffer) ref.list = &ListOpsOf<std::vector<typename IsSpan<U>::Element>>();
    if constexpr (KindOf<U>() == Kind::Map) ref.map = &MapOpsOf<U>();
    if constexpr (KindOf<U>() == Kind::Function) ref.function = &FunctionSigOf<U>();
    ref.optional = IsOptionalString<U>;
    return ref;
}
// A parameter as declared: a list taken by const reference is the caller's, not to be written.
template <class P> TypeRef ParamRefOf() {
    // const std::vector<int>& comes out read-only and std::vector<int>& writable. A parameter
    // taken by value keeps what TypeRefOf chose, which is how an OwnedList passed by value stays
    // read-only.
    TypeRef ref = TypeRefOf<std::remove_cvref_t<P>>();
    if constexpr (std::is_reference_v<P>) ref.readOnly = std::is_const_v<std::remove_reference_t<P>>;
    return ref;
}

// The script behind a std::function made from one (null for host-made functions).
template <class U> std::shared_ptr<ScriptFunction> ScriptOf(const U& function);
template <class U> struct FunctionParts;

// Writes a C++ value into a result slot of its kind.
template <class U, class V> void StoreResult(void* slot, V&& value) {
    // Class types are built with placement new, so the slot must be raw memory, large and aligned
    // enough, and whoever reads it must destroy the value, as TakeResult does. Integers are
    // widened to 64 bits and floats to double. Bytes are stored as a std::string, not a vector. A
    // const char* must not be null, since a std::string is built from it, and a host-made function
    // is stored as a null handle.
    constexpr Kind kind = KindOf<U>();
    if constexpr (kind == Kind::Bool)
        *static_cast<bool*>(slot) = value;
    else if constexpr (kind == Kind::UInt64)
        *static_cast<std::uint64_t*>(slot) = static_cast<std::uint64_t>(value);
    else if constexpr (IsInteger(kind))
        *static_cast<std::int64_t*>(slot) = static_cast<std::int64_t>(value);
    else if constexpr (IsFloating(kind))
        *static_cast<double*>(slot) = static_cast<double>(value);
    else if constexpr (kind == Kind::String && IsOptionalString<U>)
        new (slot) std::optional<std::string>(std::forward<V>(value));
    else if constexpr (kind == Kind::String)
        new (slot) std::string(value);
    else if constexpr (kind == Kind::Bytes)
        new (slot) std::string(value.begin(), value.end());
    else if constexpr (kind == Kind::Object) {
        // Stores a bare Object pointer without const and without ownership. For a returned
        // reference that is the object's address, so the object must live on after the call.
        if constexpr (IsRef<U>::value)
            *static_cast<Engine::Object**>(slot) = value.get();
        else if constexpr (std::is_pointer_v<U>)
            *static_cast<Engine::Object**>(slot) = const_cast<ClassOfT<U>*>(value);
        else
            *static_cast<Engine::Object**>(slot) = const_cast<ClassOfT<U>*>(&value);
    } else if constexpr (kind == Kind::Record)
        new (slot) std::shared_ptr<void>(std::const_pointer_cast<ClassOfT<U>>(value));
    else if constexpr (kind == Kind::Function)
        new (slot) std::shared_ptr<ScriptFunction>(ScriptOf(value));
    else if constexpr (kind == Kind::Table)
        new (slot) std::shared_ptr<ScriptTable>(value);
    else if constexpr (kind == Kind::Type)
        *static_cast<const TypeInfo**>(slot) = value;
    else
        new (slot) U(std::forward<V>(value));
}

template <class U> U MakeFunction(std::shared_ptr<ScriptFunction> handle);

// Reads an argument (as described in TypeInfo.h) into something that binds to parameter type P.
template <class P> struct ArgReader {
    using U = std::remove_cvref_t<P>;
    static constexpr Kind kind = KindOf<U>();

    // Numbers cast to U come back as fresh values, while lists and Values come back as references
    // into the caller's storage without a copy, so that storage must last until the call is over.
    // Integers are narrowed without a range check: 300 read as std::uint8_t becomes 44. A limit
    // has to be enforced before the slot is filled.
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
            else if constexpr (IsOptionalString<U>) {
                // The data pointer, not the length, decides: null gives an empty optional, while a
                // view of length 0 with a non-null pointer gives an optional holding an empty
                // string.
                auto* view = static_cast<std::string_view*>(arg);
                return view->data() ? U(std::string(*view)) : U();
            } else
                return std::string(*static_cast<std::string_view*>(arg));
        } else if constexpr (kind == Kind::Bytes) {
            auto* view = static_cast<std::string_view*>(arg);
            return std::vector<std::uint8_t>(view->begin(), view->end());
        } else if constexpr (kind == Kind::Object) {
            using C = ClassOfT<U>;
            // For objects arg is the Object pointer itself, not the address of a slot. The
            // downcast has no runtime check, so the caller must have verified the class. Null
            // passes through for pointers and Ref, but the reference case dereferences it, so null
            // has to be refused earlier there.
            C* object = static_cast<C*>(static_cast<Engine::Object*>(arg));
            if constexpr (IsRef<U>::value)
                return U(object);
            else if constexpr (std::is_pointer_v<U>)
                return object;
            else
                return static_cast<C&>(*object);
        } else if constexpr (kind == Kind::Record) {
            using C = typename IsShared<U>::Element;
            // The typed pointer shares ownership with the slot, so the record stays alive even if
            // the callee keeps it. The cast trusts the slot to hold a record of this class.
            return std::static_pointer_cast<C>(*static_cast<std::shared_ptr<void>*>(arg));
        } else if constexpr (IsOwnedList<U>::value) {
            // Rebuilds the view from its two untyped pointers; the list pointer must refer to
            // exactly the list type named by U.
            auto* owned = static_cast<OwnedListArg*>(arg);
            return U(*static_cast<const typename IsOwnedList<U>::List*>(owned->list), owned->owner);
        } else if constexpr (kind == Kind::List)
            return static_cast<U&>(*static_cast<U*>(arg));
        else if constexpr (kind == Kind::Buffer) {
            // The span covers the caller's own memory, so elements the callee writes are visible
            // at once and need no Commit step.
            auto* buffer = static_cast<BufferArg*>(arg);
            return U(static_cast<typename IsSpan<U>::Element*>(buffer->data), buffer->count);
        }
        else if constexpr (kind == Kind::Function)
            return MakeFunction<U>(*static_cast<std::shared_ptr<ScriptFunction>*>(arg));
        else if constexpr (kind == Kind::Table)
            return *static_cast<std::shared_ptr<ScriptTable>*>(arg);
        else if constexpr (kind == Kind::Type)
            return static_cast<const TypeInfo*>(arg);
        else
            return static_cast<U&>(*static_cast<U*>(arg));
    }
};

// Out-parameters (`T&` that is not an engine object) and InOut<T>.
template <class P> constexpr bool IsOutParam() {
    using U = std::remove_cvref_t<P>;
    // float& is an output, const float& is not, and a reference to an engine object is an ordinary
    // input because the object itself is what gets changed. InOut counts as an output even when
    // taken by value.
    if constexpr (IsInOut<U>::value)
        return true;
    else
        return std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
               KindOf<U>() != Kind::Object;
}
template <class P> constexpr bool IsInParam() {
    // InOut is the one case that is both input and output, so it takes a place in both numberings.
    return !IsOutParam<P>() || IsInOut<std::remove_cvref_t<P>>::value;
}
template <class U> struct OutValueOf { using type = U; };
template <class E> struct OutValueOf<InOut<E>> { using type = E; };
template <class P> using OutValue = typename OutValueOf<std::remove_cvref_t<P>>::type;

template <class P> Param ParamOf() {
    // An ordinary parameter keeps the defaults of Param for in and out, which MakeOverload later
    // counts.
    Param p;
    if constexpr (IsOutParam<P>()) {
        // The wrapper is removed first, so InOut<float> is described to scripts as a float.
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
    // Keeps just the slot pointer and converts in Get, so the slot must stay valid until the
    // callable returns.
    explicit ParamHolder(void* arg) : _arg(arg) {}
    decltype(auto) Get() { return ArgReader<P>::Read(_arg); }
    void Commit(void*) {}
    void* _arg;
};
template <class P> struct ParamHolder<P, true> {
    using U = std::remove_cvref_t<P>;
    using V = OutValue<P>;
    // An out-only parameter starts from a value-initialised U and ignores arg, which is null for
    // it. An InOut starts from the value the caller passed.
    explicit ParamHolder(void* arg) {
        if constexpr (IsInOut<U>::value) value.value = ArgReader<V>::Read(arg);
    }
    U& Get() { return value; }
    // Moves the local into the output slot, which leaves it spent; Commit must therefore run once,
    // after the callable has finished.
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

    // With a self type, A... still includes the receiver, hence one index fewer: for R(S&, float)
    // the float is args[0] and S comes from self.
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
        // The + 1 skips the receiver: with R(S, float, int) the indexes 0 and 1 pick tuple
        // elements 1 and 2, so B... becomes float, int.
        CallRest<S, std::tuple_element_t<I + 1, Rest>...>(self, args, ret, outs, seq);
    }
    template <class S, class... B, std::size_t... I>
    static void CallRest(void* self, void* const* args, void* ret, void* const* outs,
                         std::index_sequence<I...>) {
        // self must already point at an S; nothing checks it here. Removing just the reference
        // keeps const, so a const receiver stays const.
        auto& target = *static_cast<std::remove_reference_t<S>*>(self);
        // The values are passed on by name and so as lvalues, which lets a T& parameter bind to
        // the local inside its holder.
        Run<B...>([&](auto&&... values) -> decltype(auto) { return F{}(target, values...); }, args, ret,
                  outs);
    }
    template <class... B, std::size_t... I>
    static void CallPlain(void*, void* const* args, void* ret, void* const* outs, std::index_sequence<I...>) {
        Run<B...>([&](auto&&... values) -> decltype(auto) { return F{}(values...); }, args, ret, outs);
    }

    // Holders in declaration order; in-parameters take args in order, outs take result slots in order.
    // Where each parameter reads from: its index among the in-parameters, or among the outs.
    template <class... B> struct Layout {
        // For the parameters (int, float&, InOut<int>) the inputs are numbered 0, unused, 1 and
        // the outputs unused, 0, 1. Unused entries stay 0 and are not looked up, because
        // RunIndexed tests the direction first. The extra element keeps the arrays from having
        // zero length when there are no parameters.
        static constexpr std::size_t count = sizeof...(B);
        static constexpr std::array<std::size_t, count + 1> Indexes(bool outs) {
            constexpr bool ins[] = {IsInParam<B>()..., false};
            constexpr bool isOut[] = {IsOutParam<B>()..., false};
            std::array<std::size_t, count + 1> index{};
            std::size_t next = 0;
            for (std::size_t i = 0; i < count; ++i)
                if (outs ? isOut[i] : ins[i]) index[i] = next++;
            return index;
        }
        static constexpr std::array<std::size_t, count + 1> in = Indexes(false);
        static constexpr std::array<std::size_t, count + 1> out = Indexes(true);
    };

    template <class... B, class G> static void Run(G&& g, void* const* args, void* ret, void* const* outs) {
        RunIndexed<B...>(std::forward<G>(g), args, ret, outs, std::index_sequence_for<B...>{});
    }
    template <class... B, class G, std::size_t... I>
    static void RunIndexed(G&& g, [[maybe_unused]] void* const* args, [[maybe_unused]] void* ret,
                           [[maybe_unused]] void* const* outs, std::index_sequence<I...>) {
        using Lay = Layout<B...>;
        // The holders stay alive until the end of the function, so references given to the
        // callable remain valid while the result and the outputs are stored.
        std::tuple<ParamHolder<B>...> holders{ParamHolder<B>(IsInParam<B>() ? args[Lay::in[I]] : nullptr)...};
        if constexpr (std::is_void_v<R>) {
            g(std::get<I>(holders).Get()...);
        } else {
            // The result is stored before the commits, because a returned reference may refer to a
            // holder's value, which Commit moves away. If the callable throws, neither ret nor
            // outs has been written.
            StoreResult<std::remove_cvref_t<R>>(ret, g(std::get<I>(holders).Get()...));
        }
        (std::get<I>(holders).Commit(IsOutParam<B>() ? outs[Lay::out[I]] : nullptr), ...);
    }
};

// Signature of a callable: member functions take their class as the first parameter.
template <class F> struct CallableSig : CallableSig<decltype(&F::operator())> {};
template <class R, class... A> struct CallableSig<R (*)(A...)> { using type = R(A...); };
// Since C++17 noexcept is part of a function's type, so such functions need a specialisation of
// their own, here and in MemberSig.
template <class R, class... A> struct CallableSig<R (*)(A...) noexcept> { using type = R(A...); };
// Matches the operator() of a lambda. It must be const and a single non-template function: a
// mutable or generic lambda does not fit.
template <class L, class R, class... A> struct CallableSig<R (L::*)(A...) const> { using type = R(A...); };
template <class L, class R, class... A> struct CallableSig<R (L::*)(A...) const noexcept> {
    using type = R(A...);
};

template <auto M> struct MemberSig;
// The class becomes an explicit first parameter, so void (C::*)(float) turns into void(C&, float);
// a const member function gives const C& instead. Invoker then binds that parameter to self.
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
// Static member functions and free functions have ordinary pointer types and keep their signature,
// with no receiver added.
template <class R, class... A, R (*M)(A...)> struct MemberSig<M> { using type = R(A...); };
template <class R, class... A, R (*M)(A...) noexcept> struct MemberSig<M> { using type = R(A...); };

// A function or member function pointer as a stateless callable.
template <auto M> struct Fn {
    // The function is part of the type, so Fn has no state and can be created on the spot as F{},
    // which Invoker and Numeric depend on. A lambda passed as F must likewise capture nothing.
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
// Drops the receiver, so the Param list describes the script's arguments alone and matches the
// numbering in Invoker::Layout.
template <class R, class S, class... A> struct ParamsOf<R(S, A...), true> {
    static std::vector<Param> Make() { return ParamList<A...>::Make(); }
    using Self = std::remove_cvref_t<S>;
};

// Plain numbers, booleans and enumerations by value (64-bit integers do not fit a double).
template <class A> constexpr bool IsNumericParam() {
    using U = std::remove_cvref_t<A>;
    // Outputs cannot use the numeric path, because it has no place to return them. A const
    // reference to a number is accepted. The 64-bit limit exists because a double counts exactly
    // only up to 2^53: 2^53 + 1 would come back as 2^53.
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        return false;
    else
        return (std::is_arithmetic_v<U> || std::is_enum_v<U>)&&!(std::is_integral_v<U> && sizeof(U) == 8);
}
template <class R> constexpr bool IsNumericResult() {
    // A void function qualifies too; Numeric::Call then returns 0 as a placeholder.
    if constexpr (std::is_void_v<R>)
        return true;
    else
        return !std::is_reference_v<R> && IsNumericParam<R>();
}

template <class U> U FromDouble(double d) {
    // An enumeration goes through its underlying type, and a bool is true for anything but 0.
    // Integers are cut towards zero, so 2.9 becomes 2; a value outside the target's range is
    // undefined behaviour and must be kept out by the caller.
    if constexpr (std::is_enum_v<U>)
        return static_cast<U>(static_cast<std::underlying_type_t<U>>(d));
    else if constexpr (std::is_same_v<U, bool>)
        return d != 0;
    else
        return static_cast<U>(d);
}
template <class U> double ToDouble(U v) {
    if constexpr (std::is_enum_v<U>)
        return static_cast<double>(static_cast<std::underlying_type_t<U>>(v));
    else
        return static_cast<double>(v);
}

// The fallback for signatures that fit neither form below; ok = false keeps MakeOverload from
// taking the address of a Call that does not exist.
template <class F, class Sig, bool HasSelf> struct Numeric { static constexpr bool ok = false; };
template <class F, class R, class... A> struct Numeric<F, R(A...), false> {
    // With no parameters the fold is true, so the result type alone decides. The parameter a must
    // point at one double per parameter, in order.
    static constexpr bool ok = IsNumericResult<R>() && (IsNumericParam<A>() && ...);
    static double Call(void*, const double* a) { return Run(a, std::index_sequence_for<A...>{}); }
    template <std::size_t... I> static double Run(const double* a, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            F{}(FromDouble<std::remove_cvref_t<A>>(a[I])...);
            return 0;
        } else {
            return ToDouble(F{}(FromDouble<std::remove_cvref_t<A>>(a[I])...));
        }
    }
};
template <class F, class R, class S, class... A> struct Numeric<F, R(S, A...), true> {
    // The receiver's type S is not tested, since it arrives through self and not as a double;
    // methods of classes with numeric parameters qualify as well.
    static constexpr bool ok = IsNumericResult<R>() && (IsNumericParam<A>() && ...);
    static double Call(void* self, const double* a) { return Run(self, a, std::index_sequence_for<A...>{}); }
    template <std::size_t... I> static double Run(void* self, const double* a, std::index_sequence<I...>) {
        auto& target = *static_cast<std::remove_reference_t<S>*>(self);
        if constexpr (std::is_void_v<R>) {
            F{}(target, FromDouble<std::remove_cvref_t<A>>(a[I])...);
            return 0;
        } else {
            return ToDouble(F{}(target, FromDouble<std::remove_cvref_t<A>>(a[I])...));
        }
    }
};

template <class Sig, bool HasSelf, class F = void> Overload MakeOverload(CallFn call) {
    Overload o;
    // F is optional: without it the overload has no numeric entry and is reached through call
    // alone. With it, the numeric entry is added beside call and does not replace it.
    if constexpr (!std::is_void_v<F>) {
        if constexpr (Numeric<F, Sig, HasSelf>::ok) o.numeric = &Numeric<F, Sig, HasSelf>::Call;
    }
    using R = typename Signature<Sig>::Result;
    o.result = TypeRefOf<std::remove_cvref_t<R>>();
    o.params = ParamsOf<Sig, HasSelf>::Make();
    // An InOut parameter raises both counts, so the two may add up to more than the number of
    // parameters. SmoothDamp has six parameters and gives inCount 6 and outCount 1.
    for (const Param& p : o.params) {
        if (p.in) ++o.inCount;
        if (p.out) ++o.outCount;
    }
    o.call = call;
    o.isStatic = !HasSelf;
    return o;
}

template <class U> const ListOps& ListOpsOf() {
    using E = typename ListElement<U>::type;
    // Built once per list type on first use and kept for the life of the program, so a TypeRef can
    // hold its address.
    static const ListOps ops = [] {
        ListOps l;
        l.element = TypeRefOf<E>();
        l.size = sizeof(U);
        l.align = alignof(U);
        // A std::array cannot change its length, so append, insert, erase and clear are left unset
        // for it; check fixed or the pointer before calling them.
        l.fixed = IsArray<U>::value;
        l.construct = [](void* list) { new (list) U(); };
        l.destroy = [](void* list) { static_cast<U*>(list)->~U(); };
        l.count = [](const void* list) { return static_cast<const U*>(list)->size(); };
        // Stores a copy of the element for a Value, so changing what comes out does not change the
        // list; set writes it back. Neither checks the index, which must be below count.
        l.get = [](const void* list, std::size_t i, void* slot) {
            StoreResult<E>(slot, (*static_cast<const U*>(list))[i]);
        };
        l.set = [](void* list, std::size_t i, void* arg) {
            (*static_cast<U*>(list))[i] = ArgReader<E>::Read(arg);
        };
        if constexpr (IsVector<U>::value) {
            // Growing may move the elements, so a pointer obtained from data before an append or
            // insert must not be used after it.
            l.append = [](void* list, void* arg) {
                static_cast<U*>(list)->push_back(ArgReader<E>::Read(arg));
            };
            l.insert = [](void* list, std::size_t i, void* arg) {
                // i may equal the size, which appends; anything larger is out of range and is not
                // checked.
                auto& v = *static_cast<U*>(list);
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), ArgReader<E>::Read(arg));
            };
            l.erase = [](void* list, std::size_t i) {
                auto& v = *static_cast<U*>(list);
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            };
            l.clear = [](void* list) { static_cast<U*>(list)->clear(); };
        }
        // Set for comparable element types only; for others the pointer keeps its default, so test
        // it before use. The search runs from the front and gives the first match: looking for 7
        // in 5, 7, 7 returns 1.
        if constexpr (std::equality_comparable<E>)
            l.indexOf = [](const void* list, void* arg) -> std::ptrdiff_t {
                const auto& v = *static_cast<const U*>(list);
                // Binding to a const reference avoids copying an element that lives in the
                // caller's slot and keeps a freshly converted one alive for the loop.
                const E& wanted = ArgReader<E>::Read(arg);
                for (std::size_t i = 0; i < v.size(); ++i)
                    if (v[i] == wanted) return static_cast<std::ptrdiff_t>(i);
                return -1;
            };
        // Constructs into raw memory at to, which must not already hold a list. The source is left
        // moved-from but still constructed, so it still needs destroy.
        l.move = [](void* to, void* from) { new (to) U(std::move(*static_cast<U*>(from))); };
        l.copy = [](void* to, const void* from) { new (to) U(*static_cast<const U*>(from)); };
        // std::vector<bool> packs its bits and has no data(), so bool lists get no direct access
        // to their memory.
        if constexpr (!std::is_same_v<E, bool>)
            l.data = [](void* list) -> void* { return static_cast<U*>(list)->data(); };
        return l;
    }();
    return ops;
}

template <class U> const MapOps& MapOpsOf() {
    using K = typename U::key_type;
    using V = typename U::mapped_type;
    static const MapOps ops = [] {
        MapOps m;
        m.key = TypeRefOf<K>();
        m.value = TypeRefOf<V>();
        m.size = sizeof(U);
        m.align = alignof(U);
        m.construct = [](void* map) { new (map) U(); };
        m.destroy = [](void* map) { static_cast<U*>(map)->~U(); };
        m.count = [](const void* map) { return static_cast<const U*>(map)->size(); };
        // Returns false without touching the slot when the key is missing, so the slot then holds
        // nothing to read or destroy.
        m.get = [](const void* map, void* key, void* slot) {
            const auto& in = *static_cast<const U*>(map);
            const auto it = in.find(ArgReader<K>::Read(key));
            if (it == in.end()) return false;
            StoreResult<V>(slot, it->second);
            return true;
        };
        // Inserts a missing key or overwrites an existing one. The use of [] requires the value
        // type to be default-constructible.
        m.set = [](void* map, void* key, void* value) {
            (*static_cast<U*>(map))[ArgReader<K>::Read(key)] = ArgReader<V>::Read(value);
        };
        m.remove = [](void* map, void* key) {
            return static_cast<U*>(map)->erase(ArgReader<K>::Read(key)) > 0;
        };
        m.clear = [](void* map) { static_cast<U*>(map)->clear(); };
        // Iterates without keeping an iterator: a null key asks for the first entry, and passing
        // back the last key gives the following one. With ordered keys 1, 3, 5, a call with 3
        // gives 5, even if 3 has since been erased. False means the end, and both slots are then
        // untouched.
        m.next = [](const void* map, void* key, void* keySlot, void* valueSlot) {
            const auto& in = *static_cast<const U*>(map);
            auto it = in.begin();
            if (key) {
                // Ordered maps step past the key even when it was removed meanwhile.
                if constexpr (requires { in.upper_bound(ArgReader<K>::Read(key)); }) {
                    it = in.upper_bound(ArgReader<K>::Read(key));
                } else {
                    // An unordered map has no place for a key it no longer holds, so erasing the
                    // current key ends the iteration here.
                    it = in.find(ArgReader<K>::Read(key));
                    if (it == in.end()) return false;
                    ++it;
                }
            }
            if (it == in.end()) return false;
            StoreResult<K>(keySlot, it->first);
            StoreResult<V>(valueSlot, it->second);
            return true;
        };
        m.move = [](void* to, void* from) { new (to) U(std::move(*static_cast<U*>(from))); };
        m.copy = [](void* to, const void* from) { new (to) U(*static_cast<const U*>(from)); };
        return m;
    }();
    return ops;
}

// One host value laid out as an argument for a script (the reverse of ArgReader).
// The storage an argument of kind K needs when the host hands it to a script.
template <Kind K> struct ArgStorage {
    using type = void*; // values, objects, lists: a pointer to the host's own
};
template <> struct ArgStorage<Kind::Bool> { using type = bool; };
// Integer kinds other than UInt64 travel as std::int64_t, the type that ArgReader and TakeResult
// read back.
template <> struct ArgStorage<Kind::Int> { using type = std::int64_t; };
template <> struct ArgStorage<Kind::UInt> { using type = std::int64_t; };
template <> struct ArgStorage<Kind::Int64> { using type = std::int64_t; };
template <> struct ArgStorage<Kind::Enum> { using type = std::int64_t; };
template <> struct ArgStorage<Kind::UInt64> { using type = std::uint64_t; };
template <> struct ArgStorage<Kind::Float> { using type = double; };
template <> struct ArgStorage<Kind::Double> { using type = double; };
// A view into the host's string, not a copy, so the string must stay unchanged while the script
// call runs.
template <> struct ArgStorage<Kind::String> { using type = std::string_view; };
template <> struct ArgStorage<Kind::Bytes> { using type = std::string_view; };
// Holds a share of the record, which keeps it alive for as long as the writer exists.
template <> struct ArgStorage<Kind::Record> { using type = std::shared_ptr<void>; };
template <> struct ArgStorage<Kind::Function> { using type = std::shared_ptr<ScriptFunction>; };
template <> struct ArgStorage<Kind::Table> { using type = std::shared_ptr<ScriptTable>; };

// One host value laid out as an argument for a script (the reverse of ArgReader); holds only what its
// kind needs, so numbers cost nothing to lay out.
template <class A> struct ArgWriter {
    using U = std::remove_cvref_t<A>;
    static constexpr Kind kind = KindOf<U>();
    using Storage =
        std::conditional_t<IsOwnedList<U>::value, OwnedListArg, typename ArgStorage<kind>::type>;
    // Tells Arg whether store already is the argument or whether its address must be passed.
    static constexpr bool byPointer = std::is_same_v<Storage, void*>;

    // May keep a pointer or view into value, so value must outlive the writer. Arg can also point
    // into the writer itself, which must then stay where it is until the call ends.
    explicit ArgWriter(const U& value) : store(Make(value)) {}
    void* Arg() {
        if constexpr (byPointer)
            return store;
        else
            return &store;
    }
    static Storage Make(const U& value) {
        // The conversion to Object* comes before the pointer turns into void*, because ArgReader
        // casts back from Object*. With several base classes the two addresses can differ, and
        // skipping this step would misread the object.
        if constexpr (kind == Kind::Object) {
            if constexpr (IsRef<U>::value)
                return static_cast<Engine::Object*>(value.get());
            else if constexpr (std::is_pointer_v<U>)
                return static_cast<Engine::Object*>(const_cast<ClassOfT<U>*>(value));
            else
                return static_cast<Engine::Object*>(const_cast<U*>(&value));
        } else if constexpr (IsOwnedList<U>::value) {
            return OwnedListArg{value.list, const_cast<Engine::Object*>(value.owner)};
        } else if constexpr (kind == Kind::Record) {
            return std::const_pointer_cast<ClassOfT<U>>(value);
        } else if constexpr (kind == Kind::Function) {
            // Yields the handle of a function that came from a script; one made by the host has
            // none and reaches the script as null.
            return ScriptOf(value);
        } else if constexpr (kind == Kind::Table) {
            return value;
        } else if constexpr (IsOptionalString<U>) {
            // An absent string becomes a view with a null pointer. A present but empty one keeps
            // the non-null pointer of its std::string, so the two stay distinct.
            return value ? std::string_view(*value) : std::string_view();
        } else if constexpr (kind == Kind::Bytes) {
            return std::string_view(reinterpret_cast<const char*>(value.data()), value.size());
        } else if constexpr (byPointer) {
            // Passes the host's own storage with const removed. What tells the script side not to
            // write is the readOnly flag that ParamRefOf sets for const references.
            return const_cast<U*>(&value);
        } else {
            return static_cast<Storage>(value);
        }
    }
    Storage store;
};

// A script's result slot read back as host type R; releases the slot.
template <class R> R TakeResult(void* slot) {
    using U = std::remove_cvref_t<R>;
    // Slots of class type are moved out and then destroyed here, so the slot must hold a
    // constructed value and may be taken only once.
    constexpr Kind kind = KindOf<U>();
    if constexpr (kind == Kind::Bool)
        return *static_cast<bool*>(slot);
    else if constexpr (kind == Kind::UInt64)
        return static_cast<U>(*static_cast<std::uint64_t*>(slot));
    else if constexpr (IsInteger(kind))
        return static_cast<U>(*static_cast<std::int64_t*>(slot));
    else if constexpr (IsFloating(kind))
        return static_cast<U>(*static_cast<double*>(slot));
    else if constexpr (IsOptionalString<U>) {
        auto* s = static_cast<std::optional<std::string>*>(slot);
        U out(std::move(*s));
        s->~optional();
        return out;
    } else if constexpr (kind == Kind::String || kind == Kind::Bytes) {
        // Bytes arrive as a std::string as well, and both result types can be built from a range
        // of characters, so one branch serves the two.
        auto* s = static_cast<std::string*>(slot);
        U out(s->begin(), s->end());
        s->~basic_string();
        return out;
    } else if constexpr (kind == Kind::Object) {
        // Nothing is released, as the slot does not own the object. The downcast is unchecked, so
        // whoever filled the slot must have verified the class; null stays null.
        auto* object = static_cast<ClassOfT<U>*>(*static_cast<Engine::Object**>(slot));
        if constexpr (IsRef<U>::value || std::is_pointer_v<U>)
            return U(object);
        else
            static_assert(IsRef<U>::value || std::is_pointer_v<U>, "scripts return objects as pointers");
    } else if constexpr (kind == Kind::Record) {
        auto* s = static_cast<std::shared_ptr<void>*>(slot);
        U out = std::static_pointer_cast<ClassOfT<U>>(std::move(*s));
        s->~shared_ptr();
        return out;
    } else if constexpr (kind == Kind::Table) {
        auto* s = static_cast<std::shared_ptr<ScriptTable>*>(slot);
        U out(std::move(*s));
        s->~shared_ptr();
        return out;
    } else {
        // Stops the build for results that cannot be taken from a slot, such as a std::function or
        // a span returned by a script.
        static_assert(kind == Kind::Value || kind == Kind::List || kind == Kind::Map || kind == Kind::Any,
                      "no script result of this kind");
        auto* v = static_cast<U*>(slot);
        U out(std::move(*v));
        v->~U();
        return out;
    }
}

template <class Sig> struct ScriptCall;
template <class R, class... A> struct ScriptCall<R(A...)> {
    std::shared_ptr<ScriptFunction> handle;
    R operator()(A... a) const {
        const FunctionSig& sig = FunctionSigOf<std::function<R(A...)>>();
        // The writers may point into the parameters a..., which live until this call returns. Arg
        // is asked for in Run, once the writers sit in their final place in the tuple; taking the
        // addresses earlier could leave them pointing at temporaries.
        std::tuple<ArgWriter<A>...> writers{ArgWriter<A>(a)...};
        return Run(sig, writers, std::index_sequence_for<A...>{});
    }
    template <class W, std::size_t... I>
    R Run(const FunctionSig& sig, W& writers, std::index_sequence<I...>) const {
        // The trailing null keeps the array from having zero length when the function takes no
        // arguments.
        void* args[sizeof...(A) + 1] = {std::get<I>(writers).Arg()..., nullptr};
        if constexpr (std::is_void_v<R>) {
            handle->Invoke(sig, args, nullptr);
        } else {
            // The slot holds at least a std::string even when R is smaller, because byte results
            // are stored as a std::string whatever the size of the vector they end up in.
            alignas(std::max_align_t) unsigned char
                slot[sizeof(std::conditional_t<(sizeof(std::remove_cvref_t<R>) > sizeof(std::string)),
                                               std::remove_cvref_t<R>, std::string>)];
            handle->Invoke(sig, args, slot);
            return TakeResult<R>(slot);
        }
    }
};

template <class R, class... A> struct FunctionParts<std::function<R(A...)>> {
    static std::function<R(A...)> Make(std::shared_ptr<ScriptFunction> handle) {
        return ScriptCall<R(A...)>{std::move(handle)};
    }
    static std::shared_ptr<ScriptFunction> Script(const std::function<R(A...)>& f) {
        // Succeeds just for functions built by Make, so a script function that passes through the
        // host returns as the same handle, not wrapped a second time.
        if (const auto* call = f.template target<ScriptCall<R(A...)>>()) return call->handle;
        return nullptr;
    }
    static const FunctionSig& Sig() {
        // Parameters use ParamRefOf, so a list taken by const reference is marked read-only for
        // the script. Being static, the signature is built once and its address stays valid.
        static const FunctionSig sig{TypeRefOf<std::remove_cvref_t<R>>(), {ParamRefOf<A>()...}};
        return sig;
    }
};

template <class U> U MakeFunction(std::shared_ptr<ScriptFunction> handle) {
    // A null handle becomes an empty std::function, which the host can test before calling;
    // wrapping it would defer the failure to the call.
    if (!handle) return U();
    return FunctionParts<U>::Make(std::move(handle));
}
template <class U> std::shared_ptr<ScriptFunction> ScriptOf(const U& function) {
    return FunctionParts<U>::Script(function);
}
template <class U> const FunctionSig& FunctionSigOf() {
    return FunctionParts<U>::Sig();
}

} // namespace detail
} // namespace Engine::Reflect
