// Images scripts make: pixels from the bottom-left, PNG round trips, and a destroyed image left to its owner.
#include "engine/lua/LuaFixture.h"
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

class Texture2DScriptTest : public LuaFixture {};

TEST_F(Texture2DScriptTest, PixelsRoundTripThroughPNG) {
    // The target starts at 1x1, so the 3x2 result shows that LoadImage takes its size from the
    // file. SetPixel's 1.0 and SetPixel32's bytes both survive the trip, and the untouched pixel
    // (1, 0) comes back with alpha 0.
    EXPECT_EQ(String("local t = Texture2D(3, 2) "
                     "t:SetPixel(0, 0, Color(1, 0, 0, 1)) t:SetPixel32(2, 1, Color32(0, 255, 0, 128)) t:Apply() "
                     "local png = t:EncodeToPNG() "
                     "local u = Texture2D(1, 1) "
                     "assert(u:LoadImage(png)) "
                     "local a, b = u:GetPixel(0, 0), u:GetPixel32(2, 1) "
                     "return table.concat({u.width, u.height, a.r, a.g, b.g, b.a, u:GetPixel32(1, 0).a, "
                     "tostring(u.format == TextureFormat.RGBA32)}, ' ')"),
              "3 2 1 0 255 128 0 true");
    // Rows are stored from the top: the bottom-left pixel is the last row's first.
    auto t = Texture2D::Create(1, 2);
    // Four bytes per pixel and one pixel per row put y = 0 of a two-row image at byte (2 - 1 - 0)
    // * 4 = 4.
    t->SetPixel32(0, 0, Color32(9, 0, 0, 255));
    EXPECT_EQ(t->pixels()[4], 9);
}

TEST_F(Texture2DScriptTest, BadSizesCoordinatesAndImagesAreRefused) {
    struct Case {
        const char* name;
        const char* code;
        const char* error; // "" when it must run
    };
    // Sizes run from 1 to 8192 inclusive, while coordinates stop one short of the size. Data that
    // is not an image is no script error: LoadImage returns false and the old image stays.
    const Case cases[] = {
        {"zero width", "Texture2D(0, 4)", "width 0 is not 1 to 8192"},
        {"too tall", "Texture2D(4, 8193)", "height 8193 is not 1 to 8192"},
        {"x outside", "Texture2D(2, 2):GetPixel(2, 0)", "x 2 is outside 0..1"},
        {"y below", "Texture2D(2, 2):SetPixel(0, -1, Color.red)", "y -1 is outside 0..1"},
        {"junk keeps the image", "local t = Texture2D(2, 3) assert(not t:LoadImage('not a png')) "
                                 "assert(t.width == 2 and t.height == 3)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = Error(c.code);
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
}

TEST_F(Texture2DScriptTest, ADestroyedImageReadsAsNullAndIsFreedByItsOwner) {
    EXPECT_TRUE(Bool("local t = Texture2D(2, 2) held = t Object.DestroyImmediate(t) return t:IsNull()"));
    // The global kept the destroyed image referenced until here. Lua runs finalizers in one
    // collection and frees the object in a later one, hence two.
    Run("held = nil collectgarbage() collectgarbage()");
}

} // namespace
