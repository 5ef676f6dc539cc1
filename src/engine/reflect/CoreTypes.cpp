// The core engine types live below the reflection, so they are declared here.
#include "engine/core/DateTime.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

// Destroy is entered twice under one name, told apart by parameter list: the object alone, or the
// object with a delay. The lambdas pin down those two signatures. The name property pairs a getter
// with a setter that hands the new string on to SetName.
ENGINE_DECLARE(Object) {
    R::Class<Object>("Engine.Object")
        .NoFactory()
        .Property(
            "name", [](const Object& o) { return o.name(); },
            [](Object& o, std::string n) { o.SetName(std::move(n)); })
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::ToString>("ToString")
        .Static("Destroy", [](Object* obj) { Object::Destroy(obj); })
        .Static("Destroy", [](Object* obj, float delay) { Object::Destroy(obj, delay); })
        .Static<&Object::DestroyImmediate>("DestroyImmediate");
}

// Each lambda fixes the signature to a single string_view, so the entry does not depend on the
// exact parameter lists of the Debug functions.
ENGINE_DECLARE(Debug) {
    R::Static<Debug>("Engine.Debug")
        .Static("Log", [](std::string_view message) { Debug::Log(message); })
        .Static("LogWarning", [](std::string_view message) { Debug::LogWarning(message); })
        .Static("LogError", [](std::string_view message) { Debug::LogError(message); });
}

// The lambda parameter types decide which Range is meant: two ints are passed on as ints and two
// floats as floats, and both go under one name. Of the properties, state alone is given a setter;
// the others are declared with a getter only.
ENGINE_DECLARE(Random) {
    R::Static<Random>("Engine.Random")
        .Static<&Random::InitState>("InitState", {"seed"})
        .StaticProperty<&Random::value>("value")
        .Static("Range", [](int min, int max) { return Random::Range(min, max); }, {"min", "max"})
        .Static("Range", [](float min, float max) { return Random::Range(min, max); }, {"min", "max"})
        .StaticProperty<&Random::insideUnitCircle>("insideUnitCircle")
        .StaticProperty<&Random::insideUnitSphere>("insideUnitSphere")
        .StaticProperty<&Random::onUnitSphere>("onUnitSphere")
        .StaticProperty<&Random::rotation>("rotation")
        .StaticProperty<&Random::state, &Random::SetState>("state");
}

ENGINE_DECLARE(DateTime) {
    // The quoted names are separate from the C++ enumerators, so renaming an enumerator does not
    // change the name registered here.
    R::Enum<DateTimeKind>("Engine.DateTimeKind")
        .Value("Unspecified", DateTimeKind::Unspecified)
        .Value("Utc", DateTimeKind::Utc)
        .Value("Local", DateTimeKind::Local);
    // Declared with these three properties and nothing more: no constructor or operator is
    // registered for it here.
    R::Value<TimeSpan>("Engine.TimeSpan")
        .Property<&TimeSpan::Ticks>("Ticks")
        .Property<&TimeSpan::TotalSeconds>("TotalSeconds")
        .Property<&TimeSpan::TotalMilliseconds>("TotalMilliseconds");
    using D = DateTime;
    // The constructor forms take zero to eight arguments with no count used twice, so the number
    // of arguments alone tells them apart; one or two select the 64-bit forms, three or more start
    // with the year. A further form with a count already in use would have to be told apart by
    // type. Among comparisons Eq, Lt and Le are registered; a > b can be asked as b < a.
    R::Value<D>("Engine.DateTime")
        .Constructor<>()
        .Constructor<std::int64_t>()
        .Constructor<std::int64_t, DateTimeKind>()
        // The time fields default to 0 and the kind to Unspecified.
        .Constructor([](int year, int month, int day) { return D(year, month, day); })
        .Constructor([](int year, int month, int day, int hour) { return D(year, month, day, hour); })
        .Constructor([](int year, int month, int day, int hour, int minute) {
            // Stopping at the minute leaves the later fields to the constructor's defaults: 2024,
            // 5, 1, 13, 45 means 13:45 with second and millisecond 0.
            return D(year, month, day, hour, minute);
        })
        .Constructor([](int year, int month, int day, int hour, int minute, int second) {
            return D(year, month, day, hour, minute, second);
        })
        .Constructor([](int year, int month, int day, int hour, int minute, int second, int millisecond) {
            // The longest form that still leaves the kind out. The one after it names every
            // parameter, so it needs no lambda to fill in defaults.
            return D(year, month, day, hour, minute, second, millisecond);
        })
        .Constructor<int, int, int, int, int, int, int, DateTimeKind>()
        .StaticProperty<&D::Now>("Now")
        .StaticProperty<&D::UtcNow>("UtcNow")
        .Static<&D::SpecifyKind>("SpecifyKind", {"value", "kind"})
        .Static<&D::IsLeapYear>("IsLeapYear", {"year"})
        .Static<&D::DaysInMonth>("DaysInMonth", {"year", "month"})
        .Property<&D::Year>("Year")
        .Property<&D::Month>("Month")
        .Property<&D::Day>("Day")
        .Property<&D::Hour>("Hour")
        .Property<&D::Minute>("Minute")
        .Property<&D::Second>("Second")
        .Property<&D::Millisecond>("Millisecond")
        .Property<&D::DayOfWeek>("DayOfWeek")
        .Property<&D::Ticks>("Ticks")
        .Property<&D::Kind>("Kind")
        .Method<&D::AddTicks>("AddTicks", {"value"})
        .Method<&D::AddMilliseconds>("AddMilliseconds", {"value"})
        .Method<&D::AddSeconds>("AddSeconds", {"value"})
        .Method<&D::AddMinutes>("AddMinutes", {"value"})
        .Method<&D::AddHours>("AddHours", {"value"})
        .Method<&D::AddDays>("AddDays", {"value"})
        .Method<&D::ToLocalTime>("ToLocalTime")
        .Method<&D::ToUniversalTime>("ToUniversalTime")
        .Method<&D::ToString>("ToString")
        .Operator(R::Operator::Sub, [](const D& a, const D& b) { return a - b; })
        .Operator(R::Operator::Eq, [](const D& a, const D& b) { return a == b; })
        .Operator(R::Operator::Lt, [](const D& a, const D& b) { return a < b; })
        .Operator(R::Operator::Le, [](const D& a, const D& b) { return a <= b; });
}

} // namespace Engine
