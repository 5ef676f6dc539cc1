/*
 * Helpers that let the tests compare pictures by pixel and by file bytes.
 */
#pragma once

#include "engine/math/Color32.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A PNG read back as RGB through stb's reader.
struct PngPixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok() const { return width > 0; }
    // No bounds check. In a picture 4 wide, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18.
    Engine::Color32 At(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2], 255};
    }
};

PngPixels ReadPng(const std::string& path);

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Alpha is ignored.
inline bool Same(Engine::Color32 a, Engine::Color32 b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
