/*
 * Holds RGBA pixels at four bytes each and builds such textures from PNG data in memory with
 * stb_image, compiled privately here with only its PNG decoder. FromPng checks the byte count,
 * then the size in the header, and only then decodes.
 */
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Engine {

Texture2D::Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
    : Texture(std::move(name), width, height), _pixels(std::move(pixels)) {
    // Negative sizes are rejected before the casts, which would turn them into huge values. A 2x3
    // texture needs exactly 24 bytes, and 0x0 with no bytes passes.
    if (width < 0 || height < 0 ||
        _pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument(fmt::format("Texture2D '{}': {} pixel bytes do not make {}x{} RGBA",
                                                this->name(), _pixels.size(), width, height));
}

Texture2D* Texture2D::FromPng(std::string name, std::string_view bytes) {
    // stb_image takes the length as an int, so a longer buffer could not be described to it.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error(fmt::format("texture '{}': image too large", name));
    int w = 0, h = 0, channels = 0;
    // The header first: a PNG may claim a size no device would hold.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                               &w, &h, &channels))
        throw std::runtime_error(fmt::format("texture '{}': {}", name, stbi_failure_reason()));
    if (w > MAX_SIZE || h > MAX_SIZE)
        throw std::runtime_error(
            fmt::format("texture '{}': {}x{} is larger than {} a side", name, w, h, MAX_SIZE));
    // The final 4 forces RGBA whatever the file stores, so a 2x2 grey image still yields 16 bytes.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) throw std::runtime_error(fmt::format("texture '{}': {}", name, stbi_failure_reason()));
    std::vector<std::uint8_t> pixels(data,
                                     data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    // The caller owns the result. The name is moved only here because the errors above still print
    // it.
    return new Texture2D(std::move(name), w, h, std::move(pixels));
}

} // namespace Engine
