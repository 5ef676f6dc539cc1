/*
 * Turns a C++ type into entries in its TypeInfo, so that code holding only void pointers can
 * create, read, write and call it. The Declaration constructor runs first and fills in the
 * category, casts and lifetime functions that T supports; later builder calls append methods,
 * properties and operators or replace those defaults. Changes go straight into the TypeInfo
 * returned by TypeOf, so a chain needs no closing call. Members are stored as plain function
 * pointers that rebuild the stateless callable from its type, which is why lambdas with captures
 * do not fit. Order matters where a call refers to the property added last, as Authored does.
 */
#pragma once

// Declaring a type: one builder chain in the type's own .cpp, run at start-up by ENGINE_DECLARE.
//
//   ENGINE_DECLARE(Vector3) {
//       Reflect::Value<Vector3>("Engine.Vector3")
//           .Constructor<>()
//           .Constructor<float, float, float>()
//           .Field<&Vector3::x>("x")
//           .Property<&Vector3::magnitude>("magnitude")
//           .Method<&Vector3::Normalize>("Normalize")
//           .Static("Dot", [](const Vector3& a, const Vector3& b) { return Vector3::Dot(a, b); })
//           .Operator(Reflect::Operator::Add, [](const Vector3& a, const Vector3& b) { return a + b; });
//   }
//
// Member pointers go in as template arguments and lambdas (stateless) as arguments, so each call is one
// direct, inlined function with no stored state. See docs/engine-reflection.md.

#include "engine/reflect/Traits.h"
#include "engine/reflect/TypeInfo.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Engine::Reflect {

namespace detail {
// Called before the Declaration constructor fills in anything else, so the settings that follow
// are laid on top of what this does.
void Begin(TypeInfo& type, std::string_view fullName, Category category);
// The caller appends one overload to the returned entry. Entries are held by unique_ptr, so the
// reference stays valid when the list grows.
MethodInfo& MethodSlot(std::vector<std::unique_ptr<MethodInfo>>& list, std::string_view name);
// The new property must end up last in the list: Authored and the two-lambda StaticProperty find
// it again with back().
PropertyInfo& AddProperty(std::vector<std::unique_ptr<PropertyInfo>>& list, const TypeInfo& owner,
                          std::string_view name);
void AddEnumValue(TypeInfo& type, std::string_view name, std::int64_t value);

// A list or map reached in place: `Get` is a callable returning a reference to it (from `self` or static).
template <class R, class Get> void SetListRef(PropertyInfo& p) {
    using V = std::remove_cvref_t<R>;
    // A getter that returns by value is skipped, because the address taken below would be that of
    // a temporary. Such a list or map is reached through get alone.
    if constexpr ((KindOf<V>() == Kind::List || KindOf<V>() == Kind::Map) && std::is_lvalue_reference_v<R>) {
        // The const is cast away only to fit the void pointer; refReadOnly carries it instead, so
        // whoever uses ref must check that flag before writing.
        p.ref = [](void* self) -> void* { return const_cast<V*>(&Get{}(self)); };
        p.refReadOnly = std::is_const_v<std::remove_reference_t<R>>;
    }
}

// These functions work in storage the caller provides, which must have at least this size and
// alignment. They allocate and free nothing, unlike create, clone and destroy, which use the heap.
template <class T> void FillLifetime(TypeInfo& t) {
    t.size = sizeof(T);
    t.align = alignof(T);
    // Marks types whose bytes can be copied and dropped without running copy or destruct.
    t.trivial = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    // A type without a default constructor gets no construct function, and one without a copy
    // constructor gets no copy, so callers have to test these pointers.
    if constexpr (std::is_default_constructible_v<T>) t.construct = [](void* at) { new (at) T(); };
    if constexpr (std::is_copy_constructible_v<T>)
        t.copy = [](void* at, const void* from) { new (at) T(*static_cast<const T*>(from)); };
    // Ends the object's life but leaves its memory to the caller; pairing it with destroy would
    // end the object twice.
    t.destruct = [](void* self) { static_cast<T*>(self)->~T(); };
}
} // namespace detail

// A thin handle whose only state is a reference to the TypeInfo. Copies of it, and a second
// Declaration for the same T, write to the same TypeInfo.
template <class T> class Declaration {
public:
    // `fullName` is the namespace and script name, dot-separated: "Engine.Transform", "Game.Net.NetManager".
    Declaration(std::string_view fullName, Category category) : _t(TypeOf<T>()) {
        detail::Begin(_t, fullName, category);
        // Enums fail the is_class tests here and below, so they get no size, create, clone or
        // destroy from this constructor.
        if constexpr (std::is_class_v<T>) {
            _t.size = sizeof(T);
            _t.align = alignof(T);
        }
        // static_cast moves the pointer when Object is not at the start of T, so these casts
        // cannot be replaced by reusing the address. fromObject does not check the type; call
        // isInstance first, which is false for null as well as for other types.
        if constexpr (detail::IsObjectClass<T>) {
            _t.fromObject = [](Engine::Object* o) -> void* { return static_cast<T*>(o); };
            _t.toObject = [](void* self) -> Engine::Object* { return static_cast<T*>(self); };
            _t.isInstance = [](const Engine::Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        }
        // An abstract class cannot be created with new, so it gets neither function. Otherwise
        // create ignores its context and clone makes a separate heap copy, each handing the caller
        // an object to release.
        if constexpr (std::is_class_v<T> && !std::is_abstract_v<T>) {
            if constexpr (std::is_default_constructible_v<T>)
                _t.create = [](void*) -> void* { return new T(); };
            if constexpr (std::is_copy_constructible_v<T>)
                _t.clone = [](const void* from) -> void* { return new T(*static_cast<const T*>(from)); };
        }
        // Matches the plain new in create and clone. A class whose destructor is not accessible
        // gets no destroy.
        if constexpr (std::is_class_v<T> && std::is_destructible_v<T>)
            _t.destroy = [](void* self) { delete static_cast<T*>(self); };
        // Values also need in-place functions, since they can live in a caller's buffer; other
        // categories do not get them.
        if (category == Category::Value) {
            if constexpr (std::is_class_v<T> && std::is_destructible_v<T>) detail::FillLifetime<T>(_t);
        }
    }

    TypeInfo& type() { return _t; }

    template <class B> Declaration& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        _t.base = &TypeOf<B>();
        // The step through T* lets the compiler adjust the address. If T derives from A and then
        // B, with B at offset 16, the result is self + 16; passing self on unchanged would point
        // at A.
        _t.upcast = [](void* self) -> void* { return static_cast<B*>(static_cast<T*>(self)); };
        return *this;
    }

    // What makes a new instance on the heap; `context` comes from the caller (for components, their game
    // object). Replaces the default `new T()`.
    Declaration& Factory(void* (*create)(void* context)) {
        // Only create changes; a clone set by the constructor stays. The function must return a T*
        // as its void pointer, because destroy casts it straight back to T.
        _t.create = create;
        return *this;
    }
    // An interface that script tables may implement: `Adapter` derives from T and is built from the table.
    template <class Adapter> Declaration& ScriptAdapter() {
        static_assert(std::is_base_of_v<T, Adapter>);
        // The adapter is converted to shared_ptr<T> before it becomes shared_ptr<void>, so the
        // stored address is that of the T part, which readers cast back to. The control block
        // still destroys the whole Adapter.
        _t.adaptTable = [](std::shared_ptr<ScriptTable> table) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(std::make_shared<Adapter>(std::move(table)));
        };
        // dynamic_cast needs a polymorphic source, hence the condition. It crosses from T to
        // ScriptBacked inside the same object, so an implementation written in C++ gives null and
        // a table-backed one gives its table.
        if constexpr (std::is_polymorphic_v<T>)
            _t.tableOf = [](const void* self) -> const ScriptTable* {
                const auto* backed = dynamic_cast<const ScriptBacked*>(static_cast<const T*>(self));
                return backed ? &backed->table() : nullptr;
            };
        return *this;
    }
    // Removes the defaults set by the constructor but leaves destroy in place. A Factory call
    // after this one makes the type creatable again.
    Declaration& NoFactory() {
        _t.create = nullptr;
        _t.clone = nullptr;
        return *this;
    }

    // ---- constructors (scripts: Type(args) and Type.New(args)) ----
    // Values are built in place, records with std::make_shared; engine objects need the lambda form.
    template <class... A> Declaration& Constructor() {
        static_assert(!detail::IsObjectClass<T>, "engine objects are made by a factory lambda");
        // The category is known only at run time, so both branches are compiled and T must suit
        // both. The branch decides whether the result is a shared_ptr<T> or a T.
        if (_t.category == Category::Record)
            return AddConstructor([](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
        return AddConstructor([](A... a) { return T(std::forward<A>(a)...); });
    }
    template <class F> Declaration& Constructor(F f) { return AddConstructor(f); }

    // ---- instance members ----
    template <auto M>
    Declaration& Method(std::string_view name, std::initializer_list<const char*> params = {}) {
        using Sig = typename detail::MemberSig<M>::type;
        constexpr bool member = std::is_member_function_pointer_v<decltype(M)>;
        static_assert(member, "use Static for free and static functions");
        return AddOverload<Sig, true, detail::Fn<M>>(
            detail::MethodSlot(_t.methods, name), &detail::Invoker<detail::Fn<M>, Sig, true>::Call, params);
    }
    // A lambda whose first parameter is the object (T& or const T&).
    template <class F>
    Declaration& Method(std::string_view name, F, std::initializer_list<const char*> params = {}) {
        using Sig = typename detail::CallableSig<F>::type;
        // The object arrives as an untyped pointer, so a lambda written for a base class or
        // another type is rejected at compile time.
        static_assert(std::is_same_v<typename detail::ParamsOf<Sig, true>::Self, T>,
                      "an instance method lambda takes the declared type first");
        return AddOverload<Sig, true, F>(detail::MethodSlot(_t.methods, name),
                                         &detail::Invoker<F, Sig, true>::Call, params);
    }

    // A property read through a const getter and, when given, written through a setter.
    template <auto Get, auto Set = nullptr> Declaration& Property(std::string_view name) {
        using G = typename detail::MemberSig<Get>::type;
        using R = std::remove_cvref_t<typename detail::Signature<G>::Result>;
        PropertyInfo& p = detail::AddProperty(_t.properties, _t, name);
        p.type = detail::TypeRefOf<R>();
        p.get = [](void* self, void* ret) { detail::StoreResult<R>(ret, (static_cast<T*>(self)->*Get)()); };
        struct InPlace {
            // decltype(auto) keeps a reference returned by the getter; plain auto would copy the
            // list, and SetListRef would have no lasting object to point at.
            decltype(auto) operator()(void* self) const { return (static_cast<T*>(self)->*Get)(); }
        };
        detail::SetListRef<typename detail::Signature<G>::Result, InPlace>(p);
        // With Set left at nullptr its type is nullptr_t, so no setter is stored and readOnly is
        // not cleared.
        if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) {
            using S = typename detail::MemberSig<Set>::type;
            p.set = &SetterThunk<detail::Fn<Set>, S>;
            p.readOnly = false;
        }
        return *this;
    }
    // The same with lambdas: get(const T&) -> V and set(T&, V).
    template <class G> Declaration& Property(std::string_view name, G) {
        return LambdaProperty<G, void>(name);
    }
    template <class G, class S> Declaration& Property(std::string_view name, G, S) {
        return LambdaProperty<G, S>(name);
    }

    // A public data member; read-only when const.
    template <auto M> Declaration& Field(std::string_view name) {
        using V = std::remove_cvref_t<decltype(std::declval<T&>().*M)>;
        PropertyInfo& p = detail::AddProperty(_t.properties, _t, name);
        p.type = detail::TypeRefOf<V>();
        p.get = [](void* self, void* ret) { detail::StoreResult<V>(ret, static_cast<T*>(self)->*M); };
        struct InPlace {
            auto& operator()(void* self) const { return static_cast<T*>(self)->*M; }
        };
        // A member of an lvalue is an lvalue, so a list or map field can be edited in place; a
        // const one is marked read-only through refReadOnly.
        detail::SetListRef<decltype(std::declval<T&>().*M), InPlace>(p);
        if constexpr (!std::is_const_v<std::remove_reference_t<decltype(std::declval<T&>().*M)>>) {
            p.set = [](void* self, void* arg) {
                static_cast<T*>(self)->*M = detail::ArgReader<V>::Read(arg);
            };
            p.readOnly = false;
        }
        // The offset is measured on a real object, since offsetof cannot take a member pointer. In
        // a struct of floats x, y, z, y gives 4 and z gives 8. Other categories and types that
        // fail these tests keep the default offset and have to go through get and set.
        if constexpr (std::is_default_constructible_v<T> && std::is_standard_layout_v<T>) {
            if (_t.category == Category::Value) {
                const T probe{};
                p.fieldOffset =
                    reinterpret_cast<const char*>(&(probe.*M)) - reinterpret_cast<const char*>(&probe);
            }
        }
        return *this;
    }

    // The last property is read from prefabs and scenes.
    Declaration& Authored() {
        // Looks at instance properties only, so call it directly after the one it marks. When
        // thrown from ENGINE_DECLARE the exception leaves a static initialiser, which ends the
        // program at start-up.
        if (_t.properties.empty()) throw std::logic_error(_t.fullName + ": Authored() without a property");
        _t.properties.back()->authored = true;
        return *this;
    }

    // ---- static members ----
    template <auto M>
    Declaration& Static(std::string_view name, std::initializer_list<const char*> params = {}) {
        using Sig = typename detail::MemberSig<M>::type;
        return AddOverload<Sig, false, detail::Fn<M>>(detail::MethodSlot(_t.staticMethods, name),
                                                      &detail::Invoker<detail::Fn<M>, Sig, false>::Call,
                                                      params);
    }
    template <class F>
    Declaration& Static(std::string_view name, F, std::initializer_list<const char*> params = {}) {
        using Sig = typename detail::CallableSig<F>::type;
        return AddOverload<Sig, false, F>(detail::MethodSlot(_t.staticMethods, name),
                                          &detail::Invoker<F, Sig, false>::Call, params);
    }
    // A static variable (pointer to it); read-only when const.
    template <auto P> Declaration& StaticField(std::string_view name) {
        using V = std::remove_cvref_t<decltype(*P)>;
        PropertyInfo& p = detail::AddProperty(_t.staticProperties, _t, name);
        p.isStatic = true;
        p.type = detail::TypeRefOf<V>();
        // P is a template argument, so the variable is read afresh on each call and self is
        // ignored.
        p.get = [](void*, void* ret) { detail::StoreResult<V>(ret, *P); };
        struct InPlace {
            auto& operator()(void*) const { return *P; }
        };
        detail::SetListRef<decltype(*P), InPlace>(p);
        if constexpr (!std::is_const_v<std::remove_reference_t<decltype(*P)>>) {
            p.set = [](void*, void* arg) { *P = detail::ArgReader<V>::Read(arg); };
            p.readOnly = false;
        }
        return *this;
    }
    // A static property through functions: get() -> V and set(V).
    template <auto Get, auto Set = nullptr> Declaration& StaticProperty(std::string_view name) {
        using G = typename detail::MemberSig<Get>::type;
        using V = std::remove_cvref_t<typename detail::Signature<G>::Result>;
        PropertyInfo& p = detail::AddProperty(_t.staticProperties, _t, name);
        p.isStatic = true;
        p.type = detail::TypeRefOf<V>();
        p.get = [](void*, void* ret) { detail::StoreResult<V>(ret, Get()); };
        struct InPlace {
            decltype(auto) operator()(void*) const { return Get(); }
        };
        detail::SetListRef<typename detail::Signature<G>::Result, InPlace>(p);
        if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) {
            using S = typename detail::MemberSig<Set>::type;
            p.set = [](void*, void* arg) {
                // The address of arg serves as an argument array of length one.
                detail::Invoker<detail::Fn<Set>, S, false>::Call(nullptr, &arg, nullptr, nullptr);
            };
            p.readOnly = false;
        }
        return *this;
    }
    template <class G> Declaration& StaticProperty(std::string_view name, G) {
        using V =
            std::remove_cvref_t<typename detail::Signature<typename detail::CallableSig<G>::type>::Result>;
        PropertyInfo& p = detail::AddProperty(_t.staticProperties, _t, name);
        p.isStatic = true;
        p.type = detail::TypeRefOf<V>();
        // G is rebuilt from its type, so the lambda passed in is never stored. This form sets no
        // ref: a list is read through get even if the lambda returns a reference.
        p.get = [](void*, void* ret) { detail::StoreResult<V>(ret, G{}()); };
        return *this;
    }
    template <class G, class S> Declaration& StaticProperty(std::string_view name, G g, S) {
        StaticProperty(name, g);
        using SS = typename detail::CallableSig<S>::type;
        // The getter overload has just appended the property, so back() is that one.
        PropertyInfo& p = *_t.staticProperties.back();
        p.set = [](void*, void* arg) {
            detail::Invoker<S, SS, false>::Call(nullptr, &arg, nullptr, nullptr);
        };
        p.readOnly = false;
        return *this;
    }

    // ---- operators (scripts: a + b, a == b, ...); static functions of the operands ----
    template <class F> Declaration& Operator(Reflect::Operator op, F) {
        using Sig = typename detail::CallableSig<F>::type;
        // Operands are ordinary arguments without a self, so the declared type may stand on either
        // side, as in k * a. Further calls for the same operator add overloads to its entry.
        return AddOverload<Sig, false, F>(_t.operators[static_cast<int>(op)],
                                          &detail::Invoker<F, Sig, false>::Call, {});
    }

    // Field-by-field arithmetic through T's own operators: a + b, a - b, a * k, k * a, a / k, -a.
    Declaration& Componentwise() {
        // Use this only when T's operators treat the fields independently. T must provide a + b, a
        // - b, a * k and a / k with a float k, or the call does not compile.
        _t.componentwise = true;
        Operator(Reflect::Operator::Add, [](const T& a, const T& b) -> T { return a + b; });
        Operator(Reflect::Operator::Sub, [](const T& a, const T& b) -> T { return a - b; });
        Operator(Reflect::Operator::Mul, [](const T& a, float k) -> T { return a * k; });
        // Computed as a * k, so T needs no operator with the float on the left.
        Operator(Reflect::Operator::Mul, [](float k, const T& a) -> T { return a * k; });
        Operator(Reflect::Operator::Div, [](const T& a, float k) -> T { return a / k; });
        // Negation is registered only if T supports it; the rest of the set is required.
        if constexpr (requires(const T& a) { -a; })
            Operator(Reflect::Operator::Unm, [](const T& a) -> T { return -a; });
        return *this;
    }

    // ---- enumerations ----
    Declaration& Value(std::string_view name, T value) {
        // Checked only where Value is called, as members of a class template are compiled on use;
        // declarations of classes are unaffected.
        static_assert(std::is_enum_v<T>);
        detail::AddEnumValue(_t, name, static_cast<std::int64_t>(value));
        return *this;
    }

private:
    // Adapts a one-argument setter to the invoker, which takes an array of argument pointers: &arg
    // is that array, with one element.
    template <class F, class Sig> static void SetterThunk(void* self, void* arg) {
        detail::Invoker<F, Sig, true>::Call(self, &arg, nullptr, nullptr);
    }

    template <class G, class S> Declaration& LambdaProperty(std::string_view name) {
        using GS = typename detail::CallableSig<G>::type;
        using V = std::remove_cvref_t<typename detail::Signature<GS>::Result>;
        static_assert(std::is_same_v<typename detail::ParamsOf<GS, true>::Self, T>,
                      "a property getter takes the declared type");
        PropertyInfo& p = detail::AddProperty(_t.properties, _t, name);
        p.type = detail::TypeRefOf<V>();
        p.get = [](void* self, void* ret) { detail::StoreResult<V>(ret, G{}(*static_cast<T*>(self))); };
        struct InPlace {
            decltype(auto) operator()(void* self) const { return G{}(*static_cast<T*>(self)); }
        };
        // A lambda without an explicit return type returns by value and gets no in-place access;
        // it has to be written with a reference result, such as -> const V&, for that.
        detail::SetListRef<typename detail::Signature<GS>::Result, InPlace>(p);
        if constexpr (!std::is_void_v<S>) {
            using SS = typename detail::CallableSig<S>::type;
            p.set = &SetterThunk<S, SS>;
            p.readOnly = false;
        }
        return *this;
    }

    template <class F> Declaration& AddConstructor(F) {
        using Sig = typename detail::CallableSig<F>::type;
        // There is no self because the object does not exist yet; it comes back as the function's
        // result.
        return AddOverload<Sig, false, F>(_t.constructors, &detail::Invoker<F, Sig, false>::Call, {});
    }

    template <class Sig, bool HasSelf, class F = void>
    Declaration& AddOverload(MethodInfo& method, CallFn call, std::initializer_list<const char*> params) {
        Overload o = detail::MakeOverload<Sig, HasSelf, F>(call);
        o.owner = &_t;
        // Give the names in parameter order; an empty list leaves the overload without names.
        for (const char* p : params)
            o.paramNames.emplace_back(p);
        method.overloads.push_back(std::move(o));
        return *this;
    }

    TypeInfo& _t;
};

// The four kinds of declaration.
template <class T> Declaration<T> Value(std::string_view fullName) {
    // This category brings the in-place lifetime functions and the field offsets.
    return Declaration<T>(fullName, Category::Value);
}
// Constructors given as argument types return a shared_ptr<T> for this category.
template <class T> Declaration<T> Record(std::string_view fullName) {
    return Declaration<T>(fullName, Category::Record);
}
template <class T> Declaration<T> Static(std::string_view fullName) {
    return Declaration<T>(fullName, Category::Static);
}
template <class T> Declaration<T> Enum(std::string_view fullName) {
    return Declaration<T>(fullName, Category::Enum);
}
// Engine objects (scene objects, components, assets).
template <class T> Declaration<T> Class(std::string_view fullName) {
    // Rejects types outside the engine object hierarchy, for which the constructor would set no
    // object casts.
    static_assert(detail::IsObjectClass<T>);
    return Declaration<T>(fullName, Category::Object);
}

} // namespace Engine::Reflect

// Runs the declaration body once at start-up. Every library is linked whole (cmake/TankTargets.cmake),
// so a declaration is never dropped because nothing else in its file is referenced.
#define ENGINE_DECLARE(id)                                                                                   \
    static void EngineDeclare_##id();                                                                        \
    [[maybe_unused]] static const bool engineDeclared_##id = (EngineDeclare_##id(), true);                   \
    static void EngineDeclare_##id()
