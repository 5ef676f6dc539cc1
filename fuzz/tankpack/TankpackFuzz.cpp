// Input: a content source tree, one line per item, written to a scratch folder of this process and packed.
//   > PATH        a file; the lines after it, up to the next item, are its bytes
//   / PATH        a folder
//   @ PATH TARGET a symbolic link; $OUTSIDE in TARGET is a folder beside the source holding a marked file
// Packing either fails with a PackError, or every archive entry reads back equal to a plain file of the
// source tree, every file is in its archive, and the folder outside is left as it was.
#include "Packer.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Debug.h"
#include "shell/AppConst.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "tankpack oracle: %s\n", what.c_str());
    __builtin_trap();
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Relative paths that stay inside the source: the harness itself must write nowhere else.
bool Inside(std::string_view path) {
    if (path.empty() || path.size() > 120 || path.front() == '/') return false;
    for (const auto& part : fs::path(path))
        if (part == ".." || part == ".") return false;
    return true;
}

// Files of a folder tree and their bytes, links not followed: what must stay as it was.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        files[fs::relative(item.path(), root).generic_string()] = item.is_symlink()        ? "link"
                                                                  : item.is_regular_file() ? Read(item.path())
                                                                                           : "folder";
    return files;
}

// True when `path`, and every folder between `root` and it, is what it says and no link.
bool PlainBelow(const fs::path& root, const fs::path& path) {
    fs::path at = root;
    for (const auto& part : fs::relative(path, root)) {
        at /= part;
        std::error_code ec;
        if (fs::symlink_status(at, ec).type() == fs::file_type::symlink || ec) return false;
    }
    return true;
}

// Creates the folders from `root` down to `folder`, refusing to pass through a link or a file: the harness
// itself writes only into the source.
bool MakeFolders(const fs::path& root, const fs::path& folder) {
    fs::path at = root;
    for (const auto& part : fs::relative(folder, root)) {
        if (part == ".") continue;
        at /= part;
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(at, ec).type();
        if (type == fs::file_type::not_found) {
            if (!fs::create_directory(at, ec) || ec) return false;
        } else if (type != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

// Open descriptors of this process: packing must give back every one it opened.
int OpenDescriptors() {
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

struct Scratch {
    fs::path root, src, out, outside;
    std::map<std::string, std::string> outsideFiles;
};

Scratch& TheScratch() {
    static Scratch scratch = [] {
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        Scratch s;
        s.root = fs::temp_directory_path() / ("tankpack-fuzz-" + std::to_string(::getpid()));
        s.src = s.root / "src";
        s.out = s.root / "out";
        s.outside = s.root / "outside";
        // libFuzzer ends a run without the exit handlers: scratch folders of gone processes stay behind.
        for (const auto& item : fs::directory_iterator(fs::temp_directory_path())) {
            const std::string name = item.path().filename().string();
            if (name.starts_with("tankpack-fuzz-") && !fs::exists("/proc/" + name.substr(14)))
                fs::remove_all(item.path());
        }
        fs::remove_all(s.root);
        fs::create_directories(s.outside / "folder");
        Write(s.outside / "secret.txt", "outside the source");
        Write(s.outside / "folder" / "inner.txt", "outside the source, in a folder");
        s.outsideFiles = Snapshot(s.outside);
        return s;
    }();
    // Registered once the folder exists, so it runs before the folder's paths are destroyed.
    static const bool cleanup = [] {
        std::atexit([] { fs::remove_all(TheScratch().root); });
        return true;
    }();
    (void)cleanup;
    return scratch;
}

// Lays the tree out; false when the input names nothing usable.
bool Lay(const Scratch& s, std::string_view text) {
    fs::path current;
    std::string bytes;
    bool any = false;
    auto flush = [&] {
        if (!current.empty()) Write(current, bytes);
        current.clear();
        bytes.clear();
    };
    std::size_t at = 0;
    int items = 0;
    while (at <= text.size() && items < 64) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const bool item =
            line.size() >= 2 && line[1] == ' ' && (line[0] == '>' || line[0] == '/' || line[0] == '@');
        if (!item) {
            if (!current.empty()) bytes.append(line).push_back('\n');
            continue;
        }
        flush();
        ++items;
        std::string_view rest = line.substr(2);
        std::string target;
        if (line[0] == '@') {
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) continue;
            target = std::string(rest.substr(space + 1));
            rest = rest.substr(0, space);
            for (std::size_t k; (k = target.find("$OUTSIDE")) != std::string::npos;)
                target.replace(k, 8, s.outside.string());
        }
        if (!Inside(rest)) continue;
        const fs::path path = s.src / std::string(rest);
        std::error_code ec;
        if (!MakeFolders(s.src, path.parent_path()) || fs::exists(fs::symlink_status(path))) continue;
        if (line[0] == '/') {
            fs::create_directory(path, ec);
        } else if (line[0] == '@') {
            fs::create_symlink(target, path, ec);
        } else {
            current = path;
        }
        any = any || !ec;
    }
    flush();
    return any;
}

// Every entry is a plain file of its bundle's folder, byte for byte, and every file has its entry.
void CheckArchives(const Scratch& s) {
    for (const auto& item : fs::recursive_directory_iterator(s.out)) {
        if (!item.is_regular_file() || item.path().extension() != ".ab") continue;
        const std::string name = fs::relative(item.path(), s.out).replace_extension().generic_string();
        if (name == Game::AppConst::AssetBundleManifestFile) continue;
        const fs::path folder = s.src / name;
        if (!PlainBelow(s.src, folder) || !fs::is_directory(folder))
            Fail("bundle '" + name + "' is no plain folder");
        const bool scripts = name == Game::AppConst::ScriptBundle;
        std::map<std::string, std::string> sources; // entry name -> bytes
        for (const auto& file : fs::recursive_directory_iterator(folder)) {
            if (file.is_symlink() || !file.is_regular_file()) continue;
            std::string entry = fs::relative(file.path(), folder).generic_string();
            if (entry == "bundle.json") continue;
            if (scripts && file.path().extension() == ".lua")
                entry = file.path().stem().string() + ".gc64.bytes";
            sources[entry] = Read(file.path());
        }
        Engine::AssetBundle* bundle = Engine::AssetBundle::LoadFromMemory(Read(item.path()), 18);
        if (!bundle) Fail("archive '" + name + "' does not open");
        const std::vector<std::string> entries = bundle->GetAllAssetNames();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto found = sources.find(entries[i]);
            if (found == sources.end())
                Fail("entry '" + entries[i] + "' of '" + name + "' has no plain source file");
            if (bundle->ReadEntry(static_cast<int>(i)) != found->second)
                Fail("entry '" + entries[i] + "' of '" + name + "' differs from its source");
        }
        bundle->Unload(true);
        if (entries.size() != sources.size()) Fail("bundle '" + name + "' lost files");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = TheScratch();
    const int descriptors = OpenDescriptors();
    std::error_code ec;
    for (const fs::path& folder : {s.src, s.out}) {
        fs::remove_all(folder, ec);
        if (ec) Fail("cannot clear " + folder.string() + ": " + ec.message());
    }
    fs::create_directories(s.src, ec);
    if (ec) Fail("cannot make " + s.src.string() + ": " + ec.message());
    if (!Lay(s, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    Tools::PackOptions options;
    options.keepSource = true;
    bool packed = false;
    try {
        Tools::Pack(s.src.string(), s.out.string(), options);
        packed = true;
    } catch (const Tools::PackError& e) {
        if (std::string_view(e.what()).empty()) Fail("a PackError without a message");
    } catch (const std::exception& e) {
        Fail(std::string("packing failed with something else than a PackError: ") + e.what());
    }
    if (packed) CheckArchives(s);
    const std::map<std::string, std::string> outside = Snapshot(s.outside);
    for (const auto& [path, bytes] : outside) {
        auto was = s.outsideFiles.find(path);
        if (was == s.outsideFiles.end() || was->second != bytes)
            Fail("outside the source, " + path + " changed");
    }
    if (outside.size() != s.outsideFiles.size()) Fail("outside the source, a file went");
    for (const auto& item : fs::directory_iterator(s.root)) {
        const fs::path p = item.path();
        if (p != s.src && p != s.out && p != s.outside)
            Fail("something was written beside the source: " + p.string());
    }
    Engine::AssetBundle::UnloadAllAssetBundles(true);
    // After a few inputs: the first ones may open what a library keeps for good.
    static int inputs = 0;
    if (++inputs > 16 && OpenDescriptors() != descriptors) Fail("a file descriptor was left open");
    return 0;
}
