#include "PanelBattleFixture.h"

#include "engine/core/Object.h"
#include "script/Callbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Game;
using Engine::Vector3;

namespace {

struct Report {
    std::int64_t guid;
    std::int32_t index;
    int frame;
    bool operator==(const Report&) const = default;
};

// Records each "AttackPointerHiden" with the frame it came in; `then` runs inside the call.
class Listener : public IPanelBattleCallback {
public:
    explicit Listener(const int& frame) : _frame(frame) {}
    void AttackPointerHiden(std::int64_t guid, std::int32_t index) override {
        reports.push_back({guid, index, _frame});
        if (then) std::exchange(then, nullptr)();
    }
    std::vector<Report> reports;
    std::function<void()> then;

private:
    const int& _frame;
};

class AttackPointerTest : public PanelBattleFixture {
protected:
    void SetUp() override {
        PanelBattleFixture::SetUp();
        Listen();
    }
    void Listen() {
        listener = std::make_shared<Listener>(frame);
        panel->callback = listener;
        frame = 0;
    }
    // Frames are counted from the first frame after Show, which is frame 1.
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) {
            ++frame;
            player->RunFrame();
        }
    }
    Engine::Transform* Place(const char* name, const Vector3& at) {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        return go->transform();
    }

    int frame = 0;
    std::shared_ptr<Listener> listener;
};

// Frames are counted from the first frame after Show, which is frame 1; each frame adds its delta time
// before the test. With frame delta d the pointer reaches ShowTime at frame n = max(1, ShowTime / d) (these
// deltas are exact in binary, so no rounding moves that frame), fades by AlphaStep on that frame and on each
// following one, and reports on the frame its opacity reaches 0: n + 1 / AlphaStep - 1.
TEST_F(AttackPointerTest, ReportsOnceFadedWithItsGuidAndIndex) {
    struct Row {
        const char* name;
        float frameDelta;
        float showTime;
        float alphaStep;
        int reportFrame;
    };
    const std::vector<Row> rows = {
        {"2 s plus ten frames at 64 frames a second", 1.0f / 64, 2.0f, 0.1f, 128 + 9},
        {"2 s plus ten frames at 32 frames a second", 1.0f / 32, 2.0f, 0.1f, 64 + 9},
        {"half a second plus four frames", 1.0f / 64, 0.5f, 0.25f, 32 + 3},
        {"no full-opacity time: ten fading frames", 1.0f / 64, 0.0f, 0.1f, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh(row.frameDelta);
        Listen();
        Engine::Transform* attacker = Place("Attacker", {10, 0, 0});
        Engine::Transform* attacked = Place("Me", {0, 0, 0});
        panel->ShowAttackPointer(7, attacker, attacked, 2.0f, 0.1f, false); // another pointer, other times
        AttackPointer* p = panel->ShowAttackPointer(42, attacker, attacked, row.showTime, row.alphaStep, false);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Index, 1);
        EXPECT_TRUE(p->gameObject()->activeSelf());
        EXPECT_EQ(p->Arrow->color.a, 1.0f);

        RunFrames(row.reportFrame - 1);
        EXPECT_EQ(p->PointGuid, 42) << "not yet at frame " << frame;
        EXPECT_GT(p->Arrow->color.a, 0.0f);
        RunFrames(1);
        const auto mine = [](const Report& r) { return r.guid == 42; };
        const auto report = std::find_if(listener->reports.begin(), listener->reports.end(), mine);
        ASSERT_NE(report, listener->reports.end());
        EXPECT_EQ(*report, (Report{42, 1, row.reportFrame}));
        EXPECT_EQ(p->PointGuid, 0);
        EXPECT_EQ(p->Attacker, nullptr);
        EXPECT_EQ(p->Attacked, nullptr);
        EXPECT_EQ(p->TimeGone, 0.0f);
        EXPECT_EQ(p->Arrow->color.a, 0.0f);
        EXPECT_FALSE(p->gameObject()->activeSelf());
        RunFrames(3);
        EXPECT_EQ(std::count_if(listener->reports.begin(), listener->reports.end(), mine), 1)
            << "an idle pointer does not report again";
    }
}

TEST_F(AttackPointerTest, APointerWithoutAnArrowStillFadesOutAndReports) {
    AttackPointer* p = panel->AttackPointers[2].get();
    p->Arrow = nullptr;
    panel->ShowAttackPointer(1, nullptr, nullptr, 1.0f, 0.1f, true); // takes pointer 0
    panel->ShowAttackPointer(2, nullptr, nullptr, 1.0f, 0.1f, true); // pointer 1
    ASSERT_EQ(panel->ShowAttackPointer(42, nullptr, nullptr, 0.0f, 0.5f, true), p);
    RunFrames(2);
    ASSERT_FALSE(listener->reports.empty());
    EXPECT_EQ(listener->reports[0], (Report{42, 2, 2}));
    EXPECT_EQ(p->PointGuid, 0);
}

TEST_F(AttackPointerTest, ShowingTheSameAttackerAgainRestartsItsPointer) {
    Engine::Transform* attacker = Place("Attacker", {10, 0, 0});
    Engine::Transform* attacked = Place("Me", {0, 0, 0});
    // Fading starts at frame 6 or 7 (0.1 s at 60 frames a second), so after 8 frames it is at most 3 steps in.
    AttackPointer* p = panel->ShowAttackPointer(42, attacker, attacked, 0.1f, 0.25f, false);
    RunFrames(8);
    EXPECT_LT(p->Arrow->color.a, 1.0f);
    EXPECT_EQ(panel->ShowAttackPointer(42, attacker, attacked, 0.1f, 0.25f, false), p);
    EXPECT_EQ(p->TimeGone, 0.0f);
    EXPECT_EQ(p->Arrow->color.a, 1.0f);
    EXPECT_TRUE(listener->reports.empty());

    // All four in use: a fifth attacker gets none.
    for (std::int64_t guid = 1; guid <= 3; ++guid)
        ASSERT_NE(panel->ShowAttackPointer(guid, attacker, attacked, 5, 0.1f, false), nullptr);
    EXPECT_EQ(panel->ShowAttackPointer(99, attacker, attacked, 5, 0.1f, false), nullptr);

    // Hiding all of them reports nothing.
    panel->HideAllAttackPointer();
    for (const auto& a : panel->AttackPointers) {
        EXPECT_EQ(a->PointGuid, 0);
        EXPECT_FALSE(a->gameObject()->activeSelf());
    }
    RunFrames(20);
    EXPECT_TRUE(listener->reports.empty());
}

TEST_F(AttackPointerTest, TheArrowTurnsFromTheCameraHeadingTowardsTheAttacker) {
    Engine::Transform* attacker = Place("Attacker", {10, 5, 0}); // height does not count
    Engine::Transform* attacked = Place("Me", {0, 0, 0});
    AttackPointer* still = panel->ShowAttackPointer(1, attacker, attacked, 5, 0.1f, false);
    AttackPointer* follow = panel->ShowAttackPointer(2, attacker, attacked, 5, 0.1f, true);
    // The attacker is to the right of a camera looking along +z: -90 degrees about the screen axis.
    EXPECT_NEAR(still->transform()->localEulerAngles().z, 270.0f, 1e-3f);
    EXPECT_NEAR(follow->transform()->localEulerAngles().z, 270.0f, 1e-3f);

    camera->transform()->SetRotation(Engine::Quaternion::Euler(0, 90, 0)); // now looking at the attacker
    RunFrames(1);
    EXPECT_NEAR(still->transform()->localEulerAngles().z, 270.0f, 1e-3f) << "turned only by Show";
    const float z = follow->transform()->localEulerAngles().z;
    EXPECT_TRUE(z < 1e-3f || z > 360.0f - 1e-3f) << z;
}

// The report's handler may destroy the panel or the pointer, or show the pointer again.
TEST_F(AttackPointerTest, AReportMayDestroyThePanelOrThePointerOrReuseIt) {
    enum class What { DestroyPanel, DestroyPointer, ShowAgain, ReplaceCallback };
    struct Row {
        const char* name;
        What what;
    };
    const std::vector<Row> rows = {
        {"destroys the panel", What::DestroyPanel},
        {"destroys the pointer", What::DestroyPointer},
        {"shows the same attacker again", What::ShowAgain},
        {"replaces the callback", What::ReplaceCallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh(1.0f / 64);
        Listen();
        Engine::Transform* attacker = Place("Attacker", {10, 0, 0});
        Engine::Transform* attacked = Place("Me", {0, 0, 0});
        AttackPointer* p = panel->ShowAttackPointer(42, attacker, attacked, 0.0f, 0.5f, true);
        const Engine::Ref<AttackPointer> pointer(p);
        const Engine::Ref<PanelBattle> live(panel);
        PanelBattle* owner = panel;
        listener->then = [&, row] {
            switch (row.what) {
            case What::DestroyPanel: Engine::Object::DestroyImmediate(owner->gameObject()); break;
            case What::DestroyPointer: Engine::Object::DestroyImmediate(p->gameObject()); break;
            case What::ShowAgain: owner->ShowAttackPointer(42, attacker, attacked, 1.0f, 0.5f, true); break;
            case What::ReplaceCallback: owner->callback = nullptr; break;
            }
        };
        RunFrames(2);
        ASSERT_EQ(listener->reports.size(), 1u);
        EXPECT_EQ(listener->reports[0], (Report{42, 0, 2}));
        switch (row.what) {
        case What::DestroyPanel:
            EXPECT_EQ(live, nullptr);
            EXPECT_EQ(pointer, nullptr) << "the pointer went with its panel";
            break;
        case What::DestroyPointer:
            EXPECT_EQ(pointer, nullptr);
            EXPECT_NE(live, nullptr);
            break;
        case What::ShowAgain:
            ASSERT_NE(pointer, nullptr);
            EXPECT_EQ(p->PointGuid, 42) << "the new show is not undone";
            EXPECT_TRUE(p->gameObject()->activeSelf());
            EXPECT_EQ(p->Arrow->color.a, 1.0f);
            break;
        case What::ReplaceCallback:
            ASSERT_NE(pointer, nullptr);
            EXPECT_EQ(p->PointGuid, 0);
            break;
        }
        RunFrames(3);
    }
}

} // namespace
