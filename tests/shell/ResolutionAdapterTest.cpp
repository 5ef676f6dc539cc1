/*
 * Checks the rule that picks a canvas scaler's match value from the screen's shape, first as a
 * plain function and then as a component that applies it once when it starts. The rule yields 0 or
 * 1 and nothing in between, with 71:48 as the dividing line.
 */
#include "shell/ResolutionAdapter.h"

#include "engine/app/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasScaler.h"

#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

using Game::ResolutionAdapter;

TEST(ResolutionAdapter, NarrowScreensMatchTheHeight) {
    const struct {
        int width, height;
        float match;
    } cases[] = {
        {1024, 768, 1.0f},  // 4:3
        {1920, 1080, 0.0f}, // 16:9
        {71, 48, 0.0f},     // exactly the threshold
        {1420, 960, 0.0f},  // 71:48 scaled
        {1419, 960, 1.0f},  // just below
        {768, 1024, 1.0f},  // portrait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(ResolutionAdapter::MatchFor(c.width, c.height), c.match);
    }
}

class ResolutionAdapterStart : public PlayerFixture {
protected:
    void TearDown() override {
        PlayerFixture::TearDown();
        Engine::Screen::SetResolution(savedWidth, savedHeight);
    }
    // Read when the fixture is constructed, before a test changes the screen, which is shared by
    // the whole process.
    const int savedWidth = Engine::Screen::width(), savedHeight = Engine::Screen::height();
};

TEST_F(ResolutionAdapterStart, SetsTheScalerOnceFromTheScreen) {
    Engine::Screen::SetResolution(1024, 768);
    Engine::GameObject* canvas = Engine::GameObject::Create("Canvas");
    auto* scaler = canvas->AddComponent<Engine::CanvasScaler>();
    canvas->AddComponent<ResolutionAdapter>();
    Engine::GameObject::Create("Bare")->AddComponent<ResolutionAdapter>(); // no scaler: nothing to do
    EXPECT_EQ(scaler->matchWidthOrHeight, 0.0f);
    player->RunFrame();
    EXPECT_EQ(scaler->matchWidthOrHeight, 1.0f);

    // This wide screen would give 0, so the value staying at 1 shows that later size changes are
    // not followed.
    Engine::Screen::SetResolution(1920, 1080);
    player->RunFrame();
    EXPECT_EQ(scaler->matchWidthOrHeight, 1.0f);
}
