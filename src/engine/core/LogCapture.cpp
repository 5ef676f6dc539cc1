/*
 * Keeps a mutex-guarded list of log lines, filled by the engine sink from whichever thread logs,
 * between the attach in the constructor and the detach in the destructor.
 */
#include "engine/core/LogCapture.h"

#include <algorithm>

namespace Engine {

namespace detail {
// Defined next to the engine sink in Debug.cpp.
void AttachLogCapture(LogCapture* capture, bool silence);
void DetachLogCapture(LogCapture* capture, bool silence);
} // namespace detail

LogCapture::LogCapture(bool silence) : _silence(silence) {
    detail::AttachLogCapture(this, _silence);
}

LogCapture::~LogCapture() {
    // Detaching waits for the sink's mutex, so no Record call is still running when the list and
    // its mutex are destroyed.
    detail::DetachLogCapture(this, _silence);
}

void LogCapture::Record(LogLevel level, std::string_view message) {
    std::lock_guard lock(_mutex);
    _entries.push_back(Entry{level, std::string(message)});
}

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(_mutex);
    return _entries;
}

// An empty substring matches any line that passes the level test.
bool LogCapture::Contains(std::string_view substring, std::optional<LogLevel> level) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_entries.begin(), _entries.end(), [&](const Entry& entry) {
        return (!level || entry.level == *level) && entry.message.find(substring) != std::string::npos;
    });
}

int LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(),
                                          [&](const Entry& entry) { return entry.level == level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

} // namespace Engine
