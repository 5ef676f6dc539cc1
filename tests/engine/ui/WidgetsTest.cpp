// Sliders and toggles under a real pointer, and their events as scripts hold them.
#include "engine/app/Screen.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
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
    // With the screen at 800 x 600, the tests can give pointer positions in the same pixels that
    // the widgets' rectangles are set in. `canvas` is filled here because Add parents its widgets
    // to it.
    void SetUp() override {
        LuaFixture::SetUp();
        Screen::SetResolution(800, 600);
        canvas = GameObject::CreateUI("Canvas")->AddComponent<Canvas>();
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    // The resolution is set through a static call, not on an object the fixture owns, so it has to
    // be put back by hand.
    void TearDown() override {
        Screen::SetResolution(1280, 720);
        LuaFixture::TearDown();
    }
    // Builds a widget under `canvas` with an Image beside it. Both anchors and the pivot sit at
    // the bottom-left corner, so the anchored position is the widget's own bottom-left corner and
    // the size delta its full size: x runs from 100 to 100 + 200 = 300, y from 100 to 100 + 40 =
    // 140. The slider values expected below are worked out from these edges.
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
    // Position and button go into the feed before the frame runs, so the press lands at `at`; the
    // button goes up in a second frame, which gives the held state a frame of its own. With
    // `release` false the button stays down, and the caller must feed the moves and the button-up
    // itself, as the drag tests do.
    void Press(Vector2 at, bool release = true) {
        Input::feed().MoveMouse(at);
        Input::feed().MouseButton(0, true);
        player->RunFrame();
        if (!release) return;
        Input::feed().MouseButton(0, false);
        player->RunFrame();
    }
    // Must point into the current scene whenever Add is called.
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
    // The slider covers x 100..300 and y 100..140. At x = 150 the press is 50 / 200 = 0.25 along,
    // or 1 - 0.25 = 0.75 from the right. At 298 it is 0.99 of 10, so 9.9. At 173 it is 0.365 of 10
    // = 3.65, which rounds to 4. Going up, y = 130 is 30 / 40 = 0.75 of the way from -1 to 1, so
    // 0.5.
    const Row rows[] = {
        {"a quarter along", Slider::Direction::LeftToRight, 0, 1, false, {150, 120}, 0.25f},
        {"near the far end", Slider::Direction::LeftToRight, 0, 10, false, {298, 120}, 9.9f},
        {"right to left", Slider::Direction::RightToLeft, 0, 1, false, {150, 120}, 0.75f},
        {"whole numbers round", Slider::Direction::LeftToRight, 0, 10, true, {173, 120}, 4},
        {"bottom to top", Slider::Direction::BottomToTop, -1, 1, false, {200, 130}, 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a fresh scene, so what SetUp made is built again, and `canvas` is pointed
        // at the new one before Add uses it.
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
        // Added after the range is set, so a change caused by the new limits would not be counted.
        // What remains is the press, and the frame of its release must not add a second call.
        slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
        Press(r.at);
        EXPECT_NEAR(slider->value(), r.value, 1e-4);
        EXPECT_EQ(seen.size(), 1u) << "one change, one call";
    }
}

// One running count covers the whole test: the value clamped to 1 is call 1, the lowered maximum
// call 2, the press call 3 and the two drag moves calls 4 and 5. A step added in between shifts
// the later count.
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
    // With a maximum of 0.5, the press at x = 120 gave 0.1 * 0.5 = 0.05. This move gives 0.75 *
    // 0.5 = 0.375 and the next 0.5 * 0.5 = 0.25. The small change in y has no effect on a
    // horizontal slider, and the release leaves the value where it was.
    Input::feed().MoveMouse({250, 120});
    player->RunFrame();
    Input::feed().MoveMouse({200, 125});
    player->RunFrame();
    Input::feed().MouseButton(0, false);
    player->RunFrame();
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << "halfway along a range of 0 to 0.5";
    // The count checked next is still 5, so this way of setting stays silent although the value
    // does change. The normalized value follows it: 0.2 / 0.5 = 0.4.
    slider->SetValueWithoutNotify(0.2f);
    EXPECT_EQ(calls, 5) << "the press and the drag's two moves";
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.4f);
    EXPECT_THROW(slider->SetMinValue(std::numeric_limits<float>::infinity()), std::invalid_argument);
    slider->interactable = false;
    // If it were taken, this press would give 0.95 * 0.5 = 0.475.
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
    // The first entry is false because a new toggle starts on. The third press is outside 100..300
    // x 100..140 and adds nothing.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    toggle->interactable = false;
    Press({200, 120});
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(WidgetsTest, ScriptsListenAndTheEventOfADestroyedWidgetIsAnError) {
    Add<Slider>("Slider");
    Add<Toggle>("Toggle");
    // The names are Lua globals on purpose: the later Run, String and Error calls go on using
    // them. The listeners go in before the properties are set, so a call caused by the new maximum
    // or by whole numbers would show up in `seen` as well.
    Run("seen = {} "
        "slider = GameObject.Find('Slider'):GetComponent(Slider) "
        "toggle = GameObject.Find('Toggle'):GetComponent(Toggle) "
        "slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = 's' .. v end) "
        "toggle.onValueChanged:AddListener(function(on) seen[#seen + 1] = 't' .. tostring(on) end) "
        "slider.maxValue = 4 slider.wholeNumbers = true slider.value = 2.6 toggle.isOn = false "
        "toggle:SetIsOnWithoutNotify(true)");
    // 2.6 is rounded to 3 before the listener hears it. The last word is the toggle's state,
    // turned on again by the silent setter, which left no second 't' entry.
    EXPECT_EQ(String("return table.concat(seen, ' ') .. ' ' .. tostring(toggle.isOn)"), "s3 tfalse true");
    // The script keeps its reference to the event after the component is gone. Using it must end
    // in a Lua error that names the widget.
    Run("event = slider.onValueChanged Object.DestroyImmediate(slider)");
    EXPECT_NE(Error("event:AddListener(function() end)")
                  .find("Slider.onValueChanged.AddListener: the Slider was destroyed"),
              std::string::npos);
}

// Two columns take 100 + 10 + 100 = 210 of the 300 and a third would need 320; three rows take 170
// of the 200 and a fourth would need 230. From the upper left the second cell is at x = 110, y =
// 200 - 50 = 150; from the upper right x is 300 - 210 = 90. Filling a column first puts it one row
// down, at y = 150 - 60 = 90.
TEST_F(WidgetsTest, AGridLaysItsActiveChildrenOutCellByCell) {
    using G = GridLayoutGroup;
    struct Row {
        const char* name;
        G::Corner corner;
        G::Axis axis;
        G::Constraint constraint;
        int count;
        // The third child's rectangle in its parent (x, y from the parent's bottom-left): the second is
        // inactive, so the third takes the second cell.
        Vector2 third;
    };
    // A 300 x 200 area, 100 x 50 cells, 10 apart: two columns or three rows fit.
    const Row rows[] = {
        {"flexible, rows first",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         2,
         {110, 150}},
        {"from the upper right",
         G::Corner::UpperRight,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         2,
         {90, 150}},
        {"from the lower left",
         G::Corner::LowerLeft,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         2,
         {110, 0}},
        {"columns first", G::Corner::UpperLeft, G::Axis::Vertical, G::Constraint::Flexible, 2, {0, 90}},
        {"one fixed column",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::FixedColumnCount,
         1,
         {0, 90}},
        {"one fixed row",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::FixedRowCount,
         1,
         {110, 150}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GameObject* panel = GameObject::CreateUI("Grid");
        panel->transform()->SetParent(canvas->transform(), false);
        auto* area = static_cast<RectTransform*>(panel->transform());
        area->SetAnchorMin({0, 0});
        area->SetAnchorMax({0, 0});
        area->SetPivot({0, 0});
        area->SetSizeDelta({300, 200});
        auto* grid = panel->AddComponent<G>();
        grid->cellSize = {100, 50};
        grid->spacing = {10, 10};
        grid->startCorner = r.corner;
        grid->startAxis = r.axis;
        grid->constraint = r.constraint;
        grid->SetConstraintCount(r.count);
        RectTransform* cells[4];
        for (auto*& c : cells) {
            GameObject* go = GameObject::CreateUI("Cell");
            go->transform()->SetParent(area, false);
            c = static_cast<RectTransform*>(go->transform());
        }
        cells[1]->gameObject()->SetActive(false); // left out: the third child takes the second cell's place
        // The cells are placed during a frame, so the one left out has to be inactive before it
        // runs. Their sizes were not set by the test: the 100 x 50 checked next comes from the
        // grid's cellSize.
        player->RunFrame();
        const Rect third = cells[2]->rect();
        EXPECT_EQ(third.width, 100);
        EXPECT_EQ(third.height, 50);
        // Subtracting the panel's own corner makes the offsets count from its bottom-left, as
        // `third` does.
        const Rect placed = RectTransformUtility::LocalRect(*cells[2]);
        const Rect origin = RectTransformUtility::LocalRect(*area);
        EXPECT_NEAR(placed.x - origin.x, r.third.x, 1e-3);
        EXPECT_NEAR(placed.y - origin.y, r.third.y, 1e-3);
        Object::DestroyImmediate(panel);
    }
    // A count of zero would leave no column or row to fill, so it is refused with an exception.
    auto* grid = GameObject::CreateUI("G")->AddComponent<G>();
    EXPECT_THROW(grid->SetConstraintCount(0), std::invalid_argument);
}

// The same point on the item, (300, 120), is pressed with the mask on and then off, so the mask
// alone accounts for the difference in clicks.
TEST_F(WidgetsTest, AMaskKeepsThePointerFromWhatLiesOutsideIt) {
    GameObject* viewport = GameObject::CreateUI("Viewport");
    viewport->transform()->SetParent(canvas->transform(), false);
    auto* view = static_cast<RectTransform*>(viewport->transform());
    view->SetAnchorMin({0, 0});
    view->SetAnchorMax({0, 0});
    view->SetPivot({0, 0});
    view->SetAnchoredPosition({100, 100});
    view->SetSizeDelta({100, 100}); // 100..200 both ways
    auto* mask = viewport->AddComponent<Mask>();
    GameObject* item = GameObject::CreateUI("Item");
    item->transform()->SetParent(view, false);
    auto* rect = static_cast<RectTransform*>(item->transform());
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetPivot({0, 0});
    rect->SetSizeDelta({300, 50}); // 100..400 x 100..150: most of it outside the mask
    item->AddComponent<Image>();
    int clicks = 0;
    item->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Press({150, 120});
    EXPECT_EQ(clicks, 1) << "inside the mask";
    Press({300, 120});
    EXPECT_EQ(clicks, 1) << "outside the mask, though on the item";
    mask->SetEnabled(false);
    Press({300, 120});
    EXPECT_EQ(clicks, 2) << "a disabled mask clips nothing";
    // The mask is still disabled here, yet the point at x = 250 is refused: this call answers from
    // the rectangle 100..200, whatever the enabled state.
    EXPECT_TRUE(mask->IsRaycastLocationValid({150, 150}));
    EXPECT_FALSE(mask->IsRaycastLocationValid({250, 150}));
}

TEST_F(WidgetsTest, AScrollRectMovesItsContentWithTheDragAndNotPastItsEdges) {
    GameObject* viewport = GameObject::CreateUI("Scroll");
    viewport->transform()->SetParent(canvas->transform(), false);
    auto* view = static_cast<RectTransform*>(viewport->transform());
    view->SetAnchorMin({0, 0});
    view->SetAnchorMax({0, 0});
    view->SetPivot({0, 0});
    view->SetAnchoredPosition({100, 100});
    view->SetSizeDelta({100, 100});
    viewport->AddComponent<Image>();
    auto* scroll = viewport->AddComponent<ScrollRect>();
    GameObject* list = GameObject::CreateUI("Content");
    list->transform()->SetParent(view, false);
    auto* content = static_cast<RectTransform*>(list->transform());
    // Anchors and pivot at the top-left make an anchored position of (0, 0) mean that the two
    // top-left corners meet. Scrolling right then gives a negative x and scrolling down a positive
    // y.
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetPivot({0, 1});
    content->SetSizeDelta({300, 200}); // 200 wider and 100 taller than the view, its top-left at the view's
    scroll->content = content;
    std::vector<Vector2> seen;
    scroll->onValueChanged.AddListener([&](Vector2 p) { seen.push_back(p); });
    EXPECT_EQ(scroll->normalizedPosition(), Vector2(0, 1)) << "the top-left corner shows";

    // The position runs from 0 to 1 over the hidden part: 300 - 100 = 200 across and 200 - 100 =
    // 100 down. (1, 0) is the bottom-right corner, so the content moves 200 left and 100 up.
    scroll->SetNormalizedPosition({1, 0});
    EXPECT_EQ(content->anchoredPosition(), Vector2(-200, 100));
    scroll->SetNormalizedPosition({0, 1});
    // Fixes the index used below: with two entries here, `seen[2]` is the first one from the drag.
    ASSERT_EQ(seen.size(), 2u);

    // Drag 30 pixels left: the content follows, 30 of its 200 hidden pixels.
    Press({150, 150}, false);
    Input::feed().MoveMouse({120, 150});
    player->RunFrame();
    Input::feed().MoveMouse({-500, 150}); // far past its right edge: it stops there
    player->RunFrame();
    Input::feed().MouseButton(0, false);
    player->RunFrame();
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 1.0f);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_NEAR(seen[2].x, 0.15f, 1e-5) << "the first move, 30 of 200";

    // x goes to the middle while y keeps the 1 it had after the drag, though 0 was asked for.
    scroll->vertical = false;
    scroll->SetNormalizedPosition({0.5f, 0});
    EXPECT_EQ(scroll->normalizedPosition(), Vector2(0.5f, 1)) << "a locked axis does not move";
    // The position is set to 0 before the listener is added, so `n` counts just the step from 0 to
    // 1.
    Run("s = GameObject.Find('Scroll'):GetComponent(ScrollRect) s.horizontalNormalizedPosition = 0 "
        "n = 0 s.onValueChanged:AddListener(function(p) n = n + 1 end) s.horizontalNormalizedPosition = 1");
    EXPECT_TRUE(Bool("return n == 1 and s.normalizedPosition.x == 1 and s.content ~= nil"));
}

} // namespace
