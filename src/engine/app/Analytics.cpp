/*
 * Holds analytics state for the process in one record, reached through S(): the on/off switch, the
 * player details, the kept events and the separate performance switch. An event runs through a
 * chain of checks in CustomEvent, and the first that fails decides the result code; one that
 * passes them is stored and its name logged. The setters for player details check their own values
 * and do not look at the switch. No lock guards the record. The declarations at the end offer the
 * same functions to scripts.
 */
#include "engine/app/Analytics.h"

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

namespace Engine {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxParameters = 10;
// Cap on stored events, so that a long run cannot grow the list without end.
constexpr std::size_t kKept = 1000;

struct State {
    bool enabled = true;
    bool performance = true;
    std::string userId;
    Gender gender = Gender::Unknown;
    int birthYear = 0;
    std::vector<Analytics::Event> events;
};

// Built on first use, so it is ready even when called from another file's static initialisation.
State& S() {
    static State s;
    return s;
}

} // namespace

bool Analytics::enabled() {
    return S().enabled;
}
void Analytics::SetEnabled(bool enabled) {
    S().enabled = enabled;
}
AnalyticsSessionState Analytics::sessionState() {
    return Application::isPaused() ? AnalyticsSessionState::kSessionPaused
                                   : AnalyticsSessionState::kSessionStarted;
}

AnalyticsResult Analytics::CustomEvent(std::string_view name) {
    return CustomEvent(name, {});
}

// The order of the checks matters to callers: while disabled, even a malformed event answers
// AnalyticsDisabled, and 11 parameters answer TooManyItems before any key is looked at. A refused
// event leaves the kept list as it was.
AnalyticsResult Analytics::CustomEvent(std::string_view name,
                                       const std::map<std::string, Reflect::Any>& parameters) {
    State& s = S();
    if (!s.enabled) return AnalyticsResult::AnalyticsDisabled;
    if (name.empty() || name.size() > kMaxName) return AnalyticsResult::InvalidData;
    if (parameters.size() > kMaxParameters) return AnalyticsResult::TooManyItems;
    for (const auto& [key, value] : parameters) {
        if (key.empty() || key.size() > kMaxName) return AnalyticsResult::InvalidData;
        // Values are measured in their text form, so numbers and other types fall under the same
        // limit of 100.
        if (value.AsString().size() > kMaxName) return AnalyticsResult::SizeLimitReached;
    }
    // Makes room before adding: at 1000 events the oldest goes, so the 1001st leaves events 2 to
    // 1001. The erase shifts the rest down, so references into events() must not be held across a
    // call.
    if (s.events.size() == kKept) s.events.erase(s.events.begin());
    s.events.push_back({std::string(name), parameters});
    Debug::Log(fmt::format("Analytics: event {}", name));
    return AnalyticsResult::Ok;
}

AnalyticsResult Analytics::SetUserId(std::string_view id) {
    if (id.size() > kMaxName) return AnalyticsResult::SizeLimitReached;
    S().userId = std::string(id);
    return AnalyticsResult::Ok;
}
AnalyticsResult Analytics::SetUserGender(Gender gender) {
    S().gender = gender;
    return AnalyticsResult::Ok;
}
AnalyticsResult Analytics::SetUserBirthYear(int year) {
    // Both ends are accepted, 1900 and 2200. A refused year leaves the earlier one in place, and 0
    // stays the mark for a year never set.
    if (year < 1900 || year > 2200) return AnalyticsResult::InvalidData;
    S().birthYear = year;
    return AnalyticsResult::Ok;
}
std::string Analytics::userId() {
    return S().userId;
}
Gender Analytics::userGender() {
    return S().gender;
}
int Analytics::userBirthYear() {
    return S().birthYear;
}
const std::vector<Analytics::Event>& Analytics::events() {
    return S().events;
}
void Analytics::Reset() {
    // Replaces the whole record, so besides dropping events and player details this switches both
    // analytics and performance reporting back on.
    S() = State();
}

bool PerformanceReporting::enabled() {
    return S().performance;
}
void PerformanceReporting::SetEnabled(bool enabled) {
    S().performance = enabled;
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(Analytics) {
    R::Enum<AnalyticsResult>("Engine.AnalyticsResult")
        .Value("Ok", AnalyticsResult::Ok)
        .Value("NotInitialized", AnalyticsResult::NotInitialized)
        .Value("AnalyticsDisabled", AnalyticsResult::AnalyticsDisabled)
        .Value("TooManyItems", AnalyticsResult::TooManyItems)
        .Value("SizeLimitReached", AnalyticsResult::SizeLimitReached)
        .Value("TooManyRequests", AnalyticsResult::TooManyRequests)
        .Value("InvalidData", AnalyticsResult::InvalidData)
        .Value("UnsupportedPlatform", AnalyticsResult::UnsupportedPlatform);
    R::Enum<Gender>("Engine.Gender")
        .Value("Male", Gender::Male)
        .Value("Female", Gender::Female)
        .Value("Unknown", Gender::Unknown);
    R::Enum<AnalyticsSessionState>("Engine.AnalyticsSessionState")
        .Value("kSessionStopped", AnalyticsSessionState::kSessionStopped)
        .Value("kSessionStarted", AnalyticsSessionState::kSessionStarted)
        .Value("kSessionPaused", AnalyticsSessionState::kSessionPaused)
        .Value("kSessionResumed", AnalyticsSessionState::kSessionResumed);
    using A = Analytics;
    // Scripts get the number of events, not their contents, and no Reset. CustomEvent is declared
    // once per argument count.
    R::Static<A>("Engine.Analytics")
        .StaticProperty<&A::enabled, &A::SetEnabled>("enabled")
        .StaticProperty<&A::sessionState>("sessionState")
        .StaticProperty("eventCount", [] { return static_cast<int>(A::events().size()); })
        .Static("CustomEvent", [](std::string_view n) { return A::CustomEvent(n); }, {"customEventName"})
        .Static(
            "CustomEvent",
            [](std::string_view n, const std::map<std::string, R::Any>& p) { return A::CustomEvent(n, p); },
            {"customEventName", "eventData"})
        .Static("SetUserId", [](std::string_view id) { return A::SetUserId(id); }, {"userId"})
        .Static("SetUserGender", [](Gender g) { return A::SetUserGender(g); }, {"gender"})
        .Static("SetUserBirthYear", [](int y) { return A::SetUserBirthYear(y); }, {"birthYear"});
    R::Static<PerformanceReporting>("Engine.PerformanceReporting")
        .StaticProperty<&PerformanceReporting::enabled, &PerformanceReporting::SetEnabled>("enabled");
}

} // namespace

} // namespace Engine
