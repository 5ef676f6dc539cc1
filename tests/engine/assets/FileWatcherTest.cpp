// What one poll reports after each kind of edit of a watched file; a fresh folder and watcher per row.
#include "engine/assets/FileWatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using Engine::FileWatcher;
namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next poll looks at it.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// "M:<content>" or "D" per change.
std::vector<std::string> Describe(const std::vector<FileWatcher::Change>& changes) {
    // Turning changes into strings lets a whole poll be compared with one list, including the
    // order and the number of changes.
    std::vector<std::string> out;
    for (const FileWatcher::Change& c : changes)
        out.push_back(c.event == FileWatcher::Event::Modified ? "M:" + c.content : "D");
    return out;
}

TEST(FileWatcher, EachEditIsReportedOnceAndOnlyRealEditsAre) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> edit;
        std::vector<std::string> first; // the poll right after the edit
        bool old = false;               // the file was last written an hour before it is watched
    };
    // An emptied file counts as deleted, and so does a folder under the same name, while saving
    // the same bytes again is no change at all. The edits are made without waiting, so a watcher
    // that trusted time stamps alone would miss some of them.
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, {}},
        {"the same bytes saved again", [](const fs::path& p) { Write(p, "one"); }, {}},
        {"an edit", [](const fs::path& p) { Write(p, "three"); }, {"M:three"}},
        {"a same-size edit stamped with the same time (a coarse clock)",
         [](const fs::path& p) {
             // "two" is as long as "one" and the old time is put back, so neither size nor write
             // time gives the edit away. It can be found by reading the content.
             const auto stamp = fs::last_write_time(p);
             Write(p, "two");
             fs::last_write_time(p, stamp);
         },
         {"M:two"}},
        {"replaced by a rename, same size and time",
         [](const fs::path& p) {
             // The rename puts another file under the watched path, with equal size and time. The
             // watcher must follow the path and not the file it first saw there.
             const auto stamp = fs::last_write_time(p);
             Write(p.string() + ".new", "owt");
             fs::last_write_time(p.string() + ".new", stamp);
             fs::rename(p.string() + ".new", p);
         },
         {"M:owt"}},
        {"deleted", [](const fs::path& p) { fs::remove(p); }, {"D"}},
        {"emptied", [](const fs::path& p) { Write(p, ""); }, {"D"}},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         {"D"}},
        {"an old file edited", [](const fs::path& p) { Write(p, "edited"); }, {"M:edited"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process number keeps test programs that run side by side out of each other's folder.
        const fs::path dir = fs::path(::testing::TempDir()) / ("filewatcher-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path file = dir / "m.lua";
        const fs::path other = dir / "other.lua";
        Write(file, "one");
        Write(other, "other");
        // Set before the watch starts, so the watcher first meets a file that has not been written
        // for an hour and must still notice its next edit.
        if (c.old) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        FileWatcher watcher;
        const FileWatcher::Id id = watcher.Watch(file.string());
        watcher.Watch(other.string());
        // The second call must not add a second watch, or the edit below would be reported twice.
        EXPECT_EQ(watcher.Watch(file.string()), id) << "a path watched again keeps its id";
        EXPECT_TRUE(watcher.present(id));
        // The content at the time of Watch is the starting point, so a poll before the edit has
        // nothing to report.
        EXPECT_EQ(Describe(watcher.Poll()), std::vector<std::string>{});

        c.edit(file);
        const auto& changes = watcher.Poll();
        EXPECT_EQ(Describe(changes), c.first);
        // The other file is watched but not touched, so each change must carry the id of the
        // edited one.
        for (const FileWatcher::Change& change : changes)
            EXPECT_EQ(change.id, id);
        EXPECT_EQ(Describe(watcher.Poll()), std::vector<std::string>{}) << "reported once";
        fs::remove_all(dir);
    }
}

TEST(FileWatcher, AFileThatComesBackIsAnEditAndMissingOnesAreNotWatchedAsPresent) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("filewatcher-back-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "m.lua";
    EXPECT_FALSE(FileWatcher::Exists(file.string()));
    Write(file, "one");
    EXPECT_TRUE(FileWatcher::Exists(file.string()));
    FileWatcher watcher;
    watcher.Watch(file.string());
    fs::remove(file);
    EXPECT_EQ(Describe(watcher.Poll()), std::vector<std::string>{"D"});
    // The absence is reported once and not again on each poll while the file stays away.
    EXPECT_EQ(Describe(watcher.Poll()), std::vector<std::string>{});
    // The bytes are the same as before the deletion, yet this counts as an edit. The old content
    // must not be compared with once the deletion was reported.
    Write(file, "one");
    EXPECT_EQ(Describe(watcher.Poll()), std::vector<std::string>{"M:one"}) << "back after a deletion";
    FileWatcher missing;
    // A path without a file can be watched: it gets an id, is not present, and its first
    // appearance is reported as a modification.
    EXPECT_FALSE(missing.present(missing.Watch((dir / "none.lua").string())));
    Write(dir / "none.lua", "x");
    EXPECT_EQ(Describe(missing.Poll()), std::vector<std::string>{"M:x"});
    fs::remove_all(dir);
}

} // namespace
