#include "engine/app/PlayerPrefs.h"

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/reflect/Declare.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace Engine {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Store {
    std::mutex mutex;
    std::string path; // the file the values were read from; empty before the first use
    Json values = Json::object();
    bool dirty = false;
};

Store& GetStore() {
    static Store store;
    return store;
}

std::string PathNow() {
    return (fs::path(Application::persistentDataPath()) / "PlayerPrefs.json").string();
}

// Under the lock: the values of the current folder's file.
Json& Values(Store& s) {
    const std::string path = PathNow();
    if (s.path == path) return s.values;
    s.path = path;
    s.values = Json::object();
    s.dirty = false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return s.values;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Json read = Json::parse(text.str(), nullptr, false);
    if (read.is_object()) {
        s.values = std::move(read);
    } else {
        // Kept for whoever wants it back; the next save writes a fresh file.
        fs::rename(path, path + ".bad", ec);
        Debug::LogWarning(
            fmt::format("PlayerPrefs: '{}' is not a JSON object; kept as '{}.bad'", path, path));
    }
    return s.values;
}

// The file is JSON, which holds UTF-8 text only: other bytes are refused here, where the script can hear
// of it, rather than by the next Save, which would then keep every change of the run from the file.
void CheckText(std::string_view text, const char* what, std::string_view key, const char* operation) {
    try {
        (void)Json(text).dump();
    } catch (const Json::type_error&) {
        // The key as JSON writes it with bad bytes replaced, without its quotes.
        const std::string shown = Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        throw std::invalid_argument(fmt::format("PlayerPrefs.{}: {} of '{}' is not UTF-8 text", operation,
                                                what, shown.substr(1, shown.size() - 2)));
    }
}

void CheckKey(std::string_view key, const char* operation) {
    if (key.empty()) throw std::invalid_argument(fmt::format("PlayerPrefs.{}: key is empty", operation));
    CheckText(key, "key", key, operation);
}

template <class V> void Set(std::string_view key, V value, const char* operation) {
    CheckKey(key, operation);
    Store& s = GetStore();
    std::lock_guard lock(s.mutex);
    Values(s)[std::string(key)] = std::move(value);
    s.dirty = true;
}

// The whole of `bytes` in a new file at `path`, on the disk before this returns.
bool WriteDurably(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The folder's entries (a rename into it) on the disk.
bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The stored value when it has the wanted kind.
template <class Test> const Json* Find(std::string_view key, Test test) {
    Store& s = GetStore();
    Json& v = Values(s);
    auto it = v.find(std::string(key));
    return it != v.end() && test(*it) ? &*it : nullptr;
}

} // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Set(key, Json(value), "SetInt");
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value))
        throw std::invalid_argument(fmt::format("PlayerPrefs.SetFloat: value of '{}' is not finite", key));
    // Stored with a decimal point, so that reading back tells a float from a whole number.
    Set(key, Json(static_cast<double>(value)), "SetFloat");
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    CheckText(value, "value", key, "SetString");
    Set(key, Json(std::string(value)), "SetString");
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    std::lock_guard lock(GetStore().mutex);
    const Json* v = Find(key, [](const Json& j) { return j.is_number_integer(); });
    return v ? v->get<int>() : defaultValue;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    std::lock_guard lock(GetStore().mutex);
    const Json* v = Find(key, [](const Json& j) { return j.is_number_float(); });
    return v ? static_cast<float>(v->get<double>()) : defaultValue;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::lock_guard lock(GetStore().mutex);
    const Json* v = Find(key, [](const Json& j) { return j.is_string(); });
    return v ? v->get<std::string>() : std::string(defaultValue);
}

bool PlayerPrefs::HasKey(std::string_view key) {
    std::lock_guard lock(GetStore().mutex);
    return Find(key, [](const Json&) { return true; }) != nullptr;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    Store& s = GetStore();
    std::lock_guard lock(s.mutex);
    if (Values(s).erase(std::string(key))) s.dirty = true;
}

void PlayerPrefs::DeleteAll() {
    Store& s = GetStore();
    std::lock_guard lock(s.mutex);
    if (!Values(s).empty()) s.dirty = true;
    s.values = Json::object();
}

void PlayerPrefs::Save() {
    Store& s = GetStore();
    std::lock_guard lock(s.mutex);
    const Json& values = Values(s);
    if (!s.dirty) return;
    const std::string temp = s.path + ".tmp";
    // Written, flushed to the disk, then renamed over the old file and the rename made durable: a crash
    // at any point leaves either the old file or the new one, never a truncated one.
    if (!WriteDurably(temp, values.dump(1, '\t'))) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw std::runtime_error(fmt::format("PlayerPrefs: cannot write '{}'", temp));
    }
    std::error_code ec;
    fs::rename(temp, s.path, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw std::runtime_error(fmt::format("PlayerPrefs: cannot replace '{}'", s.path));
    }
    if (!SyncFolder(fs::path(s.path).parent_path()))
        throw std::runtime_error(fmt::format("PlayerPrefs: cannot replace '{}'", s.path));
    s.dirty = false;
}

std::string PlayerPrefs::FilePath() {
    return PathNow();
}

void PlayerPrefs::Reload() {
    Store& s = GetStore();
    std::lock_guard lock(s.mutex);
    s.path.clear();
    s.values = Json::object();
    s.dirty = false;
}

namespace {

ENGINE_DECLARE(PlayerPrefs) {
    using P = PlayerPrefs;
    namespace R = Reflect;
    R::Static<P>("Engine.PlayerPrefs")
        .Static("SetInt", [](std::string_view k, int v) { P::SetInt(k, v); }, {"key", "value"})
        .Static("SetFloat", [](std::string_view k, float v) { P::SetFloat(k, v); }, {"key", "value"})
        .Static("SetString", [](std::string_view k, std::string_view v) { P::SetString(k, v); },
                {"key", "value"})
        .Static("GetInt", [](std::string_view k) { return P::GetInt(k); }, {"key"})
        .Static("GetInt", [](std::string_view k, int d) { return P::GetInt(k, d); }, {"key", "defaultValue"})
        .Static("GetFloat", [](std::string_view k) { return P::GetFloat(k); }, {"key"})
        .Static("GetFloat", [](std::string_view k, float d) { return P::GetFloat(k, d); },
                {"key", "defaultValue"})
        .Static("GetString", [](std::string_view k) { return P::GetString(k); }, {"key"})
        .Static("GetString", [](std::string_view k, std::string_view d) { return P::GetString(k, d); },
                {"key", "defaultValue"})
        .Static("HasKey", [](std::string_view k) { return P::HasKey(k); }, {"key"})
        .Static("DeleteKey", [](std::string_view k) { P::DeleteKey(k); }, {"key"})
        .Static("DeleteAll", [] { P::DeleteAll(); })
        .Static("Save", [] { P::Save(); });
}

} // namespace

} // namespace Engine
