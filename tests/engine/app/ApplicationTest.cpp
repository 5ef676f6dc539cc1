/*
 * Checks how Application turns a configuration into paths, platform facts and run-time flags.
 * Application keeps its state in statics shared by the whole process, so the fixture saves the
 * configuration before a test and afterwards puts it back together with the quit, focus, pause and
 * frame rate settings. Tests that depend on environment variables change them through a scoped
 * helper, and files go below a temporary root, apart from the derived cache folder in /tmp.
 */
#include "engine/app/Application.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace Engine {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied into a string
    // because the pointer from getenv may no longer be valid after setenv.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the earlier value, or removes the variable if there was none, so a test that
    // returns early still leaves the environment as it was.
    ~ScopedEnv() {
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* _name;
    // Empty optional means the variable was not set, which differs from being set to an empty
    // text.
    std::optional<std::string> _old;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        _saved = Application::configuration();
        _root = UniqueTempDir("application_test");
        // Clears what an earlier, interrupted run may have left under the same name.
        fs::remove_all(_root);
        fs::create_directories(_root);
    }
    // The flags are reset one by one because Configure is given only the saved configuration,
    // which does not hold them. The cache folder needs its own removal, as it lies outside _root.
    void TearDown() override {
        Application::Configure(_saved);
        Application::ClearQuit();
        Application::SetFocused(true);
        Application::SetPaused(false);
        Application::SetTargetFrameRate(-1);
        fs::remove_all(_root);
        fs::remove_all("/tmp/" + _identifier);
    }

    ApplicationConfig _saved;
    // Per process, as the cache folder is derived from it.
    const std::string _identifier = "test.application.id." + std::to_string(::getpid());
    fs::path _root;
};

// Looks at a newly built ApplicationConfig, not at the active one, so it does not depend on what
// was configured before.
TEST_F(ApplicationTest, ConfigDefaults) {
    const ApplicationConfig config;
    EXPECT_EQ(config.identifier, "com.tank.client");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.platform, RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(config.reachability, NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_TRUE(config.dataPath.empty());
}

TEST_F(ApplicationTest, EmptyPathsAreDerivedAndDataPathMadeAbsolute) {
    // Points the persistent folder into the temporary root; otherwise Configure would work in the
    // real user's data folder.
    ScopedEnv xdg("XDG_DATA_HOME", (_root / "xdg").c_str());
    const fs::path cwd = fs::current_path();
    // The relative data path is resolved against the working directory at the time of Configure.
    // Going back to the old directory before the checks shows that the stored path is absolute and
    // no longer follows it.
    fs::current_path(_root);
    ApplicationConfig config;
    config.dataPath = "content/data/";
    config.identifier = _identifier;
    config.version = "2.3.4";
    Application::Configure(config);
    fs::current_path(cwd);

    // The trailing slash of "content/data/" is dropped, so appending "/StreamingAssets" gives a
    // single separator.
    const std::string data = (_root / "content" / "data").string();
    EXPECT_EQ(Application::dataPath(), data);
    EXPECT_EQ(Application::streamingAssetsPath(), data + "/StreamingAssets");
    EXPECT_EQ(Application::persistentDataPath(), (_root / "xdg" / _identifier).string());
    EXPECT_EQ(Application::temporaryCachePath(), "/tmp/" + _identifier);
    // The test creates neither folder itself; both exist as a result of configuring.
    EXPECT_TRUE(fs::is_directory(Application::persistentDataPath()));
    EXPECT_TRUE(fs::is_directory(Application::temporaryCachePath()));
    EXPECT_EQ(Application::identifier(), _identifier);
    EXPECT_EQ(Application::version(), "2.3.4");
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Application::platformName(), "LinuxPlayer");
    EXPECT_FALSE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(ApplicationTest, WithoutXdgDataHomeThePersistentFolderIsUnderHome) {
    // Null unsets the variable, which makes the lookup fall back to .local/share below HOME.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", (_root / "home").c_str());
    ApplicationConfig config;
    config.dataPath = _root.string();
    config.identifier = _identifier;
    Application::Configure(config);
    EXPECT_EQ(Application::persistentDataPath(), (_root / "home/.local/share" / _identifier).string());
}

TEST_F(ApplicationTest, GivenPathsAreKept) {
    ApplicationConfig config;
    config.dataPath = (_root / "d").string();
    config.streamingAssetsPath = (_root / "s").string();
    config.persistentDataPath = (_root / "p").string();
    config.temporaryCachePath = (_root / "c").string();
    config.platform = RuntimePlatform::Android;
    config.reachability = NetworkReachability::NotReachable;
    Application::Configure(config);
    EXPECT_EQ(Application::streamingAssetsPath(), config.streamingAssetsPath);
    EXPECT_EQ(Application::persistentDataPath(), config.persistentDataPath);
    EXPECT_EQ(Application::temporaryCachePath(), config.temporaryCachePath);
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_EQ(Application::platformName(), "Android");
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
    // Reachability can change while running, without another Configure.
    Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);

    ApplicationConfig unnamed;
    // Derived folders end in the identifier, so a configuration without one is refused.
    unnamed.identifier.clear();
    EXPECT_THROW(Application::Configure(unnamed), std::invalid_argument);
}

TEST_F(ApplicationTest, PlatformTable) {
    // WebGLPlayer is neither mobile nor editor, so a false for one flag does not imply a true for
    // the other.
    const struct {
        RuntimePlatform platform;
        const char* name;
        bool mobile, editor;
    } cases[] = {{RuntimePlatform::LinuxPlayer, "LinuxPlayer", false, false},
                 {RuntimePlatform::LinuxEditor, "LinuxEditor", false, true},
                 {RuntimePlatform::WindowsPlayer, "WindowsPlayer", false, false},
                 {RuntimePlatform::WindowsEditor, "WindowsEditor", false, true},
                 {RuntimePlatform::OSXPlayer, "OSXPlayer", false, false},
                 {RuntimePlatform::OSXEditor, "OSXEditor", false, true},
                 {RuntimePlatform::Android, "Android", true, false},
                 {RuntimePlatform::IPhonePlayer, "IPhonePlayer", true, false},
                 {RuntimePlatform::WebGLPlayer, "WebGLPlayer", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Application::IsMobile(c.platform), c.mobile);
        EXPECT_EQ(Application::PlatformName(c.platform), c.name);
        EXPECT_EQ(Application::ParsePlatform(c.name), c.platform);
        // Starts from the active configuration so that the platform is the one setting that
        // differs. The static helpers above take the platform as an argument, while isEditor and
        // isMobilePlatform read the configured one.
        ApplicationConfig config = Application::configuration();
        config.platform = c.platform;
        Application::Configure(config);
        EXPECT_EQ(Application::isEditor(), c.editor);
        EXPECT_EQ(Application::isMobilePlatform(), c.mobile);
    }
    // Parsing ignores case for platforms and reachability alike, but unknown names throw instead
    // of falling back to a default.
    EXPECT_EQ(Application::ParsePlatform("android"), RuntimePlatform::Android);
    EXPECT_THROW(Application::ParsePlatform("Amiga"), std::invalid_argument);
    EXPECT_EQ(Application::ParseReachability("notreachable"), NetworkReachability::NotReachable);
    EXPECT_EQ(Application::ReachabilityName(NetworkReachability::ReachableViaCarrierDataNetwork),
              "ReachableViaCarrierDataNetwork");
    EXPECT_THROW(Application::ParseReachability("wifi"), std::invalid_argument);
}

TEST_F(ApplicationTest, TheFirstQuitRequestFromAnyThreadStandsUntilCleared) {
    EXPECT_FALSE(Application::quitRequested());
    // Joining before the next call fixes the order: 4 is certainly first, and the later 9 must not
    // replace it.
    std::thread([] { Application::Quit(4); }).join();
    Application::Quit(9);
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 4);
    Application::ClearQuit();
    EXPECT_FALSE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 0);
    // A request without a code also exits with 0, so quitRequested, not exitCode, tells whether
    // quitting was asked for.
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 0);
}

TEST_F(ApplicationTest, FrameLoopFlags) {
    // These starting values hold because TearDown restores focus and pause after each test.
    EXPECT_TRUE(Application::isFocused());
    EXPECT_FALSE(Application::isPaused());
    Application::SetFocused(false);
    Application::SetPaused(true);
    Application::SetTargetFrameRate(30);
    EXPECT_FALSE(Application::isFocused());
    EXPECT_TRUE(Application::isPaused());
    EXPECT_EQ(Application::targetFrameRate(), 30);
}

} // namespace
} // namespace Engine
