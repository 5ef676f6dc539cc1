/*
 * Reads a whole file through POSIX calls, with TryRead reporting a failure as text and Read
 * turning that text into an exception.
 */
#include "engine/assets/FileBytes.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine::FileBytes {

namespace {

// Closes the descriptor on every way out of TryRead, early returns included; -1 means nothing was
// opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::optional<std::string> TryRead(const std::string& path, std::string& error) {
    Fd file;
    // A signal can interrupt the open before it finishes; that is no failure of the file, so it is
    // tried again.
    do {
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // A folder opens for reading on most systems; only its read fails, and a stream takes that for "empty".
    if (S_ISDIR(info.st_mode)) {
        error = "is a folder";
        return std::nullopt;
    }
    std::string bytes;
    // Only a hint that saves reallocations. The loop below reads until end of file, so a file that
    // grows or shrinks meanwhile is still read to its actual end.
    if (S_ISREG(info.st_mode) && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            // Bytes read before the error are dropped, so a caller never gets a partial file as if
            // it were whole.
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string Read(const std::string& path) {
    std::string error;
    std::optional<std::string> bytes = TryRead(path, error);
    if (!bytes) throw std::runtime_error(fmt::format("'{}': {}", path, error));
    return std::move(*bytes);
}

} // namespace Engine::FileBytes
