#pragma once

#include <string>
#include <string_view>

namespace Engine {

// Small values kept between runs: whole numbers, numbers and strings under string keys, stored as JSON in
// "PlayerPrefs.json" of the persistent folder (Application::persistentDataPath). Read on first use (again
// when the folder changes); written by Save, and by the player when it stops, whenever something changed.
// A file is replaced in one step (written beside and renamed over), so a crash never leaves half of one;
// a file that does not parse is kept as "PlayerPrefs.json.bad" and the values start empty. Thread-safe.
class PlayerPrefs {
public:
    PlayerPrefs() = delete;

    // Throw std::invalid_argument for an empty key.
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    // The value, or `defaultValue` when the key is absent or holds another kind.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes the file when something changed since it was read or written; throws std::runtime_error
    // naming the file when it cannot be written (the values stay, to be written by the next Save).
    static void Save();
    // The file the values live in.
    static std::string FilePath();
    // Forgets what was read, without writing (the next use reads the file again).
    static void Reload();
};

} // namespace Engine
