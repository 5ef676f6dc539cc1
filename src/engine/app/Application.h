#pragma once

#include <string>
#include <string_view>

namespace Engine {

enum class RuntimePlatform {
    LinuxPlayer,
    LinuxEditor,
    WindowsPlayer,
    WindowsEditor,
    OSXPlayer,
    OSXEditor,
    Android,
    IPhonePlayer,
    WebGLPlayer
};

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct ApplicationConfig {
    std::string dataPath;            // empty: the working directory
    std::string streamingAssetsPath; // empty: dataPath + "/StreamingAssets"
    std::string persistentDataPath;  // empty: $XDG_DATA_HOME/<identifier> or ~/.local/share/<identifier>
    std::string temporaryCachePath;  // empty: /tmp/<identifier>
    std::string identifier = "com.tank.client";
    std::string version = "1.0.0";
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
};

// The application environment. Paths and names are set at start-up; the quit request, focus, pause,
// reachability and frame rate may be read from any thread.
class Application {
public:
    // Makes every path absolute and fills the empty ones; creates the persistent and cache folders (a
    // failure there is logged, not thrown). Until called, the defaults of ApplicationConfig apply.
    // Throws std::invalid_argument for an empty identifier.
    static void Configure(const ApplicationConfig& config);
    // The configuration in force, paths resolved.
    static ApplicationConfig configuration();

    static std::string dataPath();
    static std::string streamingAssetsPath();
    static std::string persistentDataPath();
    static std::string temporaryCachePath();
    static std::string identifier();
    static std::string version();

    static RuntimePlatform platform();
    static bool isEditor();
    static bool IsMobile(RuntimePlatform platform);
    static bool isMobilePlatform() { return IsMobile(platform()); }
    // "LinuxPlayer", "Android", "IPhonePlayer", ...
    static std::string_view platformName() { return PlatformName(platform()); }
    static std::string_view PlatformName(RuntimePlatform platform);
    // The exact name, any case; throws std::invalid_argument naming the text otherwise.
    static RuntimePlatform ParsePlatform(std::string_view name);

    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);
    static std::string_view ReachabilityName(NetworkReachability reachability);
    // The enumerator name, any case; throws std::invalid_argument naming the text otherwise.
    static NetworkReachability ParseReachability(std::string_view name);

    // Asks the frame loop to end the run. The first request's code stands until ClearQuit.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    static void ClearQuit();

    static bool isFocused();
    static bool isPaused();
    // Set by the frame loop.
    static void SetFocused(bool focused);
    static void SetPaused(bool paused);

    // -1 (the default) or 0: no target, frames run as fast as the loop allows.
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);
};

} // namespace Engine
