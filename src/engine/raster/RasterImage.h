#pragma once

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// An RGB picture drawn in software: lines, filled rectangles, polygons and circles, and labels in a tiny
// built-in font. Pixel (0, 0) is the top-left; coordinates are in pixels, a pixel's centre at +0.5. A
// colour's alpha blends it over what is there (255: replaces it). Everything is integer or plain float
// arithmetic in a fixed order, so the same calls give the same bytes on every run.
class RasterImage {
public:
    RasterImage() = default;
    // Throws std::invalid_argument naming the size unless 1 <= width, height <= 8192.
    RasterImage(int width, int height);
    // Keeps the pixel buffer when the size does not grow, so a series of pictures allocates once.
    void Resize(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    // Three bytes per pixel, rows top to bottom.
    const std::vector<std::uint8_t>& pixels() const { return _pixels; }
    Color32 GetPixel(int x, int y) const;

    void Clear(Color32 color);
    void SetPixel(int x, int y, Color32 color);
    // Pixels x0 <= x < x1, y0 <= y < y1, clipped to the picture.
    void FillRect(int x0, int y0, int x1, int y1, Color32 color);
    void StrokeRect(int x0, int y0, int x1, int y1, Color32 color);
    // A line one pixel wide between the two points (rounded to pixels), or `width` pixels wide.
    void DrawLine(Vector2 a, Vector2 b, Color32 color, int width = 1);
    // Even-odd fill of the pixels whose centres lie inside the polygon; its outline is not drawn.
    void FillPolygon(std::span<const Vector2> points, Color32 color);
    void StrokePolygon(std::span<const Vector2> points, Color32 color);
    void FillCircle(Vector2 centre, float radius, Color32 color);
    void StrokeCircle(Vector2 centre, float radius, Color32 color);

    // Labels in the built-in 3 by 5 font, `scale` pixels per font pixel; (x, y) is the text's top-left.
    // Letters are drawn as capitals; a character the font lacks is a small box.
    void DrawText(int x, int y, std::string_view text, Color32 color, int scale = 1);
    static int TextWidth(std::string_view text, int scale = 1);
    static int TextHeight(int scale = 1) { return 5 * scale; }

    // The picture as a PNG file's bytes (deterministic for the same pixels).
    std::string EncodePng() const;
    // Writes the PNG to `path`. Throws std::runtime_error naming the path: a folder, a missing folder on
    // the way or a file that cannot be written.
    void WritePng(const std::string& path) const;

private:
    void Blend(int x, int y, Color32 color);
    void Span(int y, int x0, int x1, Color32 color);

    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _pixels;
    std::vector<float> _crossings; // polygon scanline scratch, kept between calls
};

} // namespace Engine
