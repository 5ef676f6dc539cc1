/*
 * Detects changes to a list of files by polling, comparing each file's current state with the one
 * last seen. Watch records the starting state and Poll reports differences from it, moving the
 * record forward as it goes. Cheap file status is compared first; contents are read only when the
 * status differs or is too recent to rely on. A hash of the contents then decides whether there
 * was an edit.
 */
#include "engine/assets/FileWatcher.h"

#include "engine/assets/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace Engine {

namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns the next, so hashing a file in chunks gives the same value as
// hashing it whole; HashFile and Hash rely on that. The unsigned cast keeps a byte such as 0x80
// from being sign-extended into the upper bits.
std::uint64_t Mix(std::uint64_t hash, const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

std::uint64_t FileWatcher::Hash(std::string_view bytes) {
    return Mix(kFnvOffset, bytes.data(), bytes.size());
}

// A missing file, anything but a regular file and an empty file all count as not present. The hash
// is not filled in here.
FileWatcher::State FileWatcher::Stat(const std::string& path) {
    State s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return s;
    s.present = true;
    s.mtimeNs = Nanoseconds(st.st_mtim);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

bool FileWatcher::SameStat(const State& a, const State& b) {
    return a.present == b.present && a.mtimeNs == b.mtimeNs && a.size == b.size && a.inode == b.inode;
}

// Until this is true, an equal status does not prove equal contents, because a second write could
// carry the same time stamp. A time stamp in the future also counts as not settled.
bool FileWatcher::Settled(const State& s) {
    // A write from now on gets a later time stamp than this one once the clock is a coarse tick past it.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(Nanoseconds(now) - s.mtimeNs) > kCoarseSeconds * 1e9;
}

// Hashes in small chunks without keeping the contents; `hash` is written only when the whole file
// was read.
bool FileWatcher::HashFile(const std::string& path, std::uint64_t& hash) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    std::uint64_t h = kFnvOffset;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        h = Mix(h, buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (ok) hash = h;
    return ok;
}

// An id is an index into the list, and watching a path again returns the same id. It also takes a
// fresh starting state, so a change not yet polled is not reported.
FileWatcher::Id FileWatcher::Watch(const std::string& path) {
    Id id = 0;
    while (id < _files.size() && _files[id].path != path)
        ++id;
    if (id == _files.size()) _files.push_back({path, {}});
    // The status is taken before the contents: a write in between leaves an older status on
    // record, which the next Poll sees as different.
    State s = Stat(path);
    std::string ignored;
    if (s.present) {
        if (auto bytes = FileBytes::TryRead(path, ignored); bytes && !bytes->empty()) {
            s.hash = Hash(*bytes);
            s.settled = Settled(s);
        } else {
            s = State{};
        }
    }
    _files[id].state = s;
    return id;
}

// The result refers to a member that the next call clears, so callers must use or copy it before
// then.
const std::vector<FileWatcher::Change>& FileWatcher::Poll() {
    _changes.clear();
    for (Id id = 0; id < _files.size(); ++id) {
        File& file = _files[id];
        State& seen = file.state;
        State now = Stat(file.path);
        if (!now.present) {
            // Reported once: the state becomes absent, so later polls of a file that is still gone
            // add nothing.
            if (seen.present) _changes.push_back({id, Event::Deleted, {}});
            seen = now;
            continue;
        }
        if (seen.present && SameStat(seen, now)) {
            // The usual case for an idle file, which costs one stat call and no read.
            if (seen.settled) continue;
            std::uint64_t hash = 0;
            // Same status but still recent, so the contents are checked. If they match, the file
            // may now count as settled; a different hash or a failed read goes on to the full
            // read.
            if (HashFile(file.path, hash) && hash == seen.hash) {
                seen.settled = Settled(seen);
                continue;
            }
        }
        // Something moved: read it whole, once, and hand the bytes on.
        std::string error;
        std::optional<std::string> bytes = FileBytes::TryRead(file.path, error);
        // The file can vanish or be emptied between the status call and the read; that counts as a
        // deletion too.
        if (!bytes || bytes->empty()) {
            if (seen.present) _changes.push_back({id, Event::Deleted, {}});
            seen = State{};
            continue;
        }
        now.hash = Hash(*bytes);
        now.settled = Settled(now);
        // Compared before `seen` is overwritten. A file saved again with the same contents gives
        // no event, but its new status is still recorded, or every later poll would read it again.
        const bool edited = !seen.present || now.hash != seen.hash;
        seen = now;
        if (edited) _changes.push_back({id, Event::Modified, std::move(*bytes)});
    }
    return _changes;
}

} // namespace Engine
