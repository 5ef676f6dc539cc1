#pragma once

#include <string>

namespace Game {

// Folders, platform name and script mode. The folder values derive from the engine's data, shipped-files
// and persistent directories; they are computed on first use, after the command line has set those.
class AppConst {
public:
    AppConst() = delete;

    static inline const std::string Platform = "Android";
    // Index name of the archive that holds the archive dependency manifest: the platform name.
    static inline const std::string AssetBundleManifestFile = "Android";
    static inline const std::string ScriptBundle = "scripts";
    // true: scripts come from the script archive; false: from LuaSourceDir.
    static inline bool LuaBundleMode = true;

    struct Paths {
        std::string WebResourcePath;
        std::string BuildAssetPath;
        std::string BuildMD5AssetPath;
        std::string BuildMD5AssetScriptOnlyPath;
        std::string StreamingAssetsPath;
        std::string LuaSourceDir;
        std::string AssetDownloadPath;
    };

    // Every folder value from the three directories. The build and web paths are made absolute with
    // backslashes turned into slashes; the others are the directories joined as they are.
    static Paths Compute(const std::string& dataDir, const std::string& streamingDir,
                         const std::string& persistentDir);

    static const std::string& WebResourcePath() { return Current().WebResourcePath; }
    static const std::string& BuildAssetPath() { return Current().BuildAssetPath; }
    static const std::string& BuildMD5AssetPath() { return Current().BuildMD5AssetPath; }
    static const std::string& BuildMD5AssetScriptOnlyPath() { return Current().BuildMD5AssetScriptOnlyPath; }
    static const std::string& StreamingAssetsPath() { return Current().StreamingAssetsPath; }
    static const std::string& LuaSourceDir() { return Current().LuaSourceDir; }
    static const std::string& AssetDownloadPath() { return Current().AssetDownloadPath; }

private:
    // Computed once, from Engine::Application's directories at the time of the first call.
    static const Paths& Current();
};

} // namespace Game
