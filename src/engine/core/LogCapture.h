#pragma once

#include "engine/core/Debug.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Records every log line written while it lives (thread-safe), for tests. Captures may nest; each one
// sees every line. With `silence` the lines are kept off stderr until the last silencing capture ends.
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string message;
    };

    explicit LogCapture(bool silence = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    // True when a recorded line contains `substring` (at `level`, when given).
    bool Contains(std::string_view substring, std::optional<LogLevel> level = {}) const;
    int Count(LogLevel level) const;
    void Clear();

private:
    friend class LogCaptureAccess;
    void Record(LogLevel level, std::string_view message);

    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    bool _silence;
};

} // namespace Engine
