/*
 * Checks the static screen size and density, and the parser that turns text such as "1920x1080"
 * into a pair. The size is static state that outlives a test, so a test that changes it has to put
 * it back.
 */
#include "engine/app/Screen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace Engine {
namespace {

TEST(ScreenTest, SizeAndDensity) {
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    EXPECT_EQ(Screen::dpi(), 160.0f);
    Screen::SetResolution(800, 600);
    EXPECT_EQ(Screen::width(), 800);
    EXPECT_EQ(Screen::height(), 600);
    // The width read below shows that the refused 0 was not stored.
    EXPECT_THROW(Screen::SetResolution(0, 600), std::invalid_argument);
    EXPECT_THROW(Screen::SetResolution(800, -1), std::invalid_argument);
    EXPECT_EQ(Screen::width(), 800);
    EXPECT_THROW(Screen::SetDpi(0.0f), std::invalid_argument);
    // Restores the size expected at the top of this test.
    Screen::SetResolution(1280, 720);
}

TEST(ScreenTest, ParseSize) {
    const struct {
        const char* text;
        int width, height;
    } good[] = {{"1920x1080", 1920, 1080}, {"640X480", 640, 480}, {"1x1", 1, 1}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Screen::ParseSize(c.text), std::make_pair(c.width, c.height));
    }
    // Signs, spaces, a third part, zero and a number too large for int are all refused.
    for (const char* bad : {"", "1920", "1920x", "x1080", "0x720", "1280x-720", "1280 x 720", "1280x720x1",
                            "wide", "99999999999x1"}) {
        SCOPED_TRACE(bad);
        try {
            Screen::ParseSize(bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace Engine
