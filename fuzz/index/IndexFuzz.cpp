// The asset index: the LZMA container, then the JSON table.
#include "resources/ResourceManager.h"
#include "util/GameUtil.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string text = Game::GameUtil::DecompressLZMABytesToString(bytes);
        Game::ResourceManager::ParseIndex(text);
    } catch (const std::runtime_error&) {
        // A damaged index is an error, which is fine; a crash or a leak is not.
    }
    return 0;
}
