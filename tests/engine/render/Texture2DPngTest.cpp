/*
 * Feeds the PNG decoder altered files and checks that chunk lengths are tested against the bytes
 * present. A real encoded image is cut at chunk borders and false chunks are spliced in, so a bad
 * case departs from a valid file at a known place.
 */
#include "engine/render/Texture2D.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using ::testing::HasSubstr;

namespace {

// The length is passed apart from the data so that it can lie. It is written high byte first: 64
// becomes 0, 0, 0, 64.
std::string Chunk(const std::string& type, std::uint32_t claimed, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(claimed >> shift & 0xff);
    return out + type + data + std::string(4, '\0'); // the decoder does not check the CRC
}

TEST(Texture2DPng, ChunksAreCheckedBeforeDecoding) {
    Engine::Texture2D source("source", 3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200));
    const std::vector<std::uint8_t> encoded = source.EncodeToPNG();
    const std::string png(encoded.begin(), encoded.end());
    // Signature and IHDR: 8 + 25 bytes.
    const std::string header = png.substr(0, 33);
    // IEND takes the last 12 bytes, so size() - 12 is the point just before it. A length of
    // 0xfffffff0 added to an offset of 41 would wrap to 25 in 32 bits and look as if it fitted.
    const struct {
        const char* what;
        std::string bytes;
        const char* error; // null: decodes to 3x2
    } cases[] = {
        {"as written", png, nullptr},
        {"bytes after IEND", png + "trailing", nullptr},
        {"IDAT claiming a gigabyte", header + Chunk("IDAT", 0x40000000u, "x\x9c"), "claims 1073741824 bytes"},
        {"IDAT cut short", header + Chunk("IDAT", 64, "x\x9c\x01\x02"), "claims 64 bytes"},
        {"an empty IDAT first", header + Chunk("IDAT", 0, "") + png.substr(33), "an empty IDAT chunk"},
        {"an empty IDAT after the data",
         png.substr(0, png.size() - 12) + Chunk("IDAT", 0, "") + png.substr(png.size() - 12), nullptr},
        {"a chunk past the end before IDAT", header + Chunk("tEXt", 0xfffffff0u, "") + png.substr(33),
         "'tEXt' claims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.error) {
            std::unique_ptr<Engine::Texture2D> t(Engine::Texture2D::FromPng("t", c.bytes));
            EXPECT_EQ(t->width(), 3);
            EXPECT_EQ(t->height(), 2);
            EXPECT_EQ(t->pixels().size(), 3u * 2u * 4u);
            continue;
        }
        try {
            // If decoding wrongly succeeds, the image is freed before the failure is recorded.
            delete Engine::Texture2D::FromPng("t", c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("texture 't'"));
            EXPECT_THAT(e.what(), HasSubstr(c.error));
        }
    }
}

} // namespace
