// Sliders and toggles under a real pointer, and their events as scripts hold them.
#include "engine/app/Screen.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// An 800 x 600 screen with a canvas and an event system; widgets sit 100..300 x 100..140 pixels.
class WidgetsTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        Screen::SetResolution(800, 600);
        canvas = GameObject::CreateUI("Canvas")->AddComponent<Canvas>();
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Screen::SetResolution(1280, 720);
        LuaFixture::TearDown();
    }
    template <class W> W* Add(const char* name) {
        GameObject* go = GameObject::CreateUI(name);
        go->transform()->SetParent(canvas->transform(), false);
        auto* rect = static_cast<RectTransform*>(go->transform());
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        rect->SetAnchoredPosition({100, 100});
        rect->SetSizeDelta({200, 40});
        go->AddComponent<Image>();
        return go->AddComponent<W>();
    }
    void Press(Vector2 at, bool release = true) {
        Input::feed().MoveMouse(at);
        Input::feed().MouseButton(0, true);
        player->RunFrame();
        if (!release) return;
        Input::feed().MouseButton(0, false);
        player->RunFrame();
    }
    Canvas* canvas = nullptr;
};

TEST_F(WidgetsTest, APressOrADragSetsTheSliderAlongItsDirection) {
    struct Row {
        const char* name;
        Slider::Direction direction;
        float min, max;
        bool whole;
        Vector2 at;
        float value;
    };
    const Row rows[] = {
        {"a quarter along", Slider::Direction::LeftToRight, 0, 1, false, {150, 120}, 0.25f},
        {"near the far end", Slider::Direction::LeftToRight, 0, 10, false, {298, 120}, 9.9f},
        {"right to left", Slider::Direction::RightToLeft, 0, 1, false, {150, 120}, 0.75f},
        {"whole numbers round", Slider::Direction::LeftToRight, 0, 10, true, {173, 120}, 4},
        {"bottom to top", Slider::Direction::BottomToTop, -1, 1, false, {200, 130}, 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Restart({});
        Screen::SetResolution(800, 600);
        canvas = GameObject::CreateUI("Canvas")->AddComponent<Canvas>();
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        Slider* slider = Add<Slider>("Slider");
        slider->direction = r.direction;
        slider->SetMaxValue(r.max);
        slider->SetMinValue(r.min);
        slider->SetWholeNumbers(r.whole);
        std::vector<float> seen;
        slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
        Press(r.at);
        EXPECT_NEAR(slider->value(), r.value, 1e-4);
        EXPECT_EQ(seen.size(), 1u) << "one change, one call";
    }
}

TEST_F(WidgetsTest, TheValueStaysInItsRangeAndOnlyChangesNotify) {
    Slider* slider = Add<Slider>("Slider");
    int calls = 0;
    slider->onValueChanged.AddListener([&](float) { ++calls; });
    slider->SetValue(5);
    EXPECT_EQ(slider->value(), 1.0f);
    slider->SetValue(1);
    EXPECT_EQ(calls, 1) << "the same value again is no change";
    slider->SetMaxValue(0.5f);
    EXPECT_EQ(slider->value(), 0.5f) << "a lower maximum pulls the value in";
    // A drag carries the value along with the pointer.
    Press({120, 120}, false);
    Input::feed().MoveMouse({250, 120});
    player->RunFrame();
    Input::feed().MoveMouse({200, 125});
    player->RunFrame();
    Input::feed().MouseButton(0, false);
    player->RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << "halfway along a range of 0 to 0.5";
    slider->SetValueWithoutNotify(0.2f);
    EXPECT_EQ(calls, 5) << "the press and the drag's two moves";
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.4f);
    EXPECT_THROW(slider->SetMinValue(std::numeric_limits<float>::infinity()), std::invalid_argument);
    slider->interactable = false;
    Press({290, 120});
    EXPECT_FLOAT_EQ(slider->value(), 0.2f) << "a slider that is not interactable ignores the pointer";
}

TEST_F(WidgetsTest, AClickTurnsTheToggleOver) {
    Toggle* toggle = Add<Toggle>("Toggle");
    std::vector<bool> seen;
    toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    Press({200, 120});
    Press({200, 120});
    Press({500, 500}); // elsewhere
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    toggle->interactable = false;
    Press({200, 120});
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(WidgetsTest, ScriptsListenAndTheEventOfADestroyedWidgetIsAnError) {
    Add<Slider>("Slider");
    Add<Toggle>("Toggle");
    Run("seen = {} "
        "slider = GameObject.Find('Slider'):GetComponent(Slider) "
        "toggle = GameObject.Find('Toggle'):GetComponent(Toggle) "
        "slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = 's' .. v end) "
        "toggle.onValueChanged:AddListener(function(on) seen[#seen + 1] = 't' .. tostring(on) end) "
        "slider.maxValue = 4 slider.wholeNumbers = true slider.value = 2.6 toggle.isOn = false "
        "toggle:SetIsOnWithoutNotify(true)");
    EXPECT_EQ(String("return table.concat(seen, ' ') .. ' ' .. tostring(toggle.isOn)"), "s3 tfalse true");
    Run("event = slider.onValueChanged Object.DestroyImmediate(slider)");
    EXPECT_NE(Error("event:AddListener(function() end)")
                  .find("Slider.onValueChanged.AddListener: the Slider was destroyed"),
              std::string::npos);
}

} // namespace
