/*
 * Runs the input manager inside a live player and checks what it does to an on-screen stick, a
 * track pad and the active device's two analog sticks. The fixture builds one object tree per
 * test, assigns the two controls and runs a frame before the checks begin. Probes on the control
 * objects record the area at the moment of enabling, which makes the order of the manager's steps
 * visible afterwards. Input state is global, so it is reset both before and after a test.
 */
#include "input/InputManager.h"
#include "engine/input/Input.h"
#include "engine/input/InputDevice.h"
#include "engine/input/TouchControl.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <stdexcept>
#include <string>

using namespace Engine;
using Game::InputManager;

namespace {

// Sees the control's area at the moment the control's object becomes active.
class AreaProbe : public Behaviour {
public:
    TouchControl* control = nullptr;
    Rect seen;
    TouchUnitType seenUnit = TouchUnitType::Percent;
    // The probe is added to its object before `control` is assigned, so an enable at that point
    // finds null and must leave the recorded values alone.
    void OnEnable() override {
        if (!control) return;
        seen = control->activeArea;
        seenUnit = control->areaUnitType;
    }
};

class InputManagerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Build();
    }
    // Kept apart from SetUp because a test that restarts the player has to rebuild the tree. The
    // manager's fields are assigned before RunFrame, since the stick is pinned and the layer
    // components are picked up by the end of that first frame.
    void Build() {
        Input::Reset();
        root = GameObject::Create("InputManager");
        layer = root->AddComponent<InputLayerManager>();
        touches = root->AddComponent<TouchManager>();
        stick = Control<TouchStickControl>("Joystick", stickProbe);
        track = Control<TouchTrackControl>("Track", trackProbe);
        manager = root->AddComponent<InputManager>();
        manager->Joystick = stick;
        manager->Track = track;
        player->RunFrame();
    }
    void TearDown() override {
        Input::Reset();
        PlayerFixture::TearDown();
    }
    // Gives the control a known old area, (1, 2, 3, 4), that differs from any area the tests set,
    // and hands the probe back through the reference parameter.
    template <class T> T* Control(const char* name, AreaProbe*& probe) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(root->transform());
        T* control = go->AddComponent<T>();
        control->activeArea = Rect(1.0f, 2.0f, 3.0f, 4.0f);
        probe = go->AddComponent<AreaProbe>();
        probe->control = control;
        return control;
    }

    GameObject* root = nullptr;
    InputLayerManager* layer = nullptr;
    TouchManager* touches = nullptr;
    TouchStickControl* stick = nullptr;
    TouchTrackControl* track = nullptr;
    AreaProbe* stickProbe = nullptr;
    AreaProbe* trackProbe = nullptr;
    InputManager* manager = nullptr;
};

TEST_F(InputManagerTest, StartTakesTheLayerComponentsAndPinsTheStick) {
    EXPECT_EQ(layer, manager->InputLayerManager);
    EXPECT_EQ(touches, manager->TouchManager);
    EXPECT_FALSE(stick->allowDragging);
}

TEST_F(InputManagerTest, SetJoystickAndSetTrackEnableMoveAndShowInTheirOrder) {
    struct Row {
        const char* name;
        bool joystick, active;
        bool areaBeforeShowing; // the control already had its new area when its object became active
    };
    // The two controls differ on purpose: the stick gets its area before it is shown, the track
    // after. Swapping either order changes what OnEnable sees.
    const Row rows[] = {
        {"joystick off", true, false, false},
        {"joystick on: area first, then shown", true, true, true},
        {"track off", false, false, false},
        {"track on: shown first, then the area", false, true, false},
    };
    const Rect area(10.0f, 20.0f, 300.0f, 200.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TouchControl* control = row.joystick ? static_cast<TouchControl*>(stick) : track;
        AreaProbe* probe = row.joystick ? stickProbe : trackProbe;
        TwoAxisInputControl& deviceStick =
            row.joystick ? InputDevice::ActiveDevice().LeftStick() : InputDevice::ActiveDevice().RightStick();
        // From the opposite state, so that showing really happens.
        control->gameObject()->SetActive(!row.active);
        deviceStick.SetEnabled(!row.active);
        // Rows share the two controls, so the old area and unit are put back each time. Otherwise
        // the row before would leave the new area in pixels, and both orders would look alike to
        // the probe.
        control->areaUnitType = TouchUnitType::Percent;
        control->activeArea = Rect(1.0f, 2.0f, 3.0f, 4.0f);
        probe->seen = Rect();

        // Repeated calls with the same arguments leave the same state.
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE("call " + std::to_string(call + 1));
            if (row.joystick)
                manager->SetJoystick(row.active, area.x, area.y, area.width, area.height);
            else
                manager->SetTrack(row.active, area.x, area.y, area.width, area.height);
            EXPECT_EQ(row.active, deviceStick.Enabled());
            EXPECT_EQ(row.active, control->gameObject()->activeSelf());
            EXPECT_EQ(TouchUnitType::Pixels, control->areaUnitType);
            EXPECT_EQ(area, control->activeArea);
            EXPECT_EQ(area, control->ActiveAreaPixels());
        }
        // The probe still holds the first call's view: the second call finds the object already
        // active and must not enable it again. For the track a second enable would record (10, 20,
        // 300, 200) instead of (1, 2, 3, 4).
        if (row.active) {
            EXPECT_EQ(row.areaBeforeShowing ? area : Rect(1.0f, 2.0f, 3.0f, 4.0f), probe->seen);
            EXPECT_EQ(row.areaBeforeShowing ? TouchUnitType::Pixels : TouchUnitType::Percent,
                      probe->seenUnit);
        }
    }
}

TEST_F(InputManagerTest, AHiddenStickReadsNothing) {
    manager->SetJoystick(false, 0.0f, 0.0f, 100.0f, 100.0f);
    Input::feed().SetStick(0, Vector2(1.0f, 0.0f));
    player->RunFrame();
    EXPECT_EQ(Vector2(), InputDevice::ActiveDevice().LeftStick().Value());
    // The fed position is still held, so enabling the stick exposes (1, 0) at once, without
    // another frame.
    manager->SetJoystick(true, 0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(Vector2(1.0f, 0.0f), InputDevice::ActiveDevice().LeftStick().Value());
}

TEST_F(InputManagerTest, AMissingControlIsAnErrorForSetAndIgnoredForActive) {
    struct Row {
        const char* name;
        bool joystick;
        bool destroy; // destroyed rather than never authored
    };
    const Row rows[] = {
        {"no joystick", true, false},
        {"destroyed joystick", true, true},
        {"no track", false, false},
        {"destroyed track", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh player and tree per row, because the row before has cleared or destroyed one of
        // the controls.
        Restart(options);
        Build();
        TwoAxisInputControl& deviceStick =
            row.joystick ? InputDevice::ActiveDevice().LeftStick() : InputDevice::ActiveDevice().RightStick();
        // Destroying leaves the manager's field unassigned by the test, so the manager itself has
        // to treat a destroyed control like a null one.
        if (row.destroy)
            Object::DestroyImmediate(row.joystick ? static_cast<Object*>(stick->gameObject())
                                                  : track->gameObject());
        else if (row.joystick)
            manager->Joystick = nullptr;
        else
            manager->Track = nullptr;
        try {
            if (row.joystick)
                manager->SetJoystick(false, 0.0f, 0.0f, 1.0f, 1.0f);
            else
                manager->SetTrack(false, 0.0f, 0.0f, 1.0f, 1.0f);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(row.joystick ? "Joystick" : "Track"));
            EXPECT_NE(std::string::npos, std::string(e.what()).find("InputManager"));
        }
        // Nothing changed before the error.
        EXPECT_TRUE(deviceStick.Enabled());
        EXPECT_NO_THROW(manager->SetJoystickActive(false));
        EXPECT_NO_THROW(manager->SetTrackActive(false));
    }
}

TEST_F(InputManagerTest, ACopyPointsAtItsOwnControls) {
    GameObject* copy = GameObject::Instantiate(*root);
    auto* other = copy->GetComponent<InputManager>();
    // Stops here on null, because the next lines go through the pointer.
    ASSERT_NE(nullptr, other->Joystick);
    // The references must follow the copied tree: the parent of the copy's control is the copy,
    // not `root`.
    EXPECT_EQ(copy, other->Joystick->transform()->parent()->gameObject());
    EXPECT_EQ(copy, other->Track->transform()->parent()->gameObject());
    EXPECT_EQ(copy->GetComponent<InputLayerManager>(), other->InputLayerManager);
}

} // namespace
