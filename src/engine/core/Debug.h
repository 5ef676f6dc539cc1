#pragma once

#include <fmt/format.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace Engine {

enum class LogLevel { Info, Warning, Error };

// The engine log: one spdlog logger named "engine" writing to stderr. Thread-safe; network threads log too.
class Debug {
public:
    static void Log(std::string_view message) { Write(LogLevel::Info, message); }
    static void LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void LogError(std::string_view message) { Write(LogLevel::Error, message); }
    // Error level, text "<where>: <what>".
    static void LogException(const std::exception& error, std::string_view where);

    template <class... Args> static void LogFormat(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled(LogLevel::Info))
            Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void LogWarningFormat(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled(LogLevel::Warning))
            Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args> static void LogErrorFormat(fmt::format_string<Args...> format, Args&&... args) {
        if (IsEnabled(LogLevel::Error))
            Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    // Lines below the minimum level are dropped (neither written nor captured). Default: Info.
    static void SetMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    static bool IsEnabled(LogLevel level) { return level >= minimumLevel(); }

    // "info", "warning"/"warn", "error", any case; throws std::invalid_argument naming the text otherwise.
    static LogLevel ParseLevel(std::string_view text);
    static std::string_view LevelName(LogLevel level);

    static void Write(LogLevel level, std::string_view message);
};

} // namespace Engine
