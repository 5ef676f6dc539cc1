#pragma once

#include "engine/reflect/Any.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class AnalyticsResult {
    Ok = 0,
    NotInitialized = 1,
    AnalyticsDisabled = 2,
    TooManyItems = 3,
    SizeLimitReached = 4,
    TooManyRequests = 5,
    InvalidData = 6,
    UnsupportedPlatform = 7
};
enum class Gender { Male = 0, Female = 1, Unknown = 2 };
enum class AnalyticsSessionState {
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3
};

// The engine's analytics entry point, headless: events are checked as a collecting service would and kept
// in memory for whoever reads them (tests, a debug overlay); nothing leaves the machine. An event has a
// name of 1 to 100 characters and at most 10 parameters whose names and text values are 100 characters
// at most. Only the event's name reaches the log: parameters may carry player data. Main thread.
class Analytics {
public:
    Analytics() = delete;

    struct Event {
        std::string name;
        std::map<std::string, Reflect::Any> parameters;
    };

    // false: every event answers AnalyticsDisabled and nothing is kept.
    static bool enabled();
    static void SetEnabled(bool enabled);
    // Started, and paused while the application is (Application::isPaused).
    static AnalyticsSessionState sessionState();
    static AnalyticsResult CustomEvent(std::string_view name);
    static AnalyticsResult CustomEvent(std::string_view name,
                                       const std::map<std::string, Reflect::Any>& parameters);
    static AnalyticsResult SetUserId(std::string_view id);
    static AnalyticsResult SetUserGender(Gender gender);
    static AnalyticsResult SetUserBirthYear(int year);
    static std::string userId();
    static Gender userGender();
    static int userBirthYear();
    // The events kept, oldest first (at most the last 1000).
    static const std::vector<Event>& events();
    static void Reset();
};

// Performance reports, headless: only the switch scripts set.
class PerformanceReporting {
public:
    static bool enabled();
    static void SetEnabled(bool enabled);
};

} // namespace Engine
