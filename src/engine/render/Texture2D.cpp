/*
 * Turns PNG bytes into RGBA pixel buffers and back, gives bounds-checked access to single pixels,
 * and declares the texture and its formats to scripts. Decoding goes through FromPng in a fixed
 * order: total size, header, chunk layout, then the full decode; LoadImage reuses that path and
 * takes over the resulting pixels. Buffers hold four bytes a pixel with the top row first while
 * coordinates count from the bottom, so the pixel accessors go through Offset for the flip. Create
 * also sets the flag that decides how destruction treats an image.
 */
#include "engine/render/Texture2D.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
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
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/reflect/Declare.h"

namespace Engine {

// Both name and pixels have been moved from by the time the body runs, so the check and its
// message read the members instead.
Texture2D::Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
    : Texture(std::move(name), width, height), _pixels(std::move(pixels)) {
    // Negative sizes are refused before the casts, which would turn them into huge unsigned
    // values. A 2x3 image needs 2 * 3 * 4 = 24 bytes; 0x0 with an empty buffer passes.
    if (width < 0 || height < 0 ||
        _pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument(fmt::format("Texture2D '{}': {} pixel bytes do not make {}x{} RGBA",
                                                this->name(), _pixels.size(), width, height));
}

namespace {

// The decoder sizes its buffer by what a chunk claims before it reads the chunk, so a few bytes that claim a
// gigabyte would cost one: every chunk up to IEND must lie within the bytes. It also copies the first
// image-data chunk into a buffer it has not made yet when that chunk is empty (no encoder writes one).
// Null when the chunks are sound.
std::optional<std::string> ChunkFault(std::string_view bytes) {
    // The caller must already have had the header accepted: with fewer than 8 bytes the
    // subtraction in the loop condition would wrap.
    std::size_t at = 8; // the signature
    bool data = false;
    // A remainder too short for a length and a type ends the walk without a fault, so a file with
    // no IEND is left to the decoder to judge.
    while (bytes.size() - at >= 8) {
        const auto byte = [&](std::size_t i) {
            // Through unsigned char first, or a byte of 0x80 and above could be sign-extended and
            // spoil the length.
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
        };
        // PNG lengths are big-endian: bytes 0, 0, 1, 2 give 258.
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const std::string_view type = bytes.substr(at + 4, 4);
        // Compared by subtraction so that a huge length cannot wrap a sum. With 40 bytes left, a
        // length of 28 just fits (8 before the data, 4 of checksum after it); 29 leaves 3 for the
        // checksum and is a fault.
        if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4)
            return fmt::format("chunk '{}' claims {} bytes past the end", type, length);
        if (type == "IDAT") {
            // Only the first IDAT must hold data; empty ones after it pass.
            if (!data && length == 0) return std::string("an empty IDAT chunk before the image data");
            data = true;
        }
        if (type == "IEND") break;
        // Length, type and checksum take 4 bytes each. A 13-byte IHDR starting at 8 moves the walk
        // on by 25, to 33.
        at += 12 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

} // namespace

// The caller owns the returned image. Each failure the checks find is a std::runtime_error, which
// LoadImage relies on to turn it into false.
Texture2D* Texture2D::FromPng(std::string name, std::string_view bytes) {
    // The decoder takes the byte count as an int, so a larger one would not survive the casts
    // below.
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
    // Comes after the header check, which guarantees the signature that the chunk walk skips, and
    // before the decoder allocates anything by chunk length.
    if (const auto fault = ChunkFault(bytes))
        throw std::runtime_error(fmt::format("texture '{}': {}", name, *fault));
    // The final 4 asks for RGBA whatever the file stores; channels receives the file's own count,
    // so the sizes below use 4 instead.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) throw std::runtime_error(fmt::format("texture '{}': {}", name, stbi_failure_reason()));
    std::vector<std::uint8_t> pixels(data,
                                     data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return new Texture2D(std::move(name), w, h, std::move(pixels));
}

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height) {
    if (width < 1 || width > MAX_SIZE)
        throw std::invalid_argument(fmt::format("Texture2D: width {} is not 1 to {}", width, MAX_SIZE));
    if (height < 1 || height > MAX_SIZE)
        throw std::invalid_argument(fmt::format("Texture2D: height {} is not 1 to {}", height, MAX_SIZE));
    // The buffer size follows from the checked sides, so the constructor's check holds: 2x2 gives
    // 16 zero bytes.
    auto t = std::make_shared<Texture2D>(
        "", width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0));
    // The shared_ptr owns the memory, so DestroyNow must take its marking branch; images made any
    // other way leave this false.
    t->_shared = true;
    return t;
}

// Gives the index of a pixel's first byte, red, with the other three channels right after it. In a
// 4x3 image, (1, 0) is in the last stored row: ((3 - 1 - 0) * 4 + 1) * 4 = 36. The operation only
// serves the error message.
std::size_t Texture2D::Offset(int x, int y, const char* operation) const {
    if (x < 0 || x >= width())
        throw std::out_of_range(
            fmt::format("Texture2D.{} '{}': x {} is outside 0..{}", operation, name(), x, width() - 1));
    if (y < 0 || y >= height())
        throw std::out_of_range(
            fmt::format("Texture2D.{} '{}': y {} is outside 0..{}", operation, name(), y, height() - 1));
    // Rows are kept from the top.
    return (static_cast<std::size_t>(height() - 1 - y) * static_cast<std::size_t>(width()) + x) * 4;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    // GetPixel comes through here too, so an error names GetPixel for either call.
    const std::size_t o = Offset(x, y, "GetPixel");
    return Color32(_pixels[o], _pixels[o + 1], _pixels[o + 2], _pixels[o + 3]);
}

void Texture2D::SetPixel32(int x, int y, const Color32& c) {
    const std::size_t o = Offset(x, y, "SetPixel");
    _pixels[o] = c.r;
    _pixels[o + 1] = c.g;
    _pixels[o + 2] = c.b;
    _pixels[o + 3] = c.a;
}

Color Texture2D::GetPixel(int x, int y) const {
    return Color(GetPixel32(x, y));
}

// The colour is stored at 8 bits a channel, so reading it back may give a slightly different
// value.
void Texture2D::SetPixel(int x, int y, const Color& color) {
    SetPixel32(x, y, Color32(color));
}

// Decodes into a separate image first, so a failure leaves this one as it was. Only
// std::runtime_error becomes false; other exceptions, such as running out of memory, reach the
// caller.
bool Texture2D::LoadImage(std::string_view bytes) {
    Texture2D* decoded = nullptr;
    try {
        decoded = FromPng(name(), bytes);
    } catch (const std::runtime_error&) {
        return false;
    }
    const std::unique_ptr<Texture2D> hold(decoded);
    // Size and pixels must change together, since Offset checks against the size and then indexes
    // the buffer.
    SetSize(decoded->width(), decoded->height());
    _pixels = std::move(decoded->_pixels);
    return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> out;
    // Captures nothing, so that it converts to the plain function pointer the encoder takes; the
    // output vector travels as the context. It appends, so the encoder may deliver the file in
    // pieces.
    auto write = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        static_cast<std::vector<std::uint8_t>*>(context)->insert(
            static_cast<std::vector<std::uint8_t>*>(context)->end(), bytes, bytes + size);
    };
    // The last argument is the bytes from one row to the next. PNG also runs from the top row
    // down, so no flip is needed.
    if (!stbi_write_png_to_func(write, &out, width(), height(), 4, _pixels.data(), width() * 4))
        throw std::runtime_error(fmt::format("Texture2D.EncodeToPNG '{}': the encoder failed", name()));
    return out;
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(TextureFormat) {
    R::Enum<TextureFormat>("Engine.TextureFormat")
        .Value("Alpha8", TextureFormat::Alpha8)
        .Value("RGB24", TextureFormat::RGB24)
        .Value("RGBA32", TextureFormat::RGBA32)
        .Value("ARGB32", TextureFormat::ARGB32);
}

ENGINE_DECLARE(Texture2D) {
    using T = Texture2D;
    // Scripts construct through Create, so their sizes are checked and the image is held by a
    // shared_ptr.
    R::Class<T>("Engine.Texture2D")
        .Base<Texture>()
        .NoFactory()
        .Constructor([](int width, int height) { return T::Create(width, height); })
        .Property<&T::format>("format")
        .Method<&T::GetPixel>("GetPixel", {"x", "y"})
        .Method<&T::SetPixel>("SetPixel", {"x", "y", "color"})
        .Method<&T::GetPixel32>("GetPixel32", {"x", "y"})
        .Method<&T::SetPixel32>("SetPixel32", {"x", "y", "color"})
        .Method<&T::Apply>("Apply")
        .Method<&T::LoadImage>("LoadImage", {"data"})
        .Method<&T::EncodeToPNG>("EncodeToPNG");
}

} // namespace

} // namespace Engine
