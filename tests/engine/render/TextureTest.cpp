#include "engine/render/Texture.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <stdexcept>
#include <vector>

using namespace Engine;

namespace {

std::vector<unsigned char> Png(int w, int h, const std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(context);
            bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                          static_cast<unsigned char*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

TEST(TextureTest, PngRowsReadFromTheBottom) {
    // Two rows as written (top first): red over blue.
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 128};
    Texture2D texture("t", 1, 1);
    texture.LoadImage(Png(2, 2, rgba), "two.png");
    EXPECT_EQ(2, texture.width());
    EXPECT_EQ(2, texture.height());
    EXPECT_EQ(Color32(0, 0, 255, 255), texture.GetPixel(0, 0)) << "row 0 is the bottom one";
    EXPECT_EQ(Color32(0, 0, 255, 128), texture.GetPixel(1, 0));
    EXPECT_EQ(Color32(255, 0, 0, 255), texture.GetPixel(0, 1));
    EXPECT_THROW(texture.GetPixel(2, 0), std::out_of_range);
}

TEST(TextureTest, BadImagesAndSizesAreErrors) {
    Texture2D texture("t", 1, 1);
    try {
        texture.LoadImage({1, 2, 3}, "junk.png");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(0u, std::string(e.what()).rfind("junk.png: cannot decode image", 0)) << e.what();
    }
    EXPECT_THROW(Texture2D("z", 0, 4), std::invalid_argument);
    EXPECT_THROW(RenderTexture::GetTemporary(4, -1), std::invalid_argument);
    EXPECT_THROW(Texture2D::LoadFile("/nonexistent/PreIntIBL.png"), std::runtime_error);
}

TEST(TextureTest, TemporaryTargetsComeBackToThePool) {
    RenderTexture::ClearTemporaryPool();
    auto a = RenderTexture::GetTemporary(64, 64);
    auto b = RenderTexture::GetTemporary(64, 64);
    EXPECT_NE(a, b) << "one in use is not handed out twice";
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(a, RenderTexture::GetTemporary(64, 64)) << "a released one is reused";
    EXPECT_NE(a, RenderTexture::GetTemporary(64, 64, 24)) << "only for the same description";
    EXPECT_EQ(3, RenderTexture::temporariesInUse());
    RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(8, 8, 0)); // not from the pool: ignored
    EXPECT_EQ(3, RenderTexture::temporariesInUse());
    RenderTexture::ClearTemporaryPool();
}

} // namespace
