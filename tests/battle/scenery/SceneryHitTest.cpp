// What every hittable kind shares: one hit only, whatever comes after it, and hooks run by a hit that
// destroy or hit the object again.
#include "SceneryFixture.h"

#include "battle/scenery/CrashableObject.h"
#include "battle/scenery/DestroyableObject.h"
#include "battle/scenery/FallDownObject.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace SceneryTest;
using Engine::GameObject;
using Engine::Vector3;

namespace {

// Checks the rule that one hit counts and later ones do nothing, first for the three kinds through
// their common interface, then for hits that arrive from inside a running hit. The first test
// turns what a hit has set into text and compares it before and after a second hit. The second
// lets a hook on one of the fence's models destroy, deactivate or hit the fence while it is being
// switched. Objects that may vanish are followed through references that turn null.
class SceneryHit : public SceneryFixture {};

// One hittable object and a text of everything its first hit set, to compare after the second.
struct Target {
    // A raw pointer, like those captured by `snapshot`, so both may be used just as long as
    // `object` is not null.
    Game::IHitObject* hit = nullptr;
    Engine::Ref<GameObject> object;
    std::function<std::string()> snapshot;
};

struct Kind {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; they
    // get the fixture as an argument.
    Target (*make)(SceneryHit&);
};

// The play position is part of the text because a restarted clip is playing just as before, and
// only its time would give it away. A missing source is allowed.
std::string SoundText(const Engine::AudioSource* s) {
    return s ? fmt::format("sound {} {:.3f}", s->isPlaying(), s->time()) : "no sound";
}

TEST_F(SceneryHit, ASecondHitChangesNothingInEveryKind) {
    const Kind kinds[] = {
        {"destroyable",
         [](SceneryHit& f) {
             GameObject* go = f.Prop("Crate");
             auto* d = go->AddComponent<Game::DestroyableObject>();
             f.Sound(go, 5.0f);
             return Target{d, go, [d] {
                               return fmt::format("{} {} {}", static_cast<int>(d->state), d->destroyTime,
                                                  SoundText(d->audioSource.get()));
                           }};
         }},
        {"crashable",
         [](SceneryHit& f) {
             GameObject* go = GameObject::Create("Fence");
             GameObject* body = GameObject::Create("Body");
             GameObject* crash = GameObject::Create("Crash");
             body->transform()->SetParent(go->transform(), false);
             crash->transform()->SetParent(go->transform(), false);
             auto* c = go->AddComponent<Game::CrashableObject>();
             c->body = body->transform();
             c->crash = crash->transform();
             f.Sound(go, 5.0f);
             return Target{c, go, [c, body, crash] {
                               return fmt::format("{} {} {} {}", static_cast<int>(c->state),
                                                  body->activeSelf(), crash->activeSelf(),
                                                  SoundText(c->audioSource.get()));
                           }};
         }},
        {"fall-down",
         [](SceneryHit& f) {
             GameObject* go = f.Prop("Tree");
             auto* t = go->AddComponent<Game::FallDownObject>();
             f.Sound(go, 5.0f);
             return Target{t, go, [t] {
                               // The up vector shows the turn made so far, so a second hit that
                               // set the tree upright again would be seen even with the same speed
                               // and axis.
                               const Vector3 up = t->transform()->up();
                               return fmt::format("{} {} {} {} {:.4f} {:.4f} {:.4f} {}",
                                                  static_cast<int>(t->state), t->downDir.x, t->downDir.z,
                                                  t->downSpeed, up.x, up.y, up.z, t->destroyTime) +
                                      SoundText(t->audioSource.get());
                           }};
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Restart(options);
        const Target target = kind.make(*this);
        player->RunFrames(2);
        GameObject* first = Hitter({0, 0, -4});
        GameObject* second = Hitter({3, 0, 0});
        target.hit->Hit(first->transform(), 2.0f, true);
        // Lets the sound move on and the tree turn, so that values reset by the second hit would
        // differ from those noted here.
        player->RunFrames(30);
        const std::string after = target.snapshot();
        // Another side, a much shorter time and a sound: none of it may take.
        target.hit->Hit(second->transform(), 0.1f, true);
        // No frame runs between the two snapshots, so any difference comes from the second hit
        // alone.
        EXPECT_EQ(target.snapshot(), after);
        // Still removed (or kept) on the first hit's time: gone after 2 s + 1 s at most, not after 0.1 s.
        player->RunFrames(20);
        // Twenty frames are well past 0.1 s, when a crate that took the second time would be gone.
        // A tree would last a second longer, so for it the removal time in the snapshot is what
        // tells.
        EXPECT_TRUE(target.object != nullptr) << "removed on the second hit's time";
    }
}

// A wreck or intact model whose hooks act while a hit switches them.
struct HookCase {
    const char* name;
    bool onWreck; // the wreck's OnEnable, else the body's OnDisable
    enum Act { DestroyNow, DestroyAtFrameEnd, HitAgain, DeactivateFence } act;
};

TEST_F(SceneryHit, HooksRunByACrashMayDestroyOrHitTheObjectAgain) {
    const HookCase cases[] = {
        {"wreck destroys the fence at once", true, HookCase::DestroyNow},
        {"wreck destroys the fence at frame end", true, HookCase::DestroyAtFrameEnd},
        {"wreck hits the fence again", true, HookCase::HitAgain},
        {"wreck deactivates the fence", true, HookCase::DeactivateFence},
        {"body destroys the fence at once", false, HookCase::DestroyNow},
        {"body hits the fence again", false, HookCase::HitAgain},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        GameObject* fence = GameObject::Create("Fence");
        GameObject* body = GameObject::Create("Body");
        GameObject* crash = GameObject::Create("Crash");
        body->transform()->SetParent(fence->transform(), false);
        crash->transform()->SetParent(fence->transform(), false);
        auto* crashable = fence->AddComponent<Game::CrashableObject>();
        crashable->body = body->transform();
        crashable->crash = crash->transform();
        Engine::AudioSource* sound = Sound(fence, 5.0f);
        player->RunFrames(1); // starts: the wreck is put away
        ASSERT_FALSE(crash->activeSelf());
        // The hook may destroy the fence in the middle of the hit, after which the raw pointers
        // can no longer be used to ask whether it is there.
        const Engine::Ref<GameObject> fenceRef(fence);
        const Engine::Ref<Game::CrashableObject> crashRef(crashable);
        int hooks = 0;
        bool markedBeforeHooks = false;
        // Added once the first frame is over, so the switching done by the start is not counted,
        // and the action is attached just before the hit.
        auto* hooked = (c.onWreck ? crash : body)->AddComponent<Hooked>();
        // The counters are captured by reference so that the test sees them change, while the two
        // references are copied into the action.
        std::function<void()> act = [&, fenceRef, crashRef] {
            ++hooks;
            GameObject* f = fenceRef.get();
            if (!f) return;
            switch (c.act) {
            case HookCase::DestroyNow:
                // This removes the fence while its own Hit is still on the call stack, so Hit may
                // go on after switching a model only if it finds itself still alive.
                Engine::Object::DestroyImmediate(f);
                break;
            case HookCase::DestroyAtFrameEnd:
                Engine::Object::Destroy(f);
                break;
            case HookCase::HitAgain:
                // Already marked: this hit is ignored rather than run inside the first.
                markedBeforeHooks = crashRef && crashRef->state == Game::CrashableObjectState::DESTROY;
                if (crashRef) crashRef->Hit(f->transform(), 1.0f, true);
                break;
            case HookCase::DeactivateFence:
                f->SetActive(false);
                break;
            }
        };
        (c.onWreck ? hooked->onEnable : hooked->onDisable) = act;
        crashable->Hit(fence->transform(), 1.0f, true);
        // Exactly one: the hit made from inside the hook must not switch the model, and so run the
        // hook, a second time.
        EXPECT_EQ(hooks, 1);
        if (c.act == HookCase::HitAgain) {
            EXPECT_TRUE(markedBeforeHooks);
        }
        // Where the fence was destroyed at once, this skips both checks, since `sound` is a raw
        // pointer to a component that went with it.
        if (crashRef) {
            EXPECT_EQ(crashRef->state, Game::CrashableObjectState::DESTROY);
            EXPECT_EQ(sound->isPlaying(), c.act != HookCase::DeactivateFence)
                << "a deactivated fence is silent";
        }
        player->RunFrames(3);
        // An object destroyed at frame end outlives the hit itself, so both ways of destroying are
        // checked after some frames have run.
        if (c.act == HookCase::DestroyNow || c.act == HookCase::DestroyAtFrameEnd) {
            EXPECT_TRUE(fenceRef == nullptr);
        }
    }
}

} // namespace
