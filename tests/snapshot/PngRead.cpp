/*
 * Decodes an image file into RGB bytes with stb_image, whose functions are compiled privately into
 * this unit.
 */
#include "PngRead.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

PngPixels ReadPng(const std::string& path) {
    PngPixels out;
    int components = 0;
    // The final 3 forces three channels, whatever the file holds.
    stbi_uc* data = stbi_load(path.c_str(), &out.width, &out.height, &components, 3);
    if (!data) {
        // Zero size makes ok() false.
        out.width = out.height = 0;
        return out;
    }
    out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
    stbi_image_free(data);
    return out;
}
