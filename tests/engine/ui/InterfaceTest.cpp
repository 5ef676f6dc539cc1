/*
 * Checks the interface layer from layout up to clicks: rectangle arithmetic, canvas scaling,
 * drawing order, pointer picking, event bubbling, listener lists and the limits on image and text
 * values. The click tests feed mouse state into Input and run player frames, so that the button
 * under the pointer calls its onClick listener, which raises a counter. The other tests call the
 * pieces directly and run no frames. Screen resolution is shared static state that the canvases
 * follow, so tests that change it set it back to 1280 x 720.
 */
#include "engine/app/Screen.h"
#include "engine/core/LogCapture.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "support/PlayerFixture.h"

using namespace Engine;

namespace {

using InterfaceTest = PlayerFixture;

// An 800 x 600 screen with a canvas, an event system and buttons laid out on real rectangle transforms.
class PointerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Screen::SetResolution(800, 600);
        canvas = GameObject::CreateUI("Canvas")->AddComponent<Canvas>();
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Screen::SetResolution(1280, 720);
        PlayerFixture::TearDown();
    }
    // A button with an image, anchored at a corner of the canvas.
    Button* AddButton(const char* name, Vector2 anchor, Vector2 anchoredPosition, Vector2 size, int& clicks) {
        GameObject* go = GameObject::CreateUI(name);
        go->transform()->SetParent(canvas->transform(), false);
        auto* rect = static_cast<RectTransform*>(go->transform());
        rect->SetAnchorMin(anchor);
        rect->SetAnchorMax(anchor);
        // Anchor and pivot are the same point, so anchoredPosition is the gap between that corner
        // of the canvas and the same corner of the button. With {1, 1} and {-20, -20} the button's
        // top-right corner lands on (780, 580) of an 800 x 600 canvas.
        rect->SetPivot(anchor);
        rect->SetAnchoredPosition(anchoredPosition);
        rect->SetSizeDelta(size);
        go->AddComponent<Image>();
        auto* button = go->AddComponent<Button>();
        // The listener refers to the caller's counter, which therefore has to outlive the clicks.
        button->onClick.AddListener([&clicks] { ++clicks; });
        return button;
    }
    // Press and release go in separate frames, so that each state is seen by a frame of its own.
    // The button is up again on return, and the next call starts with a fresh press.
    void Click(Vector2 at) {
        Input::feed().MoveMouse(at);
        Input::feed().MouseButton(0, true);
        player->RunFrame();
        Input::feed().MouseButton(0, false);
        player->RunFrame();
    }
    Canvas* canvas = nullptr;
};

TEST_F(PointerTest, AnAnchoredButtonTakesAClickAtItsPixelCentreAndNotOutside) {
    int clicks = 0;
    // Top-right corner, 20 pixels in: 680..780 x 540..580 at scale 1.
    AddButton("Ok", {1, 1}, {-20, -20}, {100, 40}, clicks);
    struct Row {
        const char* name;
        float scale; // the canvas scaler's factor
        Vector2 at;
        int clicks;
    };
    const Row rows[] = {
        {"its pixel centre", 1, {730, 560}, 1},
        {"just inside its bottom-left corner", 1, {681, 541}, 1},
        {"left of it", 1, {670, 560}, 0},
        {"above it", 1, {730, 590}, 0},
        {"the canvas centre", 1, {400, 300}, 0},
        // At twice the scale it is 200 x 80 pixels, 40 in from the corner: 560..760 x 480..560.
        {"its pixel centre at scale 2", 2, {660, 520}, 1},
        {"where it was at scale 1, outside now", 2, {770, 570}, 0},
    };
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Dividing both sides by the factor makes width and height ask for the same scale: for 2
        // the reference is 400 x 300, and 800 / 400 = 600 / 300 = 2. The button is not rebuilt;
        // its pixel rectangle has to follow.
        scaler->referenceResolution = Vector2(800 / row.scale, 600 / row.scale);
        clicks = 0;
        Click(row.at);
        EXPECT_EQ(row.clicks, clicks);
    }
}

TEST_F(PointerTest, SiblingOrderDecidesWhichOfTwoOverlappingButtonsIsClicked) {
    int back = 0, front = 0;
    // The first button covers x 300..500 and the second, shifted by 50, x 350..550, both y
    // 200..400. So x = 400 lies in both, 320 only in the first and 540 only in the second.
    Button* first = AddButton("Back", {0.5f, 0.5f}, {0, 0}, {200, 200}, back);
    AddButton("Front", {0.5f, 0.5f}, {50, 0}, {200, 200}, front);
    struct Row {
        const char* name;
        bool backOnTop;
        Vector2 at;
        int back, front;
    };
    const Row rows[] = {
        {"the overlap: the later sibling", false, {400, 300}, 0, 1},
        {"only the first one there", false, {320, 300}, 1, 0},
        {"the overlap, first moved last", true, {400, 300}, 1, 0},
        {"only the second one there", true, {540, 300}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The move is not undone, so rows that need the original order must come before those that
        // set backOnTop.
        if (row.backOnTop) first->transform()->SetAsLastSibling();
        back = front = 0;
        Click(row.at);
        EXPECT_EQ(row.back, back);
        EXPECT_EQ(row.front, front);
    }
}

struct Wakes : Behaviour {
    int awakes = 0;
    void Awake() override { ++awakes; }
};

// Waking the canvas replaces the panel's transform in the middle of the activation. The new one
// must take over parent, sibling index and children, or the icon below it and the object after it
// could be missed.
TEST_F(InterfaceTest, ACanvasWakingInAnActivatingHierarchySwapsItsTransformAndTheRestStillWakes) {
    GameObject* root = GameObject::Create("Root");
    root->SetActive(false);
    GameObject* panel = GameObject::Create("Panel");
    panel->transform()->SetParent(root->transform());
    // Added only once the panel is below the inactive root: on an active object the canvas wakes
    // within AddComponent, and the swap would be over before the activation under test.
    panel->AddComponent<Canvas>();
    GameObject* icon = GameObject::Create("Icon");
    icon->transform()->SetParent(panel->transform());
    icon->transform()->SetLocalPosition(Vector3(3, 4, 5));
    auto* wakes = icon->AddComponent<Wakes>();
    GameObject* after = GameObject::Create("After");
    after->transform()->SetParent(root->transform());
    auto* later = after->AddComponent<Wakes>();
    EXPECT_EQ(nullptr, dynamic_cast<RectTransform*>(panel->transform())) << "not woken yet";

    root->SetActive(true);
    // Fetched again, since a transform pointer taken before the activation belongs to the replaced
    // one.
    auto* rect = dynamic_cast<RectTransform*>(panel->transform());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(root->transform(), rect->parent());
    EXPECT_EQ(0, rect->GetSiblingIndex());
    EXPECT_EQ(rect, icon->transform()->parent());
    EXPECT_EQ(1, wakes->awakes) << "the child below the swapped transform still wakes";
    EXPECT_EQ(1, later->awakes) << "and so does the sibling after it";
    EXPECT_EQ(Vector3(3, 4, 5), icon->transform()->localPosition());
}

TEST_F(PointerTest, TheCanvasCoversTheScreenAndWorldUnitsArePixels) {
    auto* rect = dynamic_cast<RectTransform*>(canvas->transform());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Rect(0, 0, 800, 600), RectTransformUtility::PixelRect(*rect));
    // No frame runs between the changes and the checks, so the rectangles have to be current when
    // they are read. The canvas is now 1024 / 2 by 768 / 2 = 512 x 384 units.
    Screen::SetResolution(1024, 768);
    canvas->SetScaleFactor(2);
    EXPECT_EQ(Rect(-256, -192, 512, 384), rect->rect()) << "the screen in canvas units, about its centre";
    EXPECT_EQ(Rect(0, 0, 1024, 768), RectTransformUtility::PixelRect(*rect));

    GameObject* marker = GameObject::CreateUI("Marker");
    marker->transform()->SetParent(rect, false);
    auto* m = static_cast<RectTransform*>(marker->transform());
    // Screen-space placement as head-up displays do it: the world position is the pixel.
    m->SetPosition(Vector3(100, 50, 0));
    EXPECT_EQ(Vector2(100, 50), Vector2(RectTransformUtility::PixelRect(*m).center()));
    // Pixel (100, 50) is (50, 25) in canvas units; less the centre (256, 192) that is (-206,
    // -167).
    EXPECT_EQ(Vector2(-206, -167), m->anchoredPosition()) << "canvas units from the centre";
    EXPECT_EQ(Vector2(300, 200) - Vector2(256, 192),
              RectTransformUtility::AnchoredPositionForScreenPoint(*m, Vector2(600, 400)));
    // A plain object gets its rectangle when a canvas wakes on it.
    auto* other = GameObject::Create("Plain")->AddComponent<Canvas>();
    EXPECT_NE(nullptr, dynamic_cast<RectTransform*>(other->transform()));
}

// The size is the anchors' span plus sizeDelta. The pivot sits at its own fraction of that span,
// moved by anchoredPosition, and the rectangle is laid around it.
TEST(RectLayout, AnchoredPositionsAndSizesInTheParentsRectangle) {
    const Rect parent(0, 0, 800, 600);
    struct Row {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect expected;
    };
    // In the offset row the anchor point is (400, 300), the pivot moves to (410, 280), and taking
    // off half of 100 x 50 gives (360, 255). In the margin row the negative sizeDelta shrinks 800
    // x 600 to 780 x 580, which leaves 10 on each side.
    const Row rows[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {350, 275, 100, 50}},
        {"offset from the centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, -20},
         {100, 50},
         {360, 255, 100, 50}},
        {"bottom-left corner, pivot at its corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {20, 20}, {5, 5, 20, 20}},
        {"top-right corner, pivot at its corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {0, 0},
         {20, 20},
         {780, 580, 20, 20}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10, 780, 580}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 40}, {0, 560, 800, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Rect r = RectTransformUtility::ComputeRect(parent, row.anchorMin, row.anchorMax, row.pivot,
                                                         row.anchoredPosition, row.sizeDelta);
        EXPECT_EQ(row.expected, r);
    }
}

TEST_F(InterfaceTest, CanvasScalerScalesWithTheScreen) {
    auto* canvas = GameObject::Create("Canvas")->AddComponent<Canvas>();
    EXPECT_EQ(1.0f, canvas->scaleFactor());
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->referenceResolution = Vector2(640, 360);
    struct Row {
        int w, h;
        float match, factor;
    };
    // Against 640 x 360, a match of 0 follows the width and 1 the height. At 1280 x 360 the ratios
    // are 2 and 1, and 0.5 gives their geometric mean, sqrt(2 * 1) = 1.41421, not the average 1.5.
    const Row rows[] = {{1280, 720, 0, 2},
                        {1280, 720, 1, 2},
                        {1280, 360, 0, 2},
                        {1280, 360, 1, 1},
                        {1280, 360, 0.5f, 1.41421f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " match " << row.match);
        Screen::SetResolution(row.w, row.h);
        scaler->matchWidthOrHeight = row.match;
        EXPECT_NEAR(row.factor, canvas->scaleFactor(), 1e-4f);
    }
    Screen::SetResolution(1280, 720);
    scaler->matchWidthOrHeight = 0.0f;
    EXPECT_EQ(Rect(0, 0, 640, 360), canvas->canvasRect()) << "the screen in canvas units";
    Screen::SetResolution(1280, 720);
}

TEST_F(InterfaceTest, SiblingOrderAndCanvasOrderDecideWhatDrawsOnTop) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    const auto child = [](GameObject* parent, const char* name) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform());
        return go->transform();
    };
    Transform* back = child(canvas, "Back");
    Transform* front = child(canvas, "Front");
    Transform* icon = child(back->gameObject(), "Icon");
    EXPECT_TRUE(EventSystem::DrawsAfter(*front, *back));
    EXPECT_TRUE(EventSystem::DrawsAfter(*icon, *back)) << "a child draws over its parent";
    // Front and Icon are not siblings; the order is settled where their branches part, between
    // Front and Back. The same rule puts Icon above Front once Front is the first sibling.
    EXPECT_TRUE(EventSystem::DrawsAfter(*front, *icon));
    front->SetAsFirstSibling();
    EXPECT_FALSE(EventSystem::DrawsAfter(*front, *back)) << "the first sibling draws first, underneath";
    EXPECT_TRUE(EventSystem::DrawsAfter(*icon, *front));

    GameObject* overlay = GameObject::Create("Overlay");
    overlay->AddComponent<Canvas>()->sortingOrder = 5;
    Transform* popup = child(overlay, "Popup");
    EXPECT_TRUE(EventSystem::DrawsAfter(*popup, *icon)) << "a higher canvas sorting order wins";
}

TEST_F(InterfaceTest, ButtonsClickOnlyWhenInteractable) {
    auto* button = GameObject::Create("Ok")->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    button->Press();
    button->interactable = false;
    button->Press();
    // Switched back on, so that the third press can be refused only because the object is
    // inactive.
    button->interactable = true;
    button->gameObject()->SetActive(false);
    button->Press();
    EXPECT_EQ(1, clicks);
    EXPECT_THROW(button->onClick.AddListener(nullptr), std::invalid_argument);
}

TEST_F(InterfaceTest, ListenersMayChangeTheListWhileItRuns) {
    UIEvent<> event;
    std::vector<std::string> calls;
    // Captured by reference, because the first listener needs an id that only the following
    // AddListener returns.
    int second = 0;
    event.AddListener([&] {
        calls.push_back("first");
        event.RemoveListener(second);
        event.AddListener([&] { calls.push_back("added"); });
    });
    second = event.AddListener([&] { calls.push_back("second"); });
    event.AddListener([&] { throw std::runtime_error("boom"); });
    event.AddListener([&] { calls.push_back("last"); });
    LogCapture log;
    // The call works through the listeners as they were at its start: second still runs although
    // first has removed it, and added has to wait. The exception is logged and does not keep last
    // from running.
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "last"}), calls)
        << "a change applies from the next call";
    EXPECT_TRUE(log.Contains("interface listener failed: boom", LogLevel::Error));
    calls.clear();
    // first runs again: its removal names an id that is already gone, and the further listener it
    // adds does not run in this call, so added appears once.
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"first", "last", "added"}), calls);
}

TEST_F(InterfaceTest, PointerEventsBubbleToTheFirstHandlerAbove) {
    GameObject* panel = GameObject::Create("Panel");
    GameObject* icon = GameObject::Create("Icon");
    icon->transform()->SetParent(panel->transform());
    auto* trigger = panel->AddComponent<EventTrigger>();
    std::vector<std::string> seen;
    trigger->AddEntry(EventTriggerType::PointerDown).callback.AddListener([&](PointerEventData& data) {
        seen.push_back("down at " + std::to_string(static_cast<int>(data.position.x)));
    });
    PointerEventData data;
    data.position = Vector2(42, 7);
    // Icon has no handler, so the search climbs to the panel, and the return value is the object
    // that handled the event. No entry takes PointerUp, so that search ends in null.
    EXPECT_EQ(panel, ExecuteEvents::ExecuteHierarchy(icon, EventTriggerType::PointerDown, data));
    EXPECT_EQ(nullptr, ExecuteEvents::ExecuteHierarchy(icon, EventTriggerType::PointerUp, data));
    EXPECT_EQ((std::vector<std::string>{"down at 42"}), seen);

    // A handler that destroys its own object.
    trigger->AddEntry(EventTriggerType::PointerClick).callback.AddListener([&](PointerEventData&) {
        Object::DestroyImmediate(panel);
    });
    // Has to be the last step, as the panel and its trigger are gone after it; the call answers
    // null rather than an object that no longer exists.
    EXPECT_EQ(nullptr, ExecuteEvents::ExecuteHierarchy(icon == nullptr ? nullptr : panel,
                                                       EventTriggerType::PointerClick, data));
}

TEST_F(InterfaceTest, ImagesTextsAndAtlases) {
    auto* image = GameObject::Create("Bar")->AddComponent<Image>();
    image->SetFillAmount(1.5f);
    EXPECT_EQ(1.0f, image->fillAmount());
    image->SetFillAmount(-1.0f);
    EXPECT_EQ(0.0f, image->fillAmount());
    SpriteAtlas atlas("battle");
    auto* hp = new Sprite("hp", Rect(0, 0, 32, 8), nullptr);
    atlas.Add(hp); // the atlas owns its sprites
    image->sprite = atlas.GetSprite("hp");
    EXPECT_EQ(hp, image->sprite.get());
    // Adding an Image does not give a plain object a RectTransform as a Canvas does, so the size
    // cannot be set even though a sprite is present.
    EXPECT_THROW(image->SetNativeSize(), std::logic_error) << "a plain transform has no size";

    auto* text = GameObject::Create("Label")->AddComponent<Text>();
    // Clamped rather than rejected, like the fill amounts above: 1000 is stored as 300.
    text->SetFontSize(1000);
    EXPECT_EQ(300, text->fontSize());
}

} // namespace
