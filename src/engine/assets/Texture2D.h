#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A 2D image kept as RGBA, 8 bits a channel, rows from the top.
class Texture2D final : public Object {
public:
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels);

    static constexpr int MAX_SIZE = 8192;

    // Decodes PNG bytes (at most MAX_SIZE pixels a side); throws std::runtime_error naming `name` and the decoder's reason.
    static Texture2D* FromPng(std::string name, std::string_view bytes);

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<std::uint8_t>& pixels() const { return _pixels; }

private:
    int _width;
    int _height;
    std::vector<std::uint8_t> _pixels;
};

} // namespace Engine
