#include "engine/math/Color.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

float& Color::operator[](int index) {
    return detail::ComponentAt<float, 4>({&r, &g, &b, &a}, index, "Color");
}

float Color::operator[](int index) const {
    return const_cast<Color&>(*this)[index];
}

std::string Color::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(r),
                  static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    return buf;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Color) {
    using C = Color;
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

} // namespace Engine
