#pragma once

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// How a texture's pixels are stored; every Texture2D here keeps RGBA32.
enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

// A 2D image kept as RGBA, 8 bits a channel, rows from the top. Headless: pixels written are what later
// reads and encodings see at once; nothing is uploaded.
class Texture2D final : public Texture {
public:
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels);
    // A new image of that size, every pixel transparent black, held by its script or host owner (a
    // shared_ptr): Destroy marks it dead without freeing it. Throws std::invalid_argument unless both sizes
    // are 1 to MAX_SIZE.
    static std::shared_ptr<Texture2D> Create(int width, int height);

    static constexpr int MAX_SIZE = 8192;

    // Decodes PNG bytes (at most MAX_SIZE pixels a side); throws std::runtime_error naming `name` and the
    // decoder's reason.
    static Texture2D* FromPng(std::string name, std::string_view bytes);

    const std::vector<std::uint8_t>& pixels() const { return _pixels; }
    TextureFormat format() const { return TextureFormat::RGBA32; }

    // Pixel (x, y) counts from the bottom-left, as the scripts' textures do. Throw std::out_of_range naming
    // the coordinate outside the image.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& color);
    Color32 GetPixel32(int x, int y) const;
    void SetPixel32(int x, int y, const Color32& color);
    // Nothing to upload headless; kept so scripts call it where a device needs it.
    void Apply() {}
    // Replaces size and pixels with a decoded PNG; false (the image unchanged) when the bytes do not decode.
    bool LoadImage(std::string_view bytes);
    // The image as PNG bytes.
    std::vector<std::uint8_t> EncodeToPNG() const;

protected:
    // Archive images belong to their archive, which frees them; a created one belongs to its shared owner.
    void DestroyNow() override {
        if (_shared)
            MarkDestroyed();
        else
            Object::DestroyNow();
    }

private:
    std::size_t Offset(int x, int y, const char* operation) const;
    std::vector<std::uint8_t> _pixels;
    bool _shared = false;
};

} // namespace Engine
