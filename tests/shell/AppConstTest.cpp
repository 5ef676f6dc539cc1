/*
 * Checks the app's fixed names and its folder paths. Compute is called directly with a data, a
 * streaming and a persistent directory, and its seven results are compared with literal paths. The
 * accessors take those directories from Application instead and keep what their first read
 * produced, so they are tested in a child process that configures, reads, configures again and
 * reads once more.
 */
#include "shell/AppConst.h"

#include "engine/app/Application.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using Game::AppConst;

TEST(AppConst, FixedValues) {
    EXPECT_EQ(AppConst::Platform, "Android");
    // Compared with Platform and not with a second literal, because the manifest's name has to
    // follow the platform's.
    EXPECT_EQ(AppConst::AssetBundleManifestFile, AppConst::Platform);
    EXPECT_EQ(AppConst::ScriptBundle, "scripts");
    EXPECT_TRUE(AppConst::LuaBundleMode);
}

TEST(AppConst, ComputeFormatsAndNormalisesTheFolders) {
    // The relative cases resolve against this folder, so it is read at run time. generic_string
    // gives forward slashes, as the normalised values have.
    const std::string cwd = std::filesystem::current_path().generic_string();
    const struct {
        const char* data;
        const char* streaming;
        const char* persistent;
        AppConst::Paths expected;
    } cases[] = {
        {"/game/Data",
         "/game/Data/StreamingAssets",
         "/home/u/.local/share/tank",
         {"/www/assets/Android/", "/game/AssetsBuild/Android/", "/game/AssetsBuildMD5/Android/",
          "/game/AssetsBuildMD5ScriptOnly/Android/", "/game/Data/StreamingAssets/Android/",
          "/game/Data/Scripts/Lua/", "/home/u/.local/share/tank/assets/Android/"}},
        {"/a/b/c/d/Data",
         "/s",
         "/p",
         {"/a/b/www/assets/Android/", "/a/b/c/d/AssetsBuild/Android/", "/a/b/c/d/AssetsBuildMD5/Android/",
          "/a/b/c/d/AssetsBuildMD5ScriptOnly/Android/", "/s/Android/", "/a/b/c/d/Data/Scripts/Lua/",
          "/p/assets/Android/"}},
        // A trailing slash doubles up in the plain values and collapses in the normalised ones.
        {"/game/Data/",
         "/s/",
         "/p/",
         {"/www/assets/Android/", "/game/AssetsBuild/Android/", "/game/AssetsBuildMD5/Android/",
          "/game/AssetsBuildMD5ScriptOnly/Android/", "/s//Android/", "/game/Data//Scripts/Lua/",
          "/p//assets/Android/"}},
        // Backslashes become slashes only in the normalised values.
        {"C:\\game\\Data",
         "C:\\game\\Data\\StreamingAssets",
         "C:\\Users\\u",
         {"C:/www/assets/Android/", "C:/game/AssetsBuild/Android/", "C:/game/AssetsBuildMD5/Android/",
          "C:/game/AssetsBuildMD5ScriptOnly/Android/", "C:\\game\\Data\\StreamingAssets/Android/",
          "C:\\game\\Data/Scripts/Lua/", "C:\\Users\\u/assets/Android/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const AppConst::Paths p = AppConst::Compute(c.data, c.streaming, c.persistent);
        // Comparing field by field lets a failure name the path that differs.
        EXPECT_EQ(p.WebResourcePath, c.expected.WebResourcePath);
        EXPECT_EQ(p.BuildAssetPath, c.expected.BuildAssetPath);
        EXPECT_EQ(p.BuildMD5AssetPath, c.expected.BuildMD5AssetPath);
        EXPECT_EQ(p.BuildMD5AssetScriptOnlyPath, c.expected.BuildMD5AssetScriptOnlyPath);
        EXPECT_EQ(p.StreamingAssetsPath, c.expected.StreamingAssetsPath);
        EXPECT_EQ(p.LuaSourceDir, c.expected.LuaSourceDir);
        EXPECT_EQ(p.AssetDownloadPath, c.expected.AssetDownloadPath);
    }

    // A relative data directory is taken from the working directory.
    const AppConst::Paths relative = AppConst::Compute("Data", "S", "P");
    // One level up from the working directory's Data folder is the working directory itself.
    EXPECT_EQ(relative.BuildAssetPath, cwd + "/AssetsBuild/Android/");
    // The Lua folder is a plain join, so it stays relative and never picks up the working
    // directory.
    EXPECT_EQ(relative.LuaSourceDir, "Data/Scripts/Lua/");
    // Three levels up from Data/x/y end at the working directory, so the web folder sits directly
    // below it.
    EXPECT_EQ(AppConst::Compute("Data/x/y", "S", "P").WebResourcePath, cwd + "/www/assets/Android/");
}

// In a fresh process (the values are computed once per process): the directories configured before the
// first read decide, and a later configuration does not change them.
TEST(AppConst, AccessorsComeFromTheDirectoriesOfTheFirstRead) {
    // The threadsafe style runs the test program anew for the child, so its statics start
    // uncomputed. A plain fork would inherit values that earlier tests had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not reach the parent, so the outcome is folded into
    // the exit code: 0 if both reads match, else 1. `expected` is computed before the second
    // Configure and therefore stands for the first directories. The temporary folder is removed by
    // hand before std::exit, which does not run the destructors of locals.
    EXPECT_EXIT(
        {
            const std::filesystem::path root = UniqueTempDir("appconst_first_read");
            Engine::ApplicationConfig config = Engine::Application::configuration();
            config.dataPath = (root / "first" / "Data").string();
            config.streamingAssetsPath = (root / "first" / "S").string();
            config.persistentDataPath = (root / "first" / "P").string();
            config.temporaryCachePath = (root / "first" / "T").string();
            Engine::Application::Configure(config);
            const AppConst::Paths expected =
                AppConst::Compute(Engine::Application::dataPath(), Engine::Application::streamingAssetsPath(),
                                  Engine::Application::persistentDataPath());
            const bool first =
                AppConst::WebResourcePath() == expected.WebResourcePath &&
                AppConst::BuildAssetPath() == expected.BuildAssetPath &&
                AppConst::BuildMD5AssetPath() == expected.BuildMD5AssetPath &&
                AppConst::BuildMD5AssetScriptOnlyPath() == expected.BuildMD5AssetScriptOnlyPath &&
                AppConst::StreamingAssetsPath() == expected.StreamingAssetsPath &&
                AppConst::LuaSourceDir() == expected.LuaSourceDir &&
                AppConst::AssetDownloadPath() == expected.AssetDownloadPath;
            config.dataPath = (root / "second" / "Data").string();
            config.streamingAssetsPath = (root / "second" / "S").string();
            config.persistentDataPath = (root / "second" / "P").string();
            Engine::Application::Configure(config);
            const bool kept = AppConst::BuildAssetPath() == expected.BuildAssetPath &&
                              AppConst::StreamingAssetsPath() == expected.StreamingAssetsPath &&
                              AppConst::AssetDownloadPath() == expected.AssetDownloadPath;
            std::filesystem::remove_all(root);
            std::exit(first && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
