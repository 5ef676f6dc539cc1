// The maths types live below the reflection, so they are declared here.
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

// Normalize and Scale are cast to one exact member signature, because the bare address of an
// overloaded name is ambiguous as a template argument. The casts here pick the forms that return
// void and work on the vector itself.
ENGINE_DECLARE(Vector2) {
    using V = Vector2;
    // The string is the full name that scripts and exclusion rules see, so renaming it breaks
    // whatever uses the old one. The names in braces belong to the parameters in order and must
    // follow the signature: Set carries newX and newY here, and a third name in Vector3.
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

// Declares both forms of Normalize and Scale under one name: the member version works on the
// vector itself, the static one takes const references and returns a vector. Each cast spells out
// the whole signature, so a changed C++ overload stops the build here instead of silently picking
// another.
ENGINE_DECLARE(Vector3) {
    using V = Vector3;
    // The two-float form passes no z, so the C++ constructor decides its value. Eq is given as a
    // lambda, which compiles whether == is a member or a free function.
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
                    // velocity is wrapped in InOut because the smoothing state must survive from
                    // one call to the next: the script's value is read in, updated through
                    // velocity.value and handed back as an extra result. A plain V& would count as
                    // out only and start from a default vector on each call. Counted from zero,
                    // velocity is input 2 and output 0.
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

// LookRotation is declared twice because a default argument is not part of a function's type: the
// address carries both parameters, so the form with forward alone needs a lambda that lets C++
// fill in upwards. The two Euler overloads, three angles or one Vector3, are told apart by their
// casts.
ENGINE_DECLARE(Quaternion) {
    using Q = Quaternion;
    // Mul is declared once per right-hand type, Quaternion and Vector3. The lambdas keep the
    // operands in the order written, which matters because quaternion products do not commute.
    R::Value<Q>("Engine.Quaternion")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Property<&Q::normalized>("normalized")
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

// The three-float constructor passes no alpha, so the C++ constructor supplies it. Both gray and
// grey are declared, each bound to its own static member, so scripts may use either spelling.
ENGINE_DECLARE(Color) {
    using C = Color;
    // Unlike the vector types, Color adds a Mul of its own beside Componentwise, for the product
    // of two colours.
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
    // Overloads in int and float are separate lambdas, since a lambda's parameter types pick the
    // C++ overload without a cast. Clamp(5, 0, 3) has integral numbers throughout, so the int form
    // runs and gives 3; Clamp(5, 0, 3.5) goes to the float form and gives 3.5. Dropping an int
    // form would turn integer results into floats. Log differs by count instead: one argument or
    // two.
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
                    // As with Vector3, the script must keep the velocity it gets back and pass it
                    // to the next call. The non-const reference also rules this overload out of
                    // the all-double path of Numeric in Traits.h, for which Abs and Min, taking
                    // plain numbers, qualify.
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

// The three-float constructor passes no w, so the C++ constructor decides it. Normalize is cast to
// the in-place member form, as for Vector2.
ENGINE_DECLARE(Vector4) {
    using V = Vector4;
    R::Value<V>("Engine.Vector4")
        .Constructor<>()
        .Constructor<float, float, float>()
        .Constructor<float, float, float, float>()
        .Field<&V::x>("x")
        .Field<&V::y>("y")
        .Field<&V::z>("z")
        .Field<&V::w>("w")
        .Property<&V::magnitude>("magnitude")
        .Property<&V::sqrMagnitude>("sqrMagnitude")
        .Property<&V::normalized>("normalized")
        .Method<static_cast<void (V::*)()>(&V::Normalize)>("Normalize")
        .Method<&V::ToString>("ToString")
        .StaticField<&V::zero>("zero")
        .Static<&V::Dot>("Dot")
        .Static<&V::Distance>("Distance")
        .Static<&V::Lerp>("Lerp", {"a", "b", "t"})
        .Static<&V::MoveTowards>("MoveTowards", {"current", "target", "maxDistanceDelta"})
        .Static<&V::Min>("Min")
        .Static<&V::Max>("Max")
        .Componentwise()
        .Operator(R::Operator::Eq, [](const V& a, const V& b) { return a == b; });
}

// x, y, width and height are the declared fields; edges, corners, size and centre are properties
// and so do not appear among the fields.
ENGINE_DECLARE(Rect) {
    // A lambda given to Method takes the receiver as its first parameter, which is not one of the
    // script's arguments; that is why each list has a single name. Contains accepts a Vector2 or a
    // Vector3 under one name, and const Rect& marks these three as queries that leave the
    // rectangle unchanged.
    R::Value<Rect>("Engine.Rect")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Constructor<const Vector2&, const Vector2&>()
        .Field<&Rect::x>("x")
        .Field<&Rect::y>("y")
        .Field<&Rect::width>("width")
        .Field<&Rect::height>("height")
        .Property<&Rect::xMin>("xMin")
        .Property<&Rect::yMin>("yMin")
        .Property<&Rect::xMax>("xMax")
        .Property<&Rect::yMax>("yMax")
        .Property<&Rect::position>("position")
        .Property<&Rect::size>("size")
        .Property<&Rect::center>("center")
        .Property<&Rect::min>("min")
        .Property<&Rect::max>("max")
        .Method("Contains", [](const Rect& r, const Vector2& p) { return r.Contains(p); }, {"point"})
        .Method("Contains", [](const Rect& r, const Vector3& p) { return r.Contains(p); }, {"point"})
        .Method("Overlaps", [](const Rect& r, const Rect& o) { return r.Overlaps(o); }, {"other"})
        .Method<&Rect::ToString>("ToString")
        .Static<&Rect::MinMaxRect>("MinMaxRect", {"xmin", "ymin", "xmax", "ymax"});
}

// origin and direction are plain fields, so a script can assign them after construction. Whatever
// the constructor does to its two arguments is not repeated for such an assignment.
ENGINE_DECLARE(Ray) {
    R::Value<Ray>("Engine.Ray")
        .Constructor<>()
        .Constructor<const Vector3&, const Vector3&>()
        .Field<&Ray::origin>("origin")
        .Field<&Ray::direction>("direction")
        .Method<&Ray::GetPoint>("GetPoint", {"distance"})
        .Method<&Ray::ToString>("ToString");
}

// Encapsulate and Expand take Bounds& because they change the box in place, where IntersectRay
// takes it as const. Each of the two has a pair of overloads told apart by argument type: a point
// or another box, and one amount or a Vector3 of amounts.
ENGINE_DECLARE(Bounds) {
    // In IntersectRay the trailing float& counts as out only: the script passes the ray alone and
    // gets distance back beside the returned value. That is why the list names ray and not
    // distance. Ray is input 0 and distance is output 0.
    R::Value<Bounds>("Engine.Bounds")
        .Constructor<>()
        .Constructor<const Vector3&, const Vector3&>()
        .Field<&Bounds::center>("center")
        .Field<&Bounds::extents>("extents")
        .Property<&Bounds::size>("size")
        .Property<&Bounds::min>("min")
        .Property<&Bounds::max>("max")
        .Method<&Bounds::SetMinMax>("SetMinMax", {"min", "max"})
        .Method("Encapsulate", [](Bounds& b, const Vector3& p) { b.Encapsulate(p); }, {"point"})
        .Method("Encapsulate", [](Bounds& b, const Bounds& o) { b.Encapsulate(o); }, {"bounds"})
        .Method("Expand", [](Bounds& b, float amount) { b.Expand(amount); }, {"amount"})
        .Method("Expand", [](Bounds& b, const Vector3& amount) { b.Expand(amount); }, {"amount"})
        .Method<&Bounds::Contains>("Contains", {"point"})
        .Method<&Bounds::Intersects>("Intersects", {"bounds"})
        .Method(
            "IntersectRay",
            [](const Bounds& b, const Ray& ray, float& distance) { return b.IntersectRay(ray, distance); },
            {"ray"})
        .Method<&Bounds::ClosestPoint>("ClosestPoint", {"point"})
        .Method<&Bounds::SqrDistance>("SqrDistance", {"point"})
        .Method<&Bounds::ToString>("ToString")
        .Operator(R::Operator::Eq, [](const Bounds& a, const Bounds& b) { return a == b; });
}

// The conversions to and from Color are given names instead of an operator entry: FromColor
// constructs a Color32 from a Color, and ToColor goes the other way through the C++ cast.
ENGINE_DECLARE(Color32) {
    using C = Color32;
    // The std::uint8_t parameters are described as unsigned integers one byte wide, so a component
    // runs from 0 to 255, unlike the floats of Color.
    R::Value<C>("Engine.Color32")
        .Constructor<>()
        .Constructor<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>()
        .Field<&C::r>("r")
        .Field<&C::g>("g")
        .Field<&C::b>("b")
        .Field<&C::a>("a")
        .Method<&C::ToString>("ToString")
        .Static<&C::Lerp>("Lerp", {"a", "b", "t"})
        .Static("FromColor", [](const Color& c) { return C(c); }, {"color"})
        .Method("ToColor", [](const C& c) { return static_cast<Color>(c); })
        .Operator(R::Operator::Eq, [](const C& x, const C& y) { return x == y; });
}

// The sixteen elements are declared one by one with the first digit running fastest: m00, m10,
// m20, m30, then m01. Each string must match its member; a swapped pair such as m01 and m10 would
// still compile and give scripts the wrong element.
ENGINE_DECLARE(Matrix4x4) {
    using M = Matrix4x4;
    // The product is declared for another matrix and for a Vector4. A Vector3 has no Mul entry, as
    // it does not say whether it is a point or a direction; the named Multiply methods make that
    // choice explicit. The lambdas keep the operand order, since matrix products do not commute.
    R::Value<M>("Engine.Matrix4x4")
        .Constructor<>()
        .Field<&M::m00>("m00")
        .Field<&M::m10>("m10")
        .Field<&M::m20>("m20")
        .Field<&M::m30>("m30")
        .Field<&M::m01>("m01")
        .Field<&M::m11>("m11")
        .Field<&M::m21>("m21")
        .Field<&M::m31>("m31")
        .Field<&M::m02>("m02")
        .Field<&M::m12>("m12")
        .Field<&M::m22>("m22")
        .Field<&M::m32>("m32")
        .Field<&M::m03>("m03")
        .Field<&M::m13>("m13")
        .Field<&M::m23>("m23")
        .Field<&M::m33>("m33")
        .Property<&M::inverse>("inverse")
        .Property<&M::transpose>("transpose")
        .Property<&M::determinant>("determinant")
        .Property<&M::isIdentity>("isIdentity")
        .Property<&M::rotation>("rotation")
        .Property<&M::lossyScale>("lossyScale")
        .Method<&M::GetColumn>("GetColumn", {"index"})
        .Method<&M::GetRow>("GetRow", {"index"})
        .Method<&M::SetColumn>("SetColumn", {"index", "column"})
        .Method<&M::SetRow>("SetRow", {"index", "row"})
        .Method<&M::MultiplyPoint>("MultiplyPoint", {"point"})
        .Method<&M::MultiplyPoint3x4>("MultiplyPoint3x4", {"point"})
        .Method<&M::MultiplyVector>("MultiplyVector", {"vector"})
        .Method<&M::ToString>("ToString")
        .StaticField<&M::identity>("identity")
        .StaticField<&M::zero>("zero")
        .Static<&M::TRS>("TRS", {"pos", "q", "s"})
        .Static<&M::Translate>("Translate", {"vector"})
        .Static<&M::Rotate>("Rotate", {"q"})
        .Static<&M::Scale>("Scale", {"vector"})
        .Static<&M::LookAt>("LookAt", {"from", "to", "up"})
        .Static<&M::Perspective>("Perspective", {"fov", "aspect", "zNear", "zFar"})
        .Static<&M::Ortho>("Ortho", {"left", "right", "bottom", "top", "zNear", "zFar"})
        .Operator(R::Operator::Mul, [](const M& a, const M& b) { return a * b; })
        .Operator(R::Operator::Mul, [](const M& m, const Vector4& v) { return m * v; });
}

} // namespace Engine
