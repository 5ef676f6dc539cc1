/*
 * Builds AppConst's folder strings from three base directories. Compute fills in every path,
 * passing the web and build ones through Normalise, and Current keeps the first result for the
 * rest of the process, so a directory changed later has no effect.
 */
#include "shell/AppConst.h"

#include "engine/app/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace Game {

namespace {

// Absolute and lexically normal, every backslash a slash; a trailing "/" is kept. A drive-letter path
// ("C:/...") counts as absolute, with its drive as the root.
std::string Normalise(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string drive;
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        path[2] == '/') {
        // The drive is set aside so that the rest is resolved as a rooted path and absolute() is
        // skipped: "C:\a\..\b\" becomes "/a/../b/", then "/b/", and returns as "C:/b/".
        drive = path.substr(0, 2);
        path.erase(0, 2);
    }
    std::filesystem::path p(path);
    if (drive.empty()) p = std::filesystem::absolute(p);
    return drive + p.lexically_normal().generic_string();
}

} // namespace

AppConst::Paths AppConst::Compute(const std::string& dataDir, const std::string& streamingDir,
                                  const std::string& persistentDir) {
    Paths p;
    // The three ".." climb out of dataDir: "/p/q/r/Data" gives "/p/www/assets/Android/".
    p.WebResourcePath = Normalise(fmt::format("{0}/{1}/{2}/", dataDir, "../../../www/assets", Platform));
    p.BuildAssetPath = Normalise(fmt::format("{0}/../AssetsBuild/{1}/", dataDir, Platform));
    p.BuildMD5AssetPath = Normalise(fmt::format("{0}/../AssetsBuildMD5/{1}/", dataDir, Platform));
    p.BuildMD5AssetScriptOnlyPath =
        Normalise(fmt::format("{0}/../AssetsBuildMD5ScriptOnly/{1}/", dataDir, Platform));
    p.StreamingAssetsPath = fmt::format("{0}/{1}/", streamingDir, Platform);
    p.LuaSourceDir = fmt::format("{0}/{1}/", dataDir, "Scripts/Lua");
    p.AssetDownloadPath = fmt::format("{0}/{1}/{2}/", persistentDir, "assets", Platform);
    return p;
}

const AppConst::Paths& AppConst::Current() {
    static const Paths paths =
        Compute(Engine::Application::dataPath(), Engine::Application::streamingAssetsPath(),
                Engine::Application::persistentDataPath());
    return paths;
}

} // namespace Game
