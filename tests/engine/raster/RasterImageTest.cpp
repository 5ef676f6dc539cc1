/*
 * Draws on small in-memory pictures and checks the result pixel by pixel, then checks blending,
 * PNG output and the sizes that are refused. The shape table runs one loop: each row draws in
 * white on a cleared black 16 by 16 picture, then the total of white pixels and a few chosen
 * pixels are compared. The total catches stray pixels that the chosen ones would miss. The PNG
 * test compares the bytes in memory with those on disk and uses a temporary folder that it removes
 * at the end.
 */
#include "engine/raster/RasterImage.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Engine::Color32;
using Engine::RasterImage;
using Engine::Vector2;

// Both are opaque, so drawing white replaces the black completely and a covered pixel compares
// equal to 255 in each channel.
constexpr Color32 kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

// Alpha is left out of the comparison; a partly blended pixel counts as not white.
bool IsWhite(const RasterImage& image, int x, int y) {
    const Color32 c = image.GetPixel(x, y);
    return c.r == 255 && c.g == 255 && c.b == 255;
}

int CountWhite(const RasterImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += IsWhite(image, x, y) ? 1 : 0;
    return n;
}

TEST(RasterImageTest, ShapesCoverThePixelsWhoseCentresTheyHoldAndStayInsideThePicture) {
    struct Case {
        const char* what;
        void (*draw)(RasterImage&);
        int covered;
        std::vector<std::pair<int, int>> in, out;
    };
    const Case cases[] = {
        {"square polygon on pixel edges",
         [](RasterImage& i) {
             // Centres from 2.5 to 5.5 across and 2.5 to 4.5 down lie inside, so 4 x 3 = 12
             // pixels. The pixels starting at x = 6 or y = 5 have their centres outside.
             const Vector2 p[] = {{2, 2}, {6, 2}, {6, 5}, {2, 5}};
             i.FillPolygon(p, kWhite);
         },
         12,
         {{2, 2}, {5, 4}},
         {{6, 2}, {2, 5}, {1, 1}}},
        {"triangle",
         [](RasterImage& i) {
             // A centre is inside when (x + 0.5) + (y + 0.5) < 8, so x + y is at most 6: rows of
             // 7, 6, ... 1 pixels make 28. Centres exactly on the slanted edge, such as pixel (4,
             // 3), are not counted.
             const Vector2 p[] = {{0, 0}, {8, 0}, {0, 8}};
             i.FillPolygon(p, kWhite);
         },
         28,
         {{0, 0}, {6, 0}, {0, 6}},
         {{7, 1}, {4, 4}}},
        {"rectangle clipped at the corner",
         [](RasterImage& i) { i.FillRect(-5, -5, 3, 2, kWhite); },
         6,
         {{0, 0}, {2, 1}},
         {{3, 0}, {0, 2}}},
        {"diagonal line with both ends",
         [](RasterImage& i) {
             i.DrawLine({0.5f, 0.5f}, {9.5f, 9.5f}, kWhite);
         },
         10,
         {{0, 0}, {9, 9}, {4, 4}},
         {{1, 0}}},
        {"line far off the picture",
         [](RasterImage& i) {
             // The line lies above the picture and is two billion pixels long, so the row also
             // needs the clipping to come before any walk along it.
             i.DrawLine({-1e9f, -5}, {1e9f, -5}, kWhite);
         },
         0,
         {},
         {}},
        {"polygon with a non-finite corner",
         [](RasterImage& i) {
             // 1.0f / 0.0f is infinity. One such corner makes the whole polygon draw nothing, not
             // even the part near the finite corners.
             const Vector2 p[] = {{0, 0}, {8, 0}, {0, 1.0f / 0.0f}};
             i.FillPolygon(p, kWhite);
         },
         0,
         {},
         {}},
        {"circle",
         [](RasterImage& i) {
             // Centres lie 0.5 or 1.5 from the middle on each axis. 1.5² + 1.5² = 4.5 exceeds 2² =
             // 4, so the 4 by 4 block loses its corners: 16 - 4 = 12.
             i.FillCircle({8, 8}, 2, kWhite);
         },
         12,
         {{7, 7}, {8, 8}},
         {{5, 8}, {10, 10}}},
        {"text: one 3 by 5 glyph",
         [](RasterImage& i) { i.DrawText(1, 1, "H", kWhite); },
         11,
         {{1, 1}, {3, 5}, {2, 3}},
         {{2, 1}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage image(16, 16);
        image.Clear(kBlack);
        c.draw(image);
        EXPECT_EQ(CountWhite(image), c.covered);
        for (auto [x, y] : c.in)
            EXPECT_TRUE(IsWhite(image, x, y)) << x << "," << y;
        for (auto [x, y] : c.out)
            EXPECT_FALSE(IsWhite(image, x, y)) << x << "," << y;
    }
}

TEST(RasterImageTest, AlphaBlendsOverWhatIsThere) {
    RasterImage image(2, 1);
    image.Clear({200, 0, 100, 255});
    // Alpha 128 keeps 127/255 of the old colour: red is 200 x 127 / 255 = 99.6, rounded to 100,
    // and green is 255 x 128 / 255 = 128. Blue is 100 on both sides and must not drift.
    image.SetPixel(0, 0, {0, 255, 100, 128});
    const Color32 c = image.GetPixel(0, 0);
    EXPECT_EQ(c.r, 100);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 100);
    // Zero alpha leaves the pixel as it was, even though the colour given is black.
    image.SetPixel(1, 0, {0, 0, 0, 0});
    EXPECT_EQ(image.GetPixel(1, 0).r, 200);
}

TEST(RasterImageTest, PngFilesAreTheSameBytesAndBadPathsNameTheFile) {
    namespace fs = std::filesystem;
    const fs::path dir = UniqueTempDir("raster-png");
    // A directory that carries a file's name: opening it for writing must fail. It also creates
    // the parent folder for a.png.
    fs::create_directories(dir / "folder.png");
    RasterImage image(8, 4);
    image.Clear(kBlack);
    image.DrawText(0, 0, "A1", kWhite);
    EXPECT_EQ(image.EncodePng(), image.EncodePng());
    const std::string png = image.EncodePng();
    // The PNG signature starts with a non-text byte, so the letters begin at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    image.WritePng((dir / "a.png").string());
    std::ifstream in(dir / "a.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), png);
    // One path is a directory, the other has a parent folder that does not exist. Both must throw
    // with the full path in the message.
    for (const fs::path& bad : {dir / "folder.png", dir / "missing" / "b.png"}) {
        SCOPED_TRACE(bad.string());
        try {
            image.WritePng(bad.string());
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        }
    }
    // A zero side and a side of 9000 are both refused, by the constructor and by Resize alike.
    EXPECT_THROW(RasterImage(0, 4), std::invalid_argument);
    EXPECT_THROW(image.Resize(8, 9000), std::invalid_argument);
    fs::remove_all(dir);
}

} // namespace
