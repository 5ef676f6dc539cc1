/*
 * Exercises the static pool of temporary render targets: reuse by matching description, the in-use
 * count, and rejected sizes.
 */
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Engine;

namespace {

TEST(TextureTest, TemporaryTargetsComeBackToThePool) {
    // The pool is shared by the whole process, so it starts empty here to make the counts exact.
    RenderTexture::ClearTemporaryPool();
    auto a = RenderTexture::GetTemporary(64, 64);
    auto b = RenderTexture::GetTemporary(64, 64);
    EXPECT_NE(a, b) << "one in use is not handed out twice";
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(a, RenderTexture::GetTemporary(64, 64)) << "a released one is reused";
    EXPECT_NE(a, RenderTexture::GetTemporary(64, 64, 24)) << "only for the same description";
    // Two taken, one returned, then two more taken leaves 3. Dropping the returned pointer does
    // not release a target.
    EXPECT_EQ(3, RenderTexture::temporariesInUse());
    RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(8, 8, 0)); // not from the pool: ignored
    EXPECT_EQ(3, RenderTexture::temporariesInUse());
    EXPECT_THROW(RenderTexture::GetTemporary(4, -1), std::invalid_argument);
    EXPECT_THROW(RenderTexture(0, 4, 0), std::invalid_argument);
    RenderTexture::ClearTemporaryPool();
}

} // namespace
