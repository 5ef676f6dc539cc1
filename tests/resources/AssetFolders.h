/*
 * Gives the resource tests their folders on disk and builds small asset packs in them. Root sets
 * up the application paths once, and Shipped and Download pass through it, so Reset finds them
 * configured. PackBuilder gathers bundles and dependencies in memory, and Write then turns them
 * into archives, a JSON manifest and an index.
 */
#pragma once

#include "engine/app/Application.h"
#include "resources/BundleWriter.h"
#include "shell/AppConst.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The folder values are fixed at their first use in a process, so every test of this program shares one
// data, shipped and persistent folder under the process's scratch folder; Reset empties the asset folders.
class AssetFolders {
public:
    static const std::filesystem::path& Root() {
        // The static initializer runs once per process; the streaming and persistent folders are
        // just named here, and Reset creates what it needs.
        static const std::filesystem::path root = [] {
            std::filesystem::path r = UniqueTempDir("resources");
            std::filesystem::remove_all(r);
            std::filesystem::create_directories(r / "data");
            Engine::ApplicationConfig config;
            config.dataPath = (r / "data").string();
            config.streamingAssetsPath = (r / "streaming").string();
            config.persistentDataPath = (r / "persistent").string();
            Engine::Application::Configure(config);
            return r;
        }();
        return root;
    }
    static std::filesystem::path Shipped() {
        Root(); // configures the folders before their first use
        return Game::AppConst::StreamingAssetsPath();
    }
    static std::filesystem::path Download() {
        Root();
        return Game::AppConst::AssetDownloadPath();
    }
    static void Reset() {
        for (const auto& dir : {Shipped(), Download()}) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes can be read back
        // at once.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A pack in one folder: archives, the manifest archive and the index.
struct PackBuilder {
    std::map<std::string, std::vector<Game::BundleWriter::Entry>> bundles;
    std::map<std::string, std::vector<std::string>> dependencies;

    PackBuilder& Bundle(const std::string& name, std::vector<Game::BundleWriter::Entry> entries,
                        std::vector<std::string> deps = {}) {
        bundles[name] = std::move(entries);
        // Adding a name again replaces its entries, but an empty deps list leaves earlier
        // dependencies in place.
        if (!deps.empty()) dependencies[name] = std::move(deps);
        return *this;
    }

    // File names are "<bundle>.ab"; the manifest bundle is "Android".
    std::map<std::string, Game::AssetFileInfo> Write(const std::filesystem::path& folder) const {
        std::map<std::string, Game::AssetFileInfo> index;
        for (const auto& [name, entries] : bundles) {
            const std::filesystem::path file = folder / (name + ".ab");
            // A name such as patterns/7 contains a folder, which has to exist first.
            std::filesystem::create_directories(file.parent_path());
            Game::BundleWriter::WriteArchive(file.string(), entries);
            index[name].h = name + ".ab";
        }
        // Names go in unescaped, so they must hold no quotes or backslashes. Bundle a needing b
        // and c gives {"a":["b","c"]}.
        std::string manifest = "{";
        for (const auto& [name, deps] : dependencies) {
            manifest += (manifest.size() > 1 ? "," : "") + std::string("\"") + name + "\":[";
            for (std::size_t i = 0; i < deps.size(); ++i)
                manifest += (i ? ",\"" : "\"") + deps[i] + "\"";
            manifest += "]";
        }
        manifest += "}";
        Game::BundleWriter::WriteArchive((folder / "Android.ab").string(),
                                         {{"AssetBundleManifest.json", manifest}});
        // Set after the loop, so the name Android belongs to the manifest and replaces any bundle
        // entry of that name.
        index["Android"].h = "Android.ab";
        Game::BundleWriter::WriteIndex((folder / "files").string(), index);
        return index;
    }
};
