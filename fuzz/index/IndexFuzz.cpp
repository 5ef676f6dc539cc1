// The asset index: the LZMA container, then the JSON table.
#include "resources/GameUtilFiles.h"
#include "resources/ResourceManager.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A damaged index is an error, which is fine; a crash or a leak is not.
    try {
        Game::ResourceManager::ParseIndex(Game::GameUtilFiles::DecompressLZMABytesToString(bytes));
    } catch (const std::runtime_error&) {
    }
    // The text reader on its own too, which decoding rarely reaches with new shapes.
    try {
        Game::ResourceManager::ParseIndex(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
