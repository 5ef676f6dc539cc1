/*
 * Rasterises shapes and text into a packed RGB byte buffer and turns that buffer into a PNG.
 * Filled shapes are cut into horizontal runs for Span, outlines become DrawLine segments or border
 * runs, and text becomes small FillRect blocks. Clipping happens in SetPixel, FillRect and Span,
 * so that Blend, at the end of every drawing path, can index without a check. A size has to be set
 * before there is anything to draw on or encode.
 */
#include "engine/raster/RasterImage.h"

#include "engine/raster/RasterFont.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace Engine {

namespace {

// The error text in Resize spells this limit out, so the two change together. At the limit the
// buffer is 8192 * 8192 * 3 = 201326592 bytes, which still fits an int.
constexpr int kMaxSide = 8192;

int Round(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

} // namespace

RasterImage::RasterImage(int width, int height) {
    Resize(width, height);
}

// The size is checked before any member changes, so a rejected one leaves the picture as it was.
// Old bytes are not wiped, only newly added ones are zero; call Clear for a fresh background.
void RasterImage::Resize(int width, int height) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        throw std::invalid_argument("RasterImage: size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " is outside 1 to 8192");
    _width = width;
    _height = height;
    _pixels.resize(static_cast<std::size_t>(width) * height * 3);
}

// Outside the picture the result is a default Color32. Inside, alpha is 255 because the buffer
// stores none.
Color32 RasterImage::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
    const std::uint8_t* p = &_pixels[(static_cast<std::size_t>(y) * _width + x) * 3];
    return {p[0], p[1], p[2], 255};
}

void RasterImage::Clear(Color32 color) {
    for (std::size_t i = 0; i < _pixels.size(); i += 3) {
        _pixels[i] = color.r;
        _pixels[i + 1] = color.g;
        _pixels[i + 2] = color.b;
    }
}

// Needs x and y inside the picture; the callers have clipped already. The weights a and keep add
// up to 255, and the added 127 makes the division round to nearest: 200 over 100 at alpha 128 is
// (25600 + 12700 + 127) / 255 = 150.
void RasterImage::Blend(int x, int y, Color32 c) {
    std::uint8_t* p = &_pixels[(static_cast<std::size_t>(y) * _width + x) * 3];
    if (c.a == 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        return;
    }
    const int a = c.a, keep = 255 - c.a;
    p[0] = static_cast<std::uint8_t>((c.r * a + p[0] * keep + 127) / 255);
    p[1] = static_cast<std::uint8_t>((c.g * a + p[1] * keep + 127) / 255);
    p[2] = static_cast<std::uint8_t>((c.b * a + p[2] * keep + 127) / 255);
}

void RasterImage::SetPixel(int x, int y, Color32 color) {
    if (x < 0 || y < 0 || x >= _width || y >= _height || color.a == 0) return;
    Blend(x, y, color);
}

// Covers x0 up to but not including x1. A run that is reversed, or lies wholly off one side, ends
// up with x0 >= x1 after clipping and draws nothing.
void RasterImage::Span(int y, int x0, int x1, Color32 color) {
    if (y < 0 || y >= _height || color.a == 0) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, _width);
    for (int x = x0; x < x1; ++x)
        Blend(x, y, color);
}

void RasterImage::FillRect(int x0, int y0, int x1, int y1, Color32 color) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, _height);
    for (int y = y0; y < y1; ++y)
        Span(y, x0, x1, color);
}

// The side loop leaves out the top and bottom rows, and the tests for a one-pixel height or width
// skip the second edge, so no pixel is blended twice and a translucent border stays even.
void RasterImage::StrokeRect(int x0, int y0, int x1, int y1, Color32 color) {
    if (x1 <= x0 || y1 <= y0) return;
    Span(y0, x0, x1, color);
    if (y1 - 1 > y0) Span(y1 - 1, x0, x1, color);
    for (int y = y0 + 1; y < y1 - 1; ++y) {
        SetPixel(x0, y, color);
        if (x1 - 1 > x0) SetPixel(x1 - 1, y, color);
    }
}

void RasterImage::DrawLine(Vector2 a, Vector2 b, Color32 color, int width) {
    // Far-off ends (a point projected near the horizon) are clamped so the walk stays short.
    const float limit = 4.0f * kMaxSide;
    // NaN passes through std::clamp unchanged and has no defined conversion to int, so it has to
    // be turned away before the rounding.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    a.x = std::clamp(a.x, -limit, limit);
    a.y = std::clamp(a.y, -limit, limit);
    b.x = std::clamp(b.x, -limit, limit);
    b.y = std::clamp(b.y, -limit, limit);
    // Taking off 0.5 cancels the 0.5 in Round, which gives the pixel that contains the point: 3.7
    // becomes 3.
    int x0 = Round(a.x - 0.5f), y0 = Round(a.y - 0.5f);
    const int x1 = Round(b.x - 0.5f), y1 = Round(b.y - 0.5f);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Offsets of the square brush around the walked pixel. An even width leans right and down: 4
    // gives lo = -1 and hi = 2, 3 gives -1 and 1.
    const int lo = -(width - 1) / 2, hi = width / 2;
    int error = dx + dy;
    for (;;) {
        if (width <= 1)
            SetPixel(x0, y0, color);
        else
            FillRect(x0 + lo, y0 + lo, x0 + hi + 1, y0 + hi + 1, color);
        if (x0 == x1 && y0 == y1) break;
        // Both tests must use the error from before this step, since one step may move on both
        // axes. From (0, 0) to (2, 1) the error starts at 1, so e2 = 2 passes both tests and the
        // walk goes to (1, 1), then to (2, 1).
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void RasterImage::FillPolygon(std::span<const Vector2> points, Color32 color) {
    if (points.size() < 3 || color.a == 0) return;
    float top = points[0].y, bottom = points[0].y;
    for (const Vector2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // First and last rows whose centres lie between top and bottom: 1.2 to 3.4 gives rows 1 and 2,
    // with centres 1.5 and 2.5.
    const int yStart = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
    const int yEnd = std::min(_height - 1, static_cast<int>(std::floor(bottom - 0.5f)));
    for (int y = yStart; y <= yEnd; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        _crossings.clear();
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Vector2 &p = points[i], &q = points[j];
            if ((p.y <= cy) == (q.y <= cy)) continue; // half-open: a vertex on the line counts once
            // The ends lie on different sides of the row, so q.y - p.y cannot be zero here.
            _crossings.push_back(p.x + (cy - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        // A closed outline crosses a row an even number of times, so once sorted the crossings
        // pair up as entry and exit. Crossings at 1.2 and 3.5 fill pixels 1 and 2.
        std::sort(_crossings.begin(), _crossings.end());
        for (std::size_t k = 0; k + 1 < _crossings.size(); k += 2) {
            // Pixels whose centre x + 0.5 lies in [left, right).
            const float left = std::max(_crossings[k], -1.0f),
                        right = std::min(_crossings[k + 1], static_cast<float>(_width) + 1);
            Span(y, static_cast<int>(std::ceil(left - 0.5f)), static_cast<int>(std::ceil(right - 0.5f)),
                 color);
        }
    }
}

void RasterImage::StrokePolygon(std::span<const Vector2> points, Color32 color) {
    // With no points j wraps round to a huge value, but the loop body does not run.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        DrawLine(points[j], points[i], color);
}

void RasterImage::FillCircle(Vector2 centre, float radius, Color32 color) {
    // Written as a negation so that a NaN radius is refused too.
    if (!(radius > 0) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
    const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - radius)));
    const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(centre.y + radius)));
    for (int y = y0; y <= y1; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        const float d2 = radius * radius - dy * dy;
        // The row range is rounded outwards, so an end row's centre may miss the circle; its
        // square root would be NaN.
        if (d2 < 0) continue;
        const float half = std::sqrt(d2);
        Span(y, static_cast<int>(std::ceil(centre.x - half - 0.5f)),
             static_cast<int>(std::ceil(centre.x + half - 0.5f)), color);
    }
}

void RasterImage::StrokeCircle(Vector2 centre, float radius, Color32 color) {
    if (!(radius > 0)) return;
    // About one segment per pixel of circumference: radius 10 gives 63 steps, radius 1 gives 6,
    // raised to 8.
    const int steps = std::clamp(static_cast<int>(radius * 6.3f), 8, 720);
    Vector2 previous{centre.x + radius, centre.y};
    for (int i = 1; i <= steps; ++i) {
        const float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
        const Vector2 next{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
        DrawLine(previous, next, color);
        previous = next;
    }
}

void RasterImage::DrawText(int x, int y, std::string_view text, Color32 color, int scale) {
    scale = std::max(scale, 1);
    for (const char c : text) {
        const std::uint8_t* rows = RasterFont::Glyph(c);
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (rows[row] & (4 >> column))
                    FillRect(x + column * scale, y + row * scale, x + (column + 1) * scale,
                             y + (row + 1) * scale, color);
        // Three columns plus one blank. Nothing moves y, so a newline character is drawn as a box
        // on the same line.
        x += 4 * scale;
    }
}

// Matches the advance in DrawText less the blank after the last character: two characters at scale
// 2 take 2 * 4 * 2 - 2 = 14 pixels.
int RasterImage::TextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 4 * std::max(scale, 1) - std::max(scale, 1);
}

std::string RasterImage::EncodePng() const {
    std::string out;
    if (_pixels.empty()) throw std::logic_error("RasterImage: no picture to encode");
    const int ok = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &out, _width, _height, 3, _pixels.data(), _width * 3);
    if (!ok) throw std::runtime_error("RasterImage: the PNG encoder failed");
    return out;
}

void RasterImage::WritePng(const std::string& path) const {
    std::error_code ec;
    if (path.empty()) throw std::runtime_error("picture path: empty");
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("picture '" + path + "': is a folder, not a file");
    // Encoding comes before the open, which empties an existing file, so a failed encode leaves
    // that file alone.
    const std::string bytes = EncodePng();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("picture '" + path + "': cannot write: " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose may overwrite errno, so the reason for a short write is saved first. The close is
    // checked as well because buffered bytes may reach the disk only then.
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw std::runtime_error("picture '" + path +
                                 "': cannot write: " + std::strerror(written ? errno : savedErrno));
}

} // namespace Engine
