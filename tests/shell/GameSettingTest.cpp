/*
 * Checks that a curve lookup by name passes over null entries and returns the stored item itself,
 * or null when no name matches exactly.
 */
#include "shell/GameSetting.h"

#include <gtest/gtest.h>

#include <memory>

using Game::AnimationCurveItem;

namespace {
std::shared_ptr<AnimationCurveItem> Item(const char* name, float value) {
    auto item = std::make_shared<AnimationCurveItem>();
    item->name = name;
    item->curve = Engine::AnimationCurve::Constant(0.0f, 1.0f, value);
    return item;
}
} // namespace

TEST(GameSetting, GetCurveItemReturnsTheFirstExactMatch) {
    Game::GameSetting setting;
    const auto firstA = Item("a", 1.0f);
    const auto b = Item("b", 2.0f);
    // The null comes first, so the search has to get past it. The second "a" holds 3, so
    // evaluating to 1 proves the earlier one was chosen.
    setting.curves = {nullptr, firstA, b, Item("a", 3.0f)};

    EXPECT_EQ(setting.GetCurveItem("a"), firstA);
    EXPECT_FLOAT_EQ(setting.GetCurveItem("a")->curve.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(setting.GetCurveItem("b"), b);
    EXPECT_EQ(setting.GetCurveItem("A"), nullptr);
    EXPECT_EQ(setting.GetCurveItem("a "), nullptr);
    EXPECT_EQ(setting.GetCurveItem(""), nullptr);
    EXPECT_EQ(Game::GameSetting().GetCurveItem("a"), nullptr);
}
