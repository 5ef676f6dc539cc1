#pragma once

#include "engine/render/Texture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A 2D image kept as RGBA, 8 bits a channel, rows from the top.
class Texture2D final : public Texture {
public:
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels);

    static constexpr int MAX_SIZE = 8192;

    // Decodes PNG bytes (at most MAX_SIZE pixels a side); throws std::runtime_error naming `name` and the
    // decoder's reason.
    static Texture2D* FromPng(std::string name, std::string_view bytes);

    const std::vector<std::uint8_t>& pixels() const { return _pixels; }

protected:
    // Archive images belong to their archive, which frees them, unlike the shared render targets.
    void DestroyNow() override { Object::DestroyNow(); }

private:
    std::vector<std::uint8_t> _pixels;
};

} // namespace Engine
