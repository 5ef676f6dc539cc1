/*
 * Sends engine log lines through one spdlog logger whose sink prints them to stderr and copies
 * them to the attached LogCapture objects. Debug::Write drops lines below the minimum level, then
 * the logger passes the rest to EngineSink. Sink, logger and level live in one LogState, built by
 * the first call to State. Captures join and leave through the two detail functions, which reach
 * that same sink.
 */
#include "engine/core/Debug.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Text.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Engine {

// Lets the engine sink reach a capture's private recorder.
class LogCaptureAccess {
public:
    static void Record(LogCapture& capture, LogLevel level, std::string_view message) {
        capture.Record(level, message);
    }
};

namespace {

// Folds spdlog's finer scale into three levels: trace and debug become Info, critical becomes
// Error.
LogLevel FromSpdlog(spdlog::level::level_enum level) {
    if (level >= spdlog::level::err) return LogLevel::Error;
    if (level == spdlog::level::warn) return LogLevel::Warning;
    return LogLevel::Info;
}

spdlog::level::level_enum ToSpdlog(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Writes to stderr unless a silencing capture lives, and hands every line to the live captures.
// The base sink's mutex guards the capture list too, so a capture never sees a line after it detached.
class EngineSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    EngineSink() : _stderr(std::make_shared<spdlog::sinks::stderr_color_sink_st>()) {}

    // The sink keeps a plain pointer and does not own the capture, so each capture must detach
    // before it dies. Silencers are counted, which lets them nest.
    void Attach(LogCapture* capture, bool silence) {
        std::lock_guard lock(mutex_);
        _captures.push_back(capture);
        if (silence) ++_silencers;
    }
    // `silence` must be the value given to Attach, or the count goes wrong and stderr stays muted
    // or opens early.
    void Detach(LogCapture* capture, bool silence) {
        std::lock_guard lock(mutex_);
        _captures.erase(std::remove(_captures.begin(), _captures.end(), capture), _captures.end());
        if (silence) --_silencers;
    }

protected:
    // The base sink calls this with its mutex held, so code reached from Record must not log: it
    // would lock that mutex again.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!_captures.empty()) {
            const LogLevel level = FromSpdlog(msg.level);
            // The payload is the bare message, without the time and level of the pattern. The view
            // is good only during this call, so Record copies it.
            const std::string_view text(msg.payload.data(), msg.payload.size());
            for (LogCapture* capture : _captures)
                LogCaptureAccess::Record(*capture, level, text);
        }
        if (_silencers == 0) _stderr->log(msg);
    }
    void flush_() override { _stderr->flush(); }
    void set_pattern_(const std::string& pattern) override { _stderr->set_pattern(pattern); }
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
        _stderr->set_formatter(std::move(formatter));
    }

private:
    // The single-threaded variant has no lock of its own and relies on the base sink's mutex.
    std::shared_ptr<spdlog::sinks::stderr_color_sink_st> _stderr;
    std::vector<LogCapture*> _captures;
    int _silencers = 0;
};

struct LogState {
    std::shared_ptr<EngineSink> sink = std::make_shared<EngineSink>();
    std::shared_ptr<spdlog::logger> logger;
    // Atomic so that any thread can test the level without taking a lock.
    std::atomic<LogLevel> minimum{LogLevel::Info};

    LogState() {
        logger = std::make_shared<spdlog::logger>("engine", sink);
        logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::info);
        // Someone may have registered "engine" already (a second init in tests); ours wins.
        spdlog::drop("engine");
        // Registering a name that is already taken throws, so the drop has to come first.
        spdlog::register_logger(logger);
    }
};

// Never destroyed: threads still running at exit may log after static destructors ran.
LogState& State() {
    static LogState* state = new LogState();
    return *state;
}

} // namespace

namespace detail {
void AttachLogCapture(LogCapture* capture, bool silence) {
    State().sink->Attach(capture, silence);
}
void DetachLogCapture(LogCapture* capture, bool silence) {
    State().sink->Detach(capture, silence);
}
} // namespace detail

void Debug::Write(LogLevel level, std::string_view message) {
    LogState& state = State();
    // Relies on LogLevel being declared in rising severity. Relaxed order is enough because no
    // other data is published through the level.
    if (level < state.minimum.load(std::memory_order_relaxed)) return;
    // The message goes in as a finished string, not as a format, so braces in it are printed as
    // they stand.
    state.logger->log(ToSpdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

void Debug::LogException(const std::exception& error, std::string_view where) {
    if (where.empty()) {
        LogError(error.what());
        return;
    }
    LogErrorFormat("{}: {}", where, error.what());
}

// The level is held twice, here and in the logger, and both must change together or the stricter
// one would still drop lines.
void Debug::SetMinimumLevel(LogLevel level) {
    LogState& state = State();
    state.minimum.store(level, std::memory_order_relaxed);
    state.logger->set_level(ToSpdlog(level));
}

LogLevel Debug::minimumLevel() {
    return State().minimum.load(std::memory_order_relaxed);
}

LogLevel Debug::ParseLevel(std::string_view text) {
    if (EqualsIgnoreCase(text, "info")) return LogLevel::Info;
    if (EqualsIgnoreCase(text, "warning") || EqualsIgnoreCase(text, "warn")) return LogLevel::Warning;
    if (EqualsIgnoreCase(text, "error")) return LogLevel::Error;
    throw std::invalid_argument(
        fmt::format("unknown log level '{}' (expected info, warning or error)", text));
}

// The names returned here are ones ParseLevel accepts, so a level survives the round trip.
std::string_view Debug::LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

} // namespace Engine
