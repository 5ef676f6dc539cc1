/*
 * Keeps settings as text in one mutex-guarded map and converts them to numbers or booleans only
 * when they are read. Assignments and JSON files both write into that map, so for the same key the
 * later write wins. The typed getters go through Get, which copies the value out under the lock,
 * and they parse the copy after the lock is released. A default is used only when the key is
 * absent; a value that is present but does not parse throws.
 */
#include "engine/app/Settings.h"
#include "engine/core/Text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace Engine {

namespace {

constexpr int kMaxSettingsDepth = 64;

// The mutex guards values, so each access takes it first. std::less<> lets find take a string_view
// without building a std::string.
struct Store {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> values;
};

// Built on first use, which C++ makes thread-safe, so it also works when called from another
// file's static initialisation.
Store& TheStore() {
    static Store store;
    return store;
}

// Returns a view into the caller's text, which must outlive it. The unsigned char casts matter
// because isspace is undefined for negative char values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Appends one pair per leaf, joining names with dots. Only objects are descended into:
// {"a":{"b":[1,2]}} gives "a.b" = "[1,2]", a null gives "null", and an empty object adds nothing.
// Strings avoid dump() because it would put quotes around them.
void Flatten(const nlohmann::json& node, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out) {
    for (const auto& [name, value] : node.items()) {
        std::string key = prefix.empty() ? name : prefix + "." + name;
        if (value.is_object())
            Flatten(value, key, out);
        else if (value.is_string())
            out.emplace_back(std::move(key), value.get<std::string>());
        else
            out.emplace_back(std::move(key), value.dump());
    }
}

// Trimmed, with a leading '+' dropped when a digit follows (from_chars takes no '+').
std::string_view NumberText(std::string_view text) {
    text = Trim(text);
    // The digit test keeps "+-5" intact, so from_chars refuses it rather than reading -5.
    if (text.size() > 1 && text.front() == '+' && std::isdigit(static_cast<unsigned char>(text[1])))
        text.remove_prefix(1);
    return text;
}

// Being [[noreturn]], it can end GetBool without a return statement after it.
[[noreturn]] void NotA(std::string_view key, std::string_view value, std::string_view kind) {
    throw std::invalid_argument(fmt::format("setting '{}': '{}' is not {}", key, value, kind));
}

} // namespace

void Settings::Set(std::string_view key, std::string_view value) {
    if (key.empty()) throw std::invalid_argument("Settings::Set: key is empty");
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.values.insert_or_assign(std::string(key), std::string(value));
}

void Settings::SetFromAssignment(std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos)
        throw std::invalid_argument(fmt::format("setting '{}' is not KEY=VALUE", assignment));
    // Only the key is trimmed. " a = b=c" sets "a" to " b=c": the split is at the first '=', and
    // the blank stays in the value, where the number and boolean getters trim it but GetString
    // does not.
    const std::string_view key = Trim(assignment.substr(0, equals));
    if (key.empty()) throw std::invalid_argument(fmt::format("setting '{}' has an empty key", assignment));
    Set(key, assignment.substr(equals + 1));
}

bool Settings::LoadJsonFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return false;
    // Some platforms let a stream open a folder and fail only on reading, so this is tested first
    // to give a clear message.
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error(fmt::format("settings file '{}': is a folder, not a file", path));
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(fmt::format("settings file '{}': cannot open it", path));
    nlohmann::json document;
    // Flatten and dump recurse, so the nesting is bounded while parsing.
    struct TooDeep {};
    // The outermost object is reported at depth 0, so depth 63 is the 64th level and still passes,
    // while depth 64 throws. TooDeep is no nlohmann exception, so it reaches its own handler
    // below. Returning true keeps every parsed value.
    const auto bound = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxSettingsDepth)
            throw TooDeep{};
        return true;
    };
    try {
        document = nlohmann::json::parse(file, bound);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(fmt::format("settings file '{}': {}", path, e.what()));
    } catch (const TooDeep&) {
        throw std::runtime_error(fmt::format(
            "settings file '{}': objects and arrays nested deeper than {} levels", path, kMaxSettingsDepth));
    }
    if (!document.is_object())
        throw std::runtime_error(fmt::format("settings file '{}': expected a JSON object", path));
    // The file is read and flattened before the lock is taken, so slow input does not hold up
    // other threads and a bad file changes nothing. The pairs then go in under one lock, so
    // readers see none or all of them. Keys the file does not name keep their values.
    std::vector<std::pair<std::string, std::string>> flat;
    Flatten(document, {}, flat);
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    for (auto& [key, value] : flat)
        store.values.insert_or_assign(std::move(key), std::move(value));
    return true;
}

std::optional<std::string> Settings::Get(std::string_view key) {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    const auto it = store.values.find(key);
    if (it == store.values.end()) return std::nullopt;
    // Returns a copy, since a reference into the map could be changed or erased by another thread
    // once the lock is gone.
    return it->second;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) {
    auto value = Get(key);
    return value ? std::move(*value) : std::string(defaultValue);
}

// The whole text must be one integer within long long: " +42 " gives 42, while "4.5" stops at the
// dot and throws, as do an empty value and an overflow.
long long Settings::GetInt(std::string_view key, long long defaultValue) {
    const auto value = Get(key);
    if (!value) return defaultValue;
    const std::string_view text = NumberText(*value);
    long long result = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        NotA(key, *value, "an integer");
    return result;
}

double Settings::GetDouble(std::string_view key, double defaultValue) {
    const auto value = Get(key);
    if (!value) return defaultValue;
    const std::string_view text = NumberText(*value);
    double result = 0.0;
    // from_chars ignores the locale, so the decimal point is a dot everywhere; exponents are
    // accepted, and "1e3" gives 1000.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) NotA(key, *value, "a number");
    return result;
}

bool Settings::GetBool(std::string_view key, bool defaultValue) {
    const auto value = Get(key);
    if (!value) return defaultValue;
    const std::string_view text = Trim(*value);
    if (EqualsIgnoreCase(text, "true") || text == "1") return true;
    if (EqualsIgnoreCase(text, "false") || text == "0") return false;
    NotA(key, *value, "true, false, 1 or 0");
}

std::map<std::string, std::string> Settings::All() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    // A snapshot: later writes do not show in it.
    return {store.values.begin(), store.values.end()};
}

void Settings::Clear() {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.values.clear();
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {

// Scripts read the run's settings (the sample's server address, its run time); writing stays with the
// command line and the settings file.
ENGINE_DECLARE(Settings) {
    // The lambdas spell out each overload by its argument count. Only GetString can be called
    // without a fallback; the other getters need one here, although their C++ forms have defaults.
    Reflect::Static<Settings>("Engine.Settings")
        .Static("GetString", [](std::string_view key) { return Settings::GetString(key); })
        .Static("GetString",
                [](std::string_view key, std::string_view fallback) { return Settings::GetString(key, fallback); })
        .Static("GetInt", [](std::string_view key, long long fallback) { return Settings::GetInt(key, fallback); })
        .Static("GetDouble",
                [](std::string_view key, double fallback) { return Settings::GetDouble(key, fallback); })
        .Static("GetBool", [](std::string_view key, bool fallback) { return Settings::GetBool(key, fallback); });
}

} // namespace Engine
