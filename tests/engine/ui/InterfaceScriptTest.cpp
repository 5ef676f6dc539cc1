/*
 * Drives the engine's interface objects from Lua and checks the results from C++. Each test runs a
 * script chunk through the fixture, keeps what it wants to inspect in Lua globals, and then
 * evaluates short expressions that read those globals back as numbers, booleans or error texts.
 * The screen size is shared static state, so the fixture sets it before a test lays anything out
 * and puts 1280 x 720 back afterwards.
 */
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

#include <string>

using namespace Engine;

namespace {

class InterfaceScriptTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        Screen::SetResolution(800, 600);
    }
    void TearDown() override {
        Screen::SetResolution(1280, 720);
        LuaFixture::TearDown();
    }
};

TEST_F(InterfaceScriptTest, AScriptBuildsAndLaysOutInterfaceObjects) {
    // Names without local stay visible to the later chunks; panel and plain are gone once this one
    // ends. The rectangle hangs from (800, 600) - (20, 20) = (780, 580), and with its pivot there
    // it reaches 100 left and 40 down, to (680, 540).
    Run(R"(
        canvas = GameObject("Canvas", RectTransform)
        canvas:AddComponent(Canvas)
        local panel = GameObject("Panel", RectTransform)
        panel.transform:SetParent(canvas.transform, false)
        rt = panel:GetComponent(RectTransform)
        rt.anchorMin = Vector2(1, 1)
        rt.anchorMax = Vector2(1, 1)
        rt.pivot = Vector2(1, 1)
        rt.sizeDelta = Vector2(100, 40)
        rt.anchoredPosition = Vector2(-20, -20)
        pixels = RectTransformUtility.PixelRect(rt)
        local plain = GameObject("Plain")
        swapped = plain:AddComponent(RectTransform)
        same = plain.transform == swapped
        made = GameObject.CreateUI("Made"):GetComponent(RectTransform) ~= nil
    )");
    struct Row {
        const char* expression;
        double value;
    };
    const Row rows[] = {
        {"pixels.x", 680},
        {"pixels.y", 540},
        {"pixels.width", 100},
        {"rt.rect.x", -100},
        {"rt.rect.height", 40},
        {"rt.worldRect.y", 540},
        {"rt.anchoredPosition.x", -20},
        {"rt.position.x", 780},
        {"canvas.transform.sizeDelta.x", 800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_DOUBLE_EQ(row.value, Number(std::string("return ") + row.expression));
    }
    EXPECT_TRUE(Bool("return same and made"));
    // Moving the world position must rewrite the anchored one: the anchor stays at x = 800, so 400
    // - 800 gives -400.
    Run("rt.position = Vector3(400, 300, 0)");
    EXPECT_DOUBLE_EQ(-400, Number("return rt.anchoredPosition.x")) << "the anchored position follows";
    EXPECT_NE(std::string::npos,
              Error("GameObject('Bad', AudioSource)").find("must be Transform or RectTransform"));
    EXPECT_NE(std::string::npos, Error("swapped.gameObject:AddComponent(RectTransform)").find("already has"));
}

TEST_F(InterfaceScriptTest, AScriptListensToAButtonsClicks) {
    Run(R"(
        local go = GameObject("Ok", RectTransform)
        go:AddComponent(Image)
        button = go:AddComponent(Button)
        clicks = 0
        first = button.onClick:AddListener(function() clicks = clicks + 1 end)
        button.onClick:AddListener(function() clicks = clicks + 10 end)
        button:Press()
        button.onClick:RemoveListener(first)
        button.onClick:Invoke()
        count = button.onClick.listenerCount
        held = button.onClick
        button.interactable = false
        button:Press()
    )");
    EXPECT_EQ(21, Number("return clicks")) << "both, then the second alone; none while not interactable";
    EXPECT_EQ(1, Number("return count"));
    // held still refers to the event after its button is gone. The frame runs first so that the
    // destruction has taken effect.
    Run("Object.Destroy(button.gameObject)");
    player->RunFrame();
    EXPECT_NE(std::string::npos, Error("held:AddListener(function() end)").find("the button was destroyed"));
}

} // namespace
