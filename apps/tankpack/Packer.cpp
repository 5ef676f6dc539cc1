/*
 * Turns a source tree into bundle archives, a manifest archive and an index. Pack drives it:
 * FindBundles lists the bundle folders, ReadEntries loads their files and compiles scripts, and
 * TransitiveDependencies works out the load orders for the manifest. The archives are then built
 * in memory and passed to CheckContent, and only after that is the output folder touched. Faults
 * found on the way are thrown as PackError, with exceptions from building and writing converted to
 * it. Paths are sorted before use, so the order of bundles and entries does not depend on the file
 * system.
 */
#include "Packer.h"

#include "ContentCheck.h"

#include "engine/assets/FileBytes.h"
#include "resources/AssetFileInfo.h"
#include "resources/BundleWriter.h"
#include "resources/GameUtilFiles.h"
#include "shell/AppConst.h"

#include <fmt/format.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace Tools {

namespace {

namespace fs = std::filesystem;

struct SourceBundle {
    std::string name;
    fs::path folder;
    std::vector<std::string> dependencies;
    std::vector<Game::BundleWriter::Entry> entries;
    long long bytesIn = 0;
};

std::string ReadFile(const fs::path& path) {
    std::string why;
    std::optional<std::string> bytes = Engine::FileBytes::TryRead(path.string(), why);
    if (!bytes) throw PackError(fmt::format("{}: cannot read the file: {}", path.string(), why));
    return std::move(*bytes);
}

// A link could make the pack read a file or a whole folder from outside the source tree into an archive;
// the tree takes only plain files and folders.
void RefuseLink(const fs::directory_entry& item) {
    if (item.is_symlink())
        throw PackError(fmt::format("{}: a symbolic link; the source tree takes only files and folders",
                                    item.path().string()));
}

// A folder is a bundle when it holds a file of its own (a bundle.json counts); folders with only folders
// inside group bundles (so "patterns/7" is a bundle inside the group "patterns"). The script bundle is one
// whatever its layout.
bool IsBundleFolder(const fs::path& root, const fs::path& folder) {
    // Asked first, because a script folder holding only subfolders would otherwise be taken for a
    // group and split up.
    if (fs::relative(folder, root).generic_string() == Game::AppConst::ScriptBundle) return true;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.is_regular_file()) return true;
    return false;
}

// Stops descending at a bundle, so folders below one become part of its entries and never bundles
// of their own. Files lying directly in the source root belong to no bundle and are passed over.
void FindBundles(const fs::path& root, const fs::path& folder, std::vector<SourceBundle>& out) {
    std::vector<fs::path> children;
    for (const auto& item : fs::directory_iterator(folder)) {
        RefuseLink(item);
        if (item.is_directory()) children.push_back(item.path());
    }
    // Directory iteration has no defined order; sorting keeps the pack order the same from run to
    // run.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        if (IsBundleFolder(root, child))
            out.push_back({fs::relative(child, root).generic_string(), child, {}, {}, 0});
        else
            FindBundles(root, child, out);
    }
}

// Returns the list as written, duplicates included; TransitiveDependencies drops repeats. A file
// without the member gives an empty list, and an unknown member is refused so that a misspelled
// key cannot silently lose the dependencies.
std::vector<std::string> ReadBundleJson(const fs::path& file, const std::string& bundle) {
    // The false turns parse exceptions off, so bad JSON comes back as a discarded value and gets a
    // message naming the file.
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(file), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw PackError(fmt::format("{}: not a JSON object", file.string()));
    std::vector<std::string> deps;
    for (const auto& [key, value] : doc.items()) {
        if (key != "dependencies")
            throw PackError(fmt::format("{}: unknown member \"{}\"", file.string(), key));
        if (!value.is_array())
            throw PackError(fmt::format("{}: \"dependencies\" is not a list", file.string()));
        for (const auto& dep : value) {
            if (!dep.is_string() || dep.get<std::string>().empty())
                throw PackError(fmt::format("{}: a dependency is not a bundle name", file.string()));
            if (dep.get<std::string>() == bundle)
                throw PackError(fmt::format("{}: bundle '{}' depends on itself", file.string(), bundle));
            deps.push_back(dep.get<std::string>());
        }
    }
    return deps;
}

struct Dump {
    static int Write(lua_State*, const void* p, size_t size, void* target) {
        static_cast<std::string*>(target)->append(static_cast<const char*>(p), size);
        return 0;
    }
};

// LuaJIT bytecode of a script; a compile error names the file and the line (Lua's own message does).
std::string CompileLua(const std::string& source, const std::string& chunkName) {
    // A new state for each call keeps scripts apart. The script is only loaded, never run.
    lua_State* L = luaL_newstate();
    if (!L) throw PackError("cannot start LuaJIT");
    std::string bytecode;
    // The leading @ tells Lua that the chunk name is a file name, so messages show it as a path
    // instead of as quoted source.
    const int status = luaL_loadbuffer(L, source.data(), source.size(), ("@" + chunkName).c_str());
    if (status != 0) {
        // The message belongs to the Lua state, so it is copied before lua_close frees it.
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        lua_close(L);
        throw PackError(fmt::format("script does not compile: {}", message));
    }
    lua_dump(L, &Dump::Write, &bytecode);
    lua_close(L);
    return bytecode;
}

void ReadEntries(SourceBundle& bundle, const PackOptions& options) {
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(bundle.folder)) {
        RefuseLink(item);
        if (item.is_regular_file()) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    const bool scripts = bundle.name == Game::AppConst::ScriptBundle;
    std::map<std::string, std::string> modules; // entry -> source file, to find two of one name
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, bundle.folder).generic_string();
        // Only a bundle.json at the top of the bundle holds its settings; one in a subfolder is
        // packed as a plain entry.
        if (relative == "bundle.json") {
            bundle.dependencies = ReadBundleJson(file, bundle.name);
            continue;
        }
        std::string bytes = ReadFile(file);
        // Counted before compiling, so this is the size of the source; bundle.json is left out.
        bundle.bytesIn += static_cast<long long>(bytes.size());
        // Other files in the script bundle, and .lua files in other bundles, fall through and are
        // packed unchanged under their relative path.
        if (scripts && file.extension() == ".lua") {
            // Modules are found by the last component of their name: a/b/c.lua is "c.gc64.bytes".
            const std::string entry = file.stem().string() + ".gc64.bytes";
            // emplace leaves the first file in place on a clash, so the message can name both:
            // a/init.lua and b/init.lua would both be init.gc64.bytes.
            auto [it, fresh] = modules.emplace(entry, relative);
            if (!fresh)
                throw PackError(fmt::format("bundle '{}': modules '{}' and '{}' would both be '{}'",
                                            bundle.name, it->second, relative, entry));
            try {
                // Checked under the file's own name, so a compile error names the file on disk.
                CompileLua(bytes, relative);
                // Kept under the loader's chunk name (a/b/c.gc64.bytes), which runtime errors and traces
                // show with their line numbers.
                if (!options.keepSource) {
                    const fs::path module = fs::path(relative).replace_extension();
                    bytes = CompileLua(bytes, module.generic_string() + ".gc64.bytes");
                }
            } catch (const PackError& e) {
                throw PackError(fmt::format("bundle '{}': {}", bundle.name, e.what()));
            }
            bundle.entries.push_back({entry, std::move(bytes)});
            continue;
        }
        bundle.entries.push_back({relative, std::move(bytes)});
    }
}

} // namespace

// Walks the graph depth-first from each bundle and adds a dependency after the walk below it
// returns. With a -> b, c and both b and c -> d, the list for a is d, b, c: d is reached twice but
// added once. A bundle does not appear in its own list.
std::map<std::string, std::vector<std::string>>
TransitiveDependencies(const std::map<std::string, std::vector<std::string>>& direct) {
    std::map<std::string, std::vector<std::string>> result;
    // Depth-first, dependencies before dependents; `stack` is the current chain, for naming a cycle.
    std::vector<std::string> stack;
    std::function<void(const std::string&, std::vector<std::string>&, std::set<std::string>&)> visit =
        [&](const std::string& name, std::vector<std::string>& order, std::set<std::string>& seen) {
            // Tested before the lookup, so a name already on the chain ends the recursion. For x
            // -> a -> b -> a the chain is x, a, b and the message starts at a, leaving out x.
            auto at = std::find(stack.begin(), stack.end(), name);
            if (at != stack.end()) {
                std::string cycle;
                for (auto it = at; it != stack.end(); ++it)
                    cycle += *it + " -> ";
                throw PackError(fmt::format("dependency cycle: {}{}", cycle, name));
            }
            auto it = direct.find(name);
            if (it == direct.end())
                throw PackError(fmt::format("bundle '{}' depends on '{}', which does not exist",
                                            stack.empty() ? name : stack.back(), name));
            stack.push_back(name);
            for (const std::string& dep : it->second) {
                visit(dep, order, seen);
                if (seen.insert(dep).second) order.push_back(dep);
            }
            stack.pop_back();
        };
    for (const auto& [name, deps] : direct) {
        // Fresh for each bundle: a list must be complete by itself, whatever earlier walks have
        // seen.
        std::vector<std::string> order;
        std::set<std::string> seen;
        visit(name, order, seen);
        result[name] = std::move(order);
    }
    return result;
}

PackSummary Pack(const std::string& src, const std::string& out, const PackOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw PackError(fmt::format("{}: not a folder", src));
    std::vector<SourceBundle> bundles;
    FindBundles(src, src, bundles);
    if (bundles.empty()) throw PackError(fmt::format("{}: no bundle folders", src));

    std::map<std::string, std::vector<std::string>> direct;
    for (SourceBundle& bundle : bundles) {
        // The manifest and the index are JSON, which holds only UTF-8 text.
        try {
            (void)nlohmann::json(bundle.name).dump();
        } catch (const nlohmann::json::exception&) {
            throw PackError(fmt::format("{}: the bundle name is not UTF-8 text", bundle.folder.string()));
        }
        // Sharing the name would make both write the same .ab file and the same index key, the
        // manifest replacing the bundle.
        if (bundle.name == Game::AppConst::AssetBundleManifestFile)
            throw PackError(fmt::format("{}: the bundle name '{}' is taken by the manifest",
                                        bundle.folder.string(), bundle.name));
        // Must come before the next line, since it is what fills in the dependencies.
        ReadEntries(bundle, options);
        direct[bundle.name] = bundle.dependencies;
    }
    const auto transitive = TransitiveDependencies(direct);

    nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order and the map is sorted, so members are in name order. A
    // bundle without dependencies gets an empty list.
    for (const auto& [name, deps] : transitive)
        manifest[name] = deps;

    // Every archive is made and checked in memory before the first file is written.
    const std::string manifestText = manifest.dump(1);
    std::vector<CheckedBundle> archives;
    try {
        // Archive i belongs to bundle i and the manifest goes last; the write loop at the end
        // relies on both.
        for (const SourceBundle& bundle : bundles)
            archives.push_back({bundle.name, bundle.folder.string(),
                                Game::BundleWriter::ArchiveBytes(bundle.entries),
                                transitive.at(bundle.name)});
        archives.push_back({Game::AppConst::AssetBundleManifestFile,
                            "manifest",
                            Game::BundleWriter::ArchiveBytes({{"AssetBundleManifest.json", manifestText}}),
                            {}});
    } catch (const std::runtime_error& e) {
        throw PackError(e.what());
    }
    CheckContent(archives);

    fs::create_directories(out, ec);
    if (ec) throw PackError(fmt::format("{}: {}", out, ec.message()));
    PackSummary summary;
    std::map<std::string, Game::AssetFileInfo> index;
    const int total = static_cast<int>(archives.size());
    auto write = [&](const CheckedBundle& archive, std::size_t entries, long long in) {
        Game::AssetFileInfo info;
        info.h = archive.name + ".ab";
        const fs::path file = fs::path(out) / info.h;
        try {
            // A grouped bundle such as "patterns/7" goes to patterns/7.ab, so its folder has to
            // exist first.
            fs::create_directories(file.parent_path());
            Game::BundleWriter::WriteFileAtomically(file.string(), archive.archive);
        } catch (const std::exception& e) {
            throw PackError(e.what());
        }
        const auto size = static_cast<long long>(archive.archive.size());
        // The size goes in as a 32-bit number, so larger ones are capped: 3000000000 is recorded
        // as 2147483647. The summary keeps the full size.
        info.s = static_cast<std::int32_t>(std::min<long long>(size, INT32_MAX));
        info.v = Game::GameUtilFiles::md5(archive.archive);
        index[archive.name] = info;
        ++summary.bundles;
        summary.files += static_cast<int>(entries);
        summary.bytesIn += in;
        summary.bytesOut += size;
        if (options.progress)
            options.progress(fmt::format("[{}/{}] {}: {} files, {} -> {} bytes", summary.bundles, total,
                                         archive.name, entries, in, size));
    };
    for (std::size_t i = 0; i < bundles.size(); ++i)
        write(archives[i], bundles[i].entries.size(), bundles[i].bytesIn);
    write(archives.back(), 1, static_cast<long long>(manifestText.size()));
    try {
        const std::string indexPath = (fs::path(out) / "files").string();
        Game::BundleWriter::WriteIndex(indexPath, index);
        summary.bytesOut += static_cast<long long>(fs::file_size(indexPath));
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    return summary;
}

} // namespace Tools
