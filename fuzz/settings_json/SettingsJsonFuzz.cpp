// The client's settings file as the shell loads it (<data>/settings.json). Oracle: a file that loads,
// written back flat and loaded again, gives the same settings; a file that does not load sets nothing.
#include "engine/app/Settings.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

const std::string& ScratchFile() {
    static const std::string path = "/tmp/fuzz_settings_json_" + std::to_string(getpid()) + ".json";
    return path;
}

void Write(const std::string& text) {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool cleanup = [] {
        std::atexit([] { std::remove(ScratchFile().c_str()); });
        return true;
    }();
    (void)cleanup;
    Write(std::string(reinterpret_cast<const char*>(data), size));
    Engine::Settings::Clear();
    try {
        if (!Engine::Settings::LoadJsonFile(ScratchFile())) __builtin_trap(); // the file is there
    } catch (const std::runtime_error& e) {
        // The error names the file, and nothing of a file that does not load is kept.
        if (std::string(e.what()).find(ScratchFile()) == std::string::npos) __builtin_trap();
        if (!Engine::Settings::All().empty()) __builtin_trap();
        return 0;
    }
    const auto first = Engine::Settings::All();
    nlohmann::json flat = nlohmann::json::object();
    for (const auto& [key, value] : first)
        flat[key] = value;
    Write(flat.dump());
    Engine::Settings::Clear();
    try {
        Engine::Settings::LoadJsonFile(ScratchFile());
    } catch (const std::runtime_error&) {
        __builtin_trap(); // what was loaded must load again
    }
    if (Engine::Settings::All() != first) __builtin_trap();
    return 0;
}
