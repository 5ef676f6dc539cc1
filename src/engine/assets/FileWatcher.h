#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Tells which of a set of files changed since they were last seen, by polling: one stat per file and
// poll (modification time, size, inode), no thread and no allocation while nothing changed. A file's
// modification time can stay the same across two writes that fall in one tick of the file system's clock
// (milliseconds on some systems, 2 s on FAT), so for a file written within the last kCoarseSeconds the
// content hash is compared too; after that a later write always moves the time stamp. A changed stat with
// the same content (a save without edits, a touch) is no change. An empty file counts as missing: it is
// usually one being written.
class FileWatcher {
public:
    using Id = std::size_t;
    enum class Event { Modified, Deleted };
    struct Change {
        Id id = 0;
        Event event = Event::Modified;
        std::string content; // the new bytes (Modified)
    };

    static constexpr double kCoarseSeconds = 2.0;

    // Starts watching `path` as it is now (its content read once to hash it). Watching a path again gives
    // its id and takes it as seen again.
    Id Watch(const std::string& path);
    // Whether `path` is a non-empty regular file, which is what Watch takes as present.
    static bool Exists(const std::string& path) { return Stat(path).present; }
    std::size_t size() const { return _files.size(); }
    const std::string& path(Id id) const { return _files[id].path; }
    bool present(Id id) const { return _files[id].state.present; }

    // Looks at every file once. The changes since the last look, in the order the files were first watched,
    // each reported once (a deleted file again only after it came back). Valid until the next Poll.
    const std::vector<Change>& Poll();

    // FNV-1a over `bytes`.
    static std::uint64_t Hash(std::string_view bytes);

private:
    struct State {
        bool present = false;
        std::int64_t mtimeNs = 0;
        std::int64_t size = 0;
        std::uint64_t inode = 0;
        std::uint64_t hash = 0;
        bool settled = false; // written longer ago than kCoarseSeconds: the stat alone tells a change
    };
    struct File {
        std::string path;
        State state;
    };

    // The stat of `path`; `present` false when missing, not a regular file or empty.
    static State Stat(const std::string& path);
    static bool SameStat(const State& a, const State& b);
    static bool Settled(const State& s);
    // The content hash without allocating; false when the file cannot be read.
    static bool HashFile(const std::string& path, std::uint64_t& hash);

    std::vector<File> _files;
    std::vector<Change> _changes;
};

} // namespace Engine
