/*
 * Keeps the process-wide application environment in one AppState. Resolve turns a configuration
 * into complete absolute paths, Configure publishes them, and the path getters copy them out under
 * a mutex, filling in defaults if nothing was configured yet. Platform, reachability, focus,
 * pause, frame rate and the quit request are atomics, so reading them takes no lock; they are
 * values stored by callers, not measured from the system. Quit only records a request and its
 * code. Names for platforms and reachability convert both ways, and the closing declarations
 * expose the environment to scripts.
 */
#include "engine/app/Application.h"
#include "engine/core/Text.h"

#include "engine/core/Debug.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace Engine {

namespace {

namespace fs = std::filesystem;

// The resolved form of the configuration's strings. An empty identifier means not filled yet, as
// Resolve refuses to produce one.
struct Paths {
    std::string data, streaming, persistent, cache, identifier, version;
};

// The paths need a mutex because they are strings that must be replaced together; the remaining
// values are single atomics. quitMutex is separate, so a quit request never waits for path
// resolution.
struct AppState {
    std::mutex mutex; // guards paths
    Paths paths;
    std::atomic<RuntimePlatform> platform{RuntimePlatform::LinuxPlayer};
    std::atomic<NetworkReachability> reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
    std::mutex quitMutex; // makes check-and-set of the first request atomic
    std::atomic<bool> quit{false};
    std::atomic<int> exitCode{0};
    std::atomic<bool> focused{true};
    std::atomic<bool> paused{false};
    std::atomic<int> targetFrameRate{-1};
};

// Relative paths are taken from the working directory at the time of the call, so a later change
// of directory does not move the result. Normalising works on the text alone and does not follow
// symbolic links. With the working directory at /game, "data/../assets/" becomes
// "/game/data/../assets/", then "/game/assets/", and is returned as "/game/assets".
std::string Absolute(std::string_view path) {
    fs::path result = fs::absolute(fs::path(path)).lexically_normal();
    std::string text = result.string();
    // "/a/b/" normalises to "/a/b/"; keep paths without the trailing separator except the root.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Tries HOME first, an empty value counting as unset, then the user's passwd entry, then the
// working directory, so the result is usable even for an account without a home. The passwd text
// lives in storage owned by the C library, so it is copied into the returned string at once.
std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return fs::current_path().string();
}

// Reads the environment and working directory but creates nothing on disk. The data path has to be
// resolved before the streaming path, whose default is built on it. For identifier "demo",
// HOME=/home/u and no XDG_DATA_HOME, the defaults give /home/u/.local/share/demo and /tmp/demo.
Paths Resolve(const ApplicationConfig& config) {
    if (config.identifier.empty()) throw std::invalid_argument("Application::Configure: identifier is empty");
    Paths paths;
    paths.identifier = config.identifier;
    paths.version = config.version;
    paths.data = Absolute(config.dataPath.empty() ? std::string(".") : config.dataPath);
    paths.streaming = config.streamingAssetsPath.empty() ? paths.data + "/StreamingAssets"
                                                         : Absolute(config.streamingAssetsPath);
    if (!config.persistentDataPath.empty()) {
        paths.persistent = Absolute(config.persistentDataPath);
    } else {
        // XDG: only an absolute XDG_DATA_HOME counts.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // The pointer is tested before its first character is read, as getenv gives null for an
        // unset variable. A relative or empty value falls back to the home folder.
        const std::string base = xdg && *xdg == '/' ? std::string(xdg) : HomeDirectory() + "/.local/share";
        paths.persistent = Absolute(base + "/" + config.identifier);
    }
    paths.cache = config.temporaryCachePath.empty() ? Absolute("/tmp/" + config.identifier)
                                                    : Absolute(config.temporaryCachePath);
    return paths;
}

AppState& State() {
    static AppState state;
    return state;
}

// The caller must hold state.mutex, both for the lazy fill and for as long as it uses the returned
// reference. The fill happens once and creates no folders; a later Configure replaces it.
Paths& LockedPaths(AppState& state) {
    // Lazily filled with the defaults so that reading before Configure gives sensible paths.
    if (state.paths.identifier.empty()) state.paths = Resolve(ApplicationConfig{});
    return state.paths;
}

// ParsePlatform searches this list, so a new enumerator must be added here as well as in
// PlatformName and the script declaration.
constexpr RuntimePlatform ALL_PLATFORMS[] = {
    RuntimePlatform::LinuxPlayer,   RuntimePlatform::LinuxEditor,  RuntimePlatform::WindowsPlayer,
    RuntimePlatform::WindowsEditor, RuntimePlatform::OSXPlayer,    RuntimePlatform::OSXEditor,
    RuntimePlatform::Android,       RuntimePlatform::IPhonePlayer, RuntimePlatform::WebGLPlayer};

constexpr NetworkReachability ALL_REACHABILITIES[] = {NetworkReachability::NotReachable,
                                                      NetworkReachability::ReachableViaCarrierDataNetwork,
                                                      NetworkReachability::ReachableViaLocalAreaNetwork};

} // namespace

void Application::Configure(const ApplicationConfig& config) {
    // Resolved into a local before anything is touched: if this throws, the folders and the
    // current settings stay as they were.
    Paths paths = Resolve(config);
    for (const std::string* folder : {&paths.persistent, &paths.cache}) {
        std::error_code error;
        // The error_code form reports failure instead of throwing, so one folder that cannot be
        // made does not stop the other or the start-up. A folder that already exists is no error.
        fs::create_directories(*folder, error);
        if (error) Debug::LogWarningFormat("Application: cannot create '{}': {}", *folder, error.message());
    }
    AppState& state = State();
    {
        // Held only for the swap, after the slow disk work, so readers get either the old set of
        // paths or the new one, and by then the folders have been attempted.
        std::lock_guard lock(state.mutex);
        state.paths = std::move(paths);
    }
    // Stored after the paths and outside their lock, so a thread reading during Configure may see
    // new paths with the earlier platform.
    state.platform = config.platform;
    state.reachability = config.reachability;
}

// Works before Configure too, giving the resolved defaults. The paths are already absolute and
// normalised, so handing the result back to Configure keeps them the same.
ApplicationConfig Application::configuration() {
    AppState& state = State();
    ApplicationConfig config;
    {
        std::lock_guard lock(state.mutex);
        const Paths& paths = LockedPaths(state);
        config.dataPath = paths.data;
        config.streamingAssetsPath = paths.streaming;
        config.persistentDataPath = paths.persistent;
        config.temporaryCachePath = paths.cache;
        config.identifier = paths.identifier;
        config.version = paths.version;
    }
    config.platform = state.platform;
    config.reachability = state.reachability;
    return config;
}

// Returns a copy, made before the lock is released, so the caller's string is unaffected by a
// later Configure. The other path and name getters follow the same pattern.
std::string Application::dataPath() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).data;
}

std::string Application::streamingAssetsPath() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).streaming;
}

std::string Application::persistentDataPath() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).persistent;
}

std::string Application::temporaryCachePath() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).cache;
}

std::string Application::identifier() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).identifier;
}

std::string Application::version() {
    AppState& state = State();
    std::lock_guard lock(state.mutex);
    return LockedPaths(state).version;
}

// The platform that was configured, which need not be the one the process runs on.
RuntimePlatform Application::platform() {
    return State().platform.load();
}

bool Application::isEditor() {
    const RuntimePlatform p = platform();
    return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor ||
           p == RuntimePlatform::OSXEditor;
}

bool Application::IsMobile(RuntimePlatform platform) {
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

std::string_view Application::PlatformName(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::LinuxPlayer:
        return "LinuxPlayer";
    case RuntimePlatform::LinuxEditor:
        return "LinuxEditor";
    case RuntimePlatform::WindowsPlayer:
        return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor:
        return "WindowsEditor";
    case RuntimePlatform::OSXPlayer:
        return "OSXPlayer";
    case RuntimePlatform::OSXEditor:
        return "OSXEditor";
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::IPhonePlayer:
        return "IPhonePlayer";
    case RuntimePlatform::WebGLPlayer:
        return "WebGLPlayer";
    }
    // Reached only by a value that is not an enumerator, such as one cast from a number. The
    // switch has no default, which lets the compiler warn when a new enumerator lacks a name.
    return {};
}

RuntimePlatform Application::ParsePlatform(std::string_view name) {
    for (RuntimePlatform p : ALL_PLATFORMS)
        if (EqualsIgnoreCase(PlatformName(p), name)) return p;
    throw std::invalid_argument(fmt::format("unknown platform '{}'", name));
}

NetworkReachability Application::internetReachability() {
    return State().reachability.load();
}

// Nothing here probes the network: the getter answers whatever this or Configure stored last.
void Application::SetInternetReachability(NetworkReachability reachability) {
    State().reachability = reachability;
}

std::string_view Application::ReachabilityName(NetworkReachability reachability) {
    switch (reachability) {
    case NetworkReachability::NotReachable:
        return "NotReachable";
    case NetworkReachability::ReachableViaCarrierDataNetwork:
        return "ReachableViaCarrierDataNetwork";
    case NetworkReachability::ReachableViaLocalAreaNetwork:
        return "ReachableViaLocalAreaNetwork";
    }
    return {};
}

NetworkReachability Application::ParseReachability(std::string_view name) {
    for (NetworkReachability r : ALL_REACHABILITIES)
        if (EqualsIgnoreCase(ReachabilityName(r), name)) return r;
    throw std::invalid_argument(fmt::format("unknown network reachability '{}'", name));
}

void Application::Quit(int exitCode) {
    AppState& state = State();
    std::lock_guard lock(state.quitMutex);
    // The lock makes this test and the two stores one step, so two threads quitting at once cannot
    // mix their codes. After Quit(3), a Quit(0) returns here and the code stays 3.
    if (state.quit) return;
    // Code before flag: whoever sees the flag sees its code.
    state.exitCode = exitCode;
    state.quit = true;
}

bool Application::quitRequested() {
    return State().quit;
}

// Also 0 when no quit was requested, so check quitRequested first to tell the two apart.
int Application::exitCode() {
    return State().exitCode;
}

// Takes the same mutex as Quit, so a request comes wholly before the clearing or wholly after it.
// Afterwards the next Quit counts as the first again.
void Application::ClearQuit() {
    AppState& state = State();
    std::lock_guard lock(state.quitMutex);
    state.quit = false;
    state.exitCode = 0;
}

bool Application::isFocused() {
    return State().focused.load();
}
bool Application::isPaused() {
    return State().paused.load();
}
void Application::SetFocused(bool focused) {
    State().focused = focused;
}
// Also changes what Analytics::sessionState reports.
void Application::SetPaused(bool paused) {
    State().paused = paused;
}

int Application::targetFrameRate() {
    return State().targetFrameRate.load();
}
// Stored as given, without a range check, so whoever reads it has to handle zero and negative
// values.
void Application::SetTargetFrameRate(int framesPerSecond) {
    State().targetFrameRate = framesPerSecond;
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Application) {
    using A = Application;
    using P = RuntimePlatform;
    R::Enum<P>("Engine.RuntimePlatform")
        .Value("LinuxPlayer", P::LinuxPlayer)
        .Value("LinuxEditor", P::LinuxEditor)
        .Value("WindowsPlayer", P::WindowsPlayer)
        .Value("WindowsEditor", P::WindowsEditor)
        .Value("OSXPlayer", P::OSXPlayer)
        .Value("OSXEditor", P::OSXEditor)
        .Value("Android", P::Android)
        .Value("IPhonePlayer", P::IPhonePlayer)
        .Value("WebGLPlayer", P::WebGLPlayer);
    R::Enum<NetworkReachability>("Engine.NetworkReachability")
        .Value("NotReachable", NetworkReachability::NotReachable)
        .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
        .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);
    // Reachability, focus and pause are declared with a getter alone, as the host sets them.
    // platformName goes through a lambda to turn its string_view into an owned string. Quit
    // appears twice because a C++ default argument is not part of the function's type, so the form
    // without arguments needs its own entry.
    R::Static<A>("Engine.Application")
        .StaticProperty<&A::dataPath>("dataPath")
        .StaticProperty<&A::streamingAssetsPath>("streamingAssetsPath")
        .StaticProperty<&A::persistentDataPath>("persistentDataPath")
        .StaticProperty<&A::temporaryCachePath>("temporaryCachePath")
        .StaticProperty<&A::identifier>("identifier")
        .StaticProperty<&A::version>("version")
        .StaticProperty<&A::platform>("platform")
        .StaticProperty<&A::isEditor>("isEditor")
        .StaticProperty<&A::isMobilePlatform>("isMobilePlatform")
        .StaticProperty<&A::internetReachability>("internetReachability")
        .StaticProperty<&A::isFocused>("isFocused")
        .StaticProperty<&A::isPaused>("isPaused")
        .StaticProperty("platformName", [] { return std::string(A::platformName()); })
        .StaticProperty<&A::targetFrameRate, &A::SetTargetFrameRate>("targetFrameRate")
        .Static("Quit", [] { A::Quit(); })
        .Static("Quit", [](int exitCode) { A::Quit(exitCode); }, {"exitCode"});
}

} // namespace Engine
