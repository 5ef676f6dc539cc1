// The maths types live below the reflection, so they are declared here.
#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

// The strings are the names registered with the reflection and the template arguments are the C++
// members behind them. Renaming a member in Vector2 breaks the build here, while a mistyped string
// still compiles and simply registers another name.
ENGINE_DECLARE(Vector2) {
    using V = Vector2;
    // Normalize and Scale are cast to their exact in-place signatures, non-const members returning
    // void, so the binding stays on those overloads even when the class has others of the same
    // name. Equality is wrapped in a lambda because an operator expression such as a == b has no
    // single member pointer to name. The lambda captures nothing, so it can be created again from
    // its type alone.
    R::Value<V>("Engine.Vector2")
        .Constructor<>()
        .Constructor<float, float>()
        .Field<&V::x>("x")
        .Field<&V::y>("y")
        .Property<&V::magnitude>("magnitude")
        .Property<&V::sqrMagnitude>("sqrMagnitude")
        .Property<&V::normalized>("normalized")
        .Method<static_cast<void (V::*)()>(&V::Normalize)>("Normalize")
        .Method<static_cast<void (V::*)(const V&)>(&V::Scale)>("Scale")
        .Method<&V::Set>("Set", {"newX", "newY"})
        .Method<&V::ToString>("ToString")
        .StaticField<&V::zero>("zero")
        .StaticField<&V::one>("one")
        .StaticField<&V::up>("up")
        .StaticField<&V::down>("down")
        .StaticField<&V::left>("left")
        .StaticField<&V::right>("right")
        .Static<&V::Dot>("Dot", {"lhs", "rhs"})
        .Static<&V::Distance>("Distance", {"a", "b"})
        .Static<&V::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&V::LerpUnclamped>("LerpUnclamped", {"a", "b", "t"})
        .Static<&V::MoveTowards>("MoveTowards", {"current", "target", "maxDistanceDelta"})
        .Static<&V::Angle>("Angle", {"from", "to"})
        .Static<&V::SignedAngle>("SignedAngle", {"from", "to"})
        .Static<&V::Perpendicular>("Perpendicular")
        .Static<&V::Min>("Min")
        .Static<&V::Max>("Max")
        .Static<&V::ClampMagnitude>("ClampMagnitude", {"vector", "maxLength"})
        .Componentwise()
        .Operator(R::Operator::Eq, [](const V& a, const V& b) { return a == b; });
}

// The instance and static forms of Normalize and Scale share one script name. The instance form
// changes its own vector and returns nothing, while the static form takes its input as an argument
// and returns a new vector.
ENGINE_DECLARE(Vector3) {
    using V = Vector3;
    // Each static_cast selects one overload, since &V::Normalize and &V::Scale are ambiguous
    // without a target type. Static Scale takes two vectors and member Scale one, because its left
    // operand is the vector itself. The constructors differ in argument count: two floats and
    // three floats are separate entries, and either call runs the matching C++ constructor.
    R::Value<V>("Engine.Vector3")
        .Constructor<>()
        .Constructor<float, float>()
        .Constructor<float, float, float>()
        .Field<&V::x>("x")
        .Field<&V::y>("y")
        .Field<&V::z>("z")
        .Property<&V::magnitude>("magnitude")
        .Property<&V::sqrMagnitude>("sqrMagnitude")
        .Property<&V::normalized>("normalized")
        .Method<static_cast<void (V::*)()>(&V::Normalize)>("Normalize")
        .Method<static_cast<void (V::*)(const V&)>(&V::Scale)>("Scale")
        .Method<&V::Set>("Set", {"newX", "newY", "newZ"})
        .Method<&V::ToString>("ToString")
        .StaticField<&V::zero>("zero")
        .StaticField<&V::one>("one")
        .StaticField<&V::up>("up")
        .StaticField<&V::down>("down")
        .StaticField<&V::left>("left")
        .StaticField<&V::right>("right")
        .StaticField<&V::forward>("forward")
        .StaticField<&V::back>("back")
        .Static<static_cast<V (*)(const V&)>(&V::Normalize)>("Normalize")
        .Static<static_cast<V (*)(const V&, const V&)>(&V::Scale)>("Scale")
        .Static<&V::Dot>("Dot", {"lhs", "rhs"})
        .Static<&V::Cross>("Cross", {"lhs", "rhs"})
        .Static<&V::Distance>("Distance", {"a", "b"})
        .Static<&V::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&V::LerpUnclamped>("LerpUnclamped", {"a", "b", "t"})
        .Static<&V::Slerp>("Slerp", {"a", "b", "t"})
        .Static<&V::SlerpUnclamped>("SlerpUnclamped", {"a", "b", "t"})
        .Static<&V::MoveTowards>("MoveTowards", {"current", "target", "maxDistanceDelta"})
        .Static("SmoothDamp",
                [](const V& current, const V& target, R::InOut<V>& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
                    // SmoothDamp reads the velocity and writes the new one back, hence InOut. A
                    // plain V& would count as out only and start from a default value on each
                    // call. Of the six parameters all are inputs, with velocity at input index 2,
                    // and velocity is also output 0, handed back beside the returned position.
                    return V::SmoothDamp(current, target, velocity.value, smoothTime, maxSpeed, deltaTime);
                })
        .Static<&V::Angle>("Angle", {"from", "to"})
        .Static<&V::SignedAngle>("SignedAngle", {"from", "to", "axis"})
        .Static<&V::Project>("Project", {"vector", "onNormal"})
        .Static<&V::ProjectOnPlane>("ProjectOnPlane", {"vector", "planeNormal"})
        .Static<&V::Reflect>("Reflect", {"inDirection", "inNormal"})
        .Static<&V::Min>("Min")
        .Static<&V::Max>("Max")
        .Static<&V::ClampMagnitude>("ClampMagnitude", {"vector", "maxLength"})
        .Componentwise()
        .Operator(R::Operator::Eq, [](const V& a, const V& b) { return a == b; });
}

// Multiplication is declared by hand here: one entry composes two rotations and the other rotates
// a Vector3, so the type of the right operand decides between them. The quaternion has to be on
// the left in both.
ENGINE_DECLARE(Quaternion) {
    using Q = Quaternion;
    // Euler is cast twice, once for three floats and once for a Vector3, and both go under one
    // name. LookRotation is named without a cast, so it is a single function, and the one-argument
    // call in the lambda relies on its default second parameter. A function pointer carries no
    // default arguments, so without that lambda the short form would not be available.
    R::Value<Q>("Engine.Quaternion")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field<&Q::x>("x")
        .Field<&Q::y>("y")
        .Field<&Q::z>("z")
        .Field<&Q::w>("w")
        .Property<&Q::eulerAngles>("eulerAngles")
        .Method<&Q::ToAngleAxis>("ToAngleAxis")
        .Method<&Q::ToString>("ToString")
        .StaticField<&Q::identity>("identity")
        .Static<static_cast<Q (*)(float, float, float)>(&Q::Euler)>("Euler", {"x", "y", "z"})
        .Static<static_cast<Q (*)(const Vector3&)>(&Q::Euler)>("Euler", {"euler"})
        .Static<&Q::AngleAxis>("AngleAxis", {"angle", "axis"})
        .Static("LookRotation", [](const Vector3& forward) { return Q::LookRotation(forward); })
        .Static<&Q::LookRotation>("LookRotation", {"forward", "upwards"})
        .Static<&Q::FromToRotation>("FromToRotation", {"fromDirection", "toDirection"})
        .Static<&Q::Inverse>("Inverse")
        .Static<&Q::Dot>("Dot")
        .Static<&Q::Angle>("Angle")
        .Static<&Q::RotateTowards>("RotateTowards", {"from", "to", "maxDegreesDelta"})
        .Static<&Q::Slerp>("Slerp", {"a", "b", "t"})
        .Static<&Q::SlerpUnclamped>("SlerpUnclamped", {"a", "b", "t"})
        .Static<&Q::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&Q::LerpUnclamped>("LerpUnclamped", {"a", "b", "t"})
        .Static<static_cast<Q (*)(const Q&)>(&Q::Normalize)>("Normalize")
        .Operator(R::Operator::Mul, [](const Q& a, const Q& b) { return a * b; })
        .Operator(R::Operator::Mul, [](const Q& q, const Vector3& v) { return q * v; })
        .Operator(R::Operator::Eq, [](const Q& a, const Q& b) { return a == b; });
}

// Colour times colour is registered explicitly besides Componentwise(), and equality goes through
// the class's own operator ==, so any tolerance or exactness is decided there and not in this
// binding.
ENGINE_DECLARE(Color) {
    using C = Color;
    // The three-float and four-float constructors are told apart by argument count, so leaving out
    // the fourth value runs a different C++ constructor. The names gray and grey are bound to two
    // separate static members, so both spellings work for callers and both members have to stay in
    // Color.
    R::Value<C>("Engine.Color")
        .Constructor<>()
        .Constructor<float, float, float>()
        .Constructor<float, float, float, float>()
        .Field<&C::r>("r")
        .Field<&C::g>("g")
        .Field<&C::b>("b")
        .Field<&C::a>("a")
        .Property<&C::grayscale>("grayscale")
        .Method<&C::ToString>("ToString")
        .StaticField<&C::white>("white")
        .StaticField<&C::black>("black")
        .StaticField<&C::red>("red")
        .StaticField<&C::green>("green")
        .StaticField<&C::blue>("blue")
        .StaticField<&C::yellow>("yellow")
        .StaticField<&C::cyan>("cyan")
        .StaticField<&C::magenta>("magenta")
        .StaticField<&C::gray>("gray")
        .StaticField<&C::grey>("grey")
        .StaticField<&C::clear>("clear")
        .Static<&C::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&C::LerpUnclamped>("LerpUnclamped", {"a", "b", "t"})
        .Componentwise()
        .Operator(R::Operator::Mul, [](const C& x, const C& y) { return x * y; })
        .Operator(R::Operator::Eq, [](const C& x, const C& y) { return x == y; });
}

// Where overloads differ only by int and float, the binding picks int when every number is integral.
ENGINE_DECLARE(Mathf) {
    using M = Mathf;
    // Mathf is registered through Static and not Value, with constants and functions but no
    // constructors or instance members. Lambdas with typed parameters split the overloaded names:
    // Clamp(5, 0, 3) has integral numbers throughout and takes the int entry, while Clamp(5, 0,
    // 3.5) takes the float one. Log differs by argument count instead. Atan2 expects y before x,
    // as its parameter names say.
    R::Static<M>("Engine.Mathf")
        .StaticField<&M::PI>("PI")
        .StaticField<&M::Deg2Rad>("Deg2Rad")
        .StaticField<&M::Rad2Deg>("Rad2Deg")
        .StaticField<&M::Infinity>("Infinity")
        .StaticField<&M::NegativeInfinity>("NegativeInfinity")
        .StaticField<&M::Epsilon>("Epsilon")
        .Static("Clamp", [](int v, int lo, int hi) { return M::Clamp(v, lo, hi); }, {"value", "min", "max"})
        .Static("Clamp", [](float v, float lo, float hi) { return M::Clamp(v, lo, hi); },
                {"value", "min", "max"})
        .Static<&M::Clamp01>("Clamp01")
        .Static<&M::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&M::LerpUnclamped>("LerpUnclamped", {"a", "b", "t"})
        .Static<&M::InverseLerp>("InverseLerp", {"a", "b", "value"})
        .Static<&M::LerpAngle>("LerpAngle", {"a", "b", "t"})
        .Static<&M::MoveTowards>("MoveTowards", {"current", "target", "maxDelta"})
        .Static<&M::MoveTowardsAngle>("MoveTowardsAngle", {"current", "target", "maxDelta"})
        .Static<&M::DeltaAngle>("DeltaAngle", {"current", "target"})
        .Static<&M::Repeat>("Repeat", {"t", "length"})
        .Static<&M::PingPong>("PingPong", {"t", "length"})
        .Static<&M::SmoothStep>("SmoothStep", {"from", "to", "t"})
        .Static("SmoothDamp",
                [](float current, float target, R::InOut<float>& velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
                    // As in the Vector3 version, the velocity has to survive from call to call, so
                    // the caller passes the last value and stores the one that comes back. The
                    // function updates velocity.value in place, and that local copy is written out
                    // after the call.
                    return M::SmoothDamp(current, target, velocity.value, smoothTime, maxSpeed, deltaTime);
                })
        .Static<&M::Approximately>("Approximately")
        .Static<&M::Sign>("Sign")
        .Static("Abs", [](int v) { return M::Abs(v); })
        .Static("Abs", [](float v) { return M::Abs(v); })
        .Static("Min", [](int a, int b) { return M::Min(a, b); })
        .Static("Min", [](float a, float b) { return M::Min(a, b); })
        .Static("Max", [](int a, int b) { return M::Max(a, b); })
        .Static("Max", [](float a, float b) { return M::Max(a, b); })
        .Static<&M::Sqrt>("Sqrt")
        .Static<&M::Sin>("Sin")
        .Static<&M::Cos>("Cos")
        .Static<&M::Tan>("Tan")
        .Static<&M::Asin>("Asin")
        .Static<&M::Acos>("Acos")
        .Static<&M::Atan>("Atan")
        .Static<&M::Atan2>("Atan2", {"y", "x"})
        .Static<&M::Pow>("Pow", {"f", "p"})
        .Static<&M::Exp>("Exp")
        .Static("Log", [](float f) { return M::Log(f); })
        .Static("Log", [](float f, float base) { return M::Log(f, base); })
        .Static<&M::Log10>("Log10")
        .Static<&M::Floor>("Floor")
        .Static<&M::Ceil>("Ceil")
        .Static<&M::Round>("Round")
        .Static<&M::FloorToInt>("FloorToInt")
        .Static<&M::CeilToInt>("CeilToInt")
        .Static<&M::RoundToInt>("RoundToInt")
        .Static<&M::IsPowerOfTwo>("IsPowerOfTwo")
        .Static<&M::NextPowerOfTwo>("NextPowerOfTwo")
        .Static<&M::ClosestPowerOfTwo>("ClosestPowerOfTwo");
}

} // namespace Engine
