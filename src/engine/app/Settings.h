#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// Key/value settings from the command line (--set KEY=VALUE) and <data>/settings.json. Thread-safe.
class Settings {
public:
    // Throws std::invalid_argument for an empty key.
    static void Set(std::string_view key, std::string_view value);
    // "key=value" (the value may hold more '='); throws std::invalid_argument naming the text when there
    // is no '=' or the key is empty.
    static void SetFromAssignment(std::string_view assignment);
    // A JSON object, nested objects flattened with dots ({"net":{"keyModulus":7}} sets "net.keyModulus" to
    // "7"); strings as they are, anything else as its JSON text. Returns false when the file does not
    // exist; throws std::runtime_error naming the file when it is a folder, cannot be read, is malformed, is
    // no object or nests objects and arrays deeper than 64 levels.
    static bool LoadJsonFile(const std::string& path);

    static std::optional<std::string> Get(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    // These throw std::invalid_argument naming the key when the value does not parse.
    static long long GetInt(std::string_view key, long long defaultValue = 0);
    static double GetDouble(std::string_view key, double defaultValue = 0.0);
    // true/false/1/0, any case.
    static bool GetBool(std::string_view key, bool defaultValue = false);

    static std::map<std::string, std::string> All();
    static void Clear();
};

} // namespace Engine
