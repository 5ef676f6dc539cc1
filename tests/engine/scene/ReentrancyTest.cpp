// Every hook may destroy, deactivate, re-parent, copy or load anything, itself included. Each row runs one
// action from one hook on a fresh player and checks what must hold whatever the action: no hook runs twice
// in a phase, handles to what died read null, what lives is reachable from a scene, the loop goes on, and
// the player shuts down (a hang would hit the test timeout; ASan/UBSan catch use after free).
#include "engine/core/LogCapture.h"
#include "engine/loop/Coroutine.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace Engine;

namespace {

// One value for each place a row can fire from, not for each virtual function. Awake and
// AwakeInstantiated both arrive through Actor::Awake, and both OnDisable values arrive through
// Actor::OnDisable; the test body decides which situation arises. The numeric values index the
// table in HookName, so the order here and there must stay the same.
enum class Hook {
    Awake,
    AwakeInstantiated,
    OnEnable,
    Start,
    FixedUpdate,
    Update,
    LateUpdate,
    OnDisableDeactivated,
    OnDisableDestroyed,
    OnDestroy,
    CoroutineStep,
};
// What the actor does once when its hook fires. The values index the table in ActionName, so a new
// action needs a string at the same position there, a case in Actor::Act and an entry in the
// test's own list.
enum class Action {
    DestroySelf,
    DestroyObject,
    DestroyObjectAtFrameEnd,
    DestroyParent,
    DestroySibling,
    DeactivateAndBack,
    Unparent,
    MoveUnderDying,
    InstantiateSelf,
    NewActiveScene,
    ReEnable,
    AddComponent,
};

// Looks the label up by enumerator value: OnDisableDestroyed is 8 and gives names[8], "OnDisable
// (destroyed)". Nothing checks the range, so an enumerator without a string would read past the
// table.
const char* HookName(Hook h) {
    constexpr const char* names[] = {"Awake",
                                     "Awake (instantiated)",
                                     "OnEnable",
                                     "Start",
                                     "FixedUpdate",
                                     "Update",
                                     "LateUpdate",
                                     "OnDisable (deactivated)",
                                     "OnDisable (destroyed)",
                                     "OnDestroy",
                                     "coroutine step"};
    return names[static_cast<int>(h)];
}
// Indexed like HookName. "destroy own object" and "Destroy own object" differ only in the capital:
// the first is DestroyImmediate, the second the deferred Destroy.
const char* ActionName(Action a) {
    constexpr const char* names[] = {"destroy self",       "destroy own object",
                                     "Destroy own object", "destroy parent",
                                     "destroy sibling",    "SetActive(false) and back",
                                     "SetParent(null)",    "move under a dying object",
                                     "Instantiate self",   "NewActiveScene",
                                     "re-enable",          "add a component"};
    return names[static_cast<int>(a)];
}

// What every tracked component saw, keyed by instance.
struct Journal {
    // The frame number is part of the key, so one Update in frame 3 and one in frame 4 are two
    // entries of 1, while two in frame 3 make one entry of 2, a violation.
    std::map<std::tuple<int, std::string, int>, int> perFrame; // (id, hook, frame) -> calls
    std::map<std::pair<int, std::string>, int> perLife;        // (id, hook) -> calls
    // Holds the last transition seen. An id not yet present reads false, so a first OnEnable is
    // accepted and an OnDisable with no OnEnable before it is reported.
    std::map<int, bool> enabled;
    std::vector<std::string> violations;
};
// Points at a journal on the running test's stack. While it is null the tracked hooks record
// nothing, so it must be cleared before that journal goes out of scope.
Journal* g_journal = nullptr;
Ref<GameObject> g_awokenActor; // the actor object as its Awake saw it

struct Tracked : Behaviour {
    // Counts the call under this instance's id and reports every call after the first, either per
    // life or per frame. The violation is stored rather than asserted, because this runs inside
    // engine hooks; the test compares the list afterwards.
    void Note(const char* hook, bool oncePerLife) {
        if (!g_journal) return;
        int id = GetInstanceID();
        if (oncePerLife) {
            if (++g_journal->perLife[{id, hook}] > 1)
                g_journal->violations.push_back(std::string(hook) + " twice on " + std::to_string(id));
        } else if (++g_journal->perFrame[{id, hook, Time::frameCount()}] > 1) {
            g_journal->violations.push_back(std::string(hook) + " twice in frame " +
                                            std::to_string(Time::frameCount()) + " on " + std::to_string(id));
        }
    }
    // Checks that OnEnable and OnDisable alternate for each instance. Two calls of the same kind
    // in a row are a violation, even across frames.
    void Toggle(bool on, const char* hook) {
        if (!g_journal) return;
        bool& state = g_journal->enabled[GetInstanceID()];
        if (state == on) g_journal->violations.push_back(std::string(hook) + " without its opposite");
        state = on;
    }
    void Awake() override { Note("Awake", true); }
    void OnEnable() override { Toggle(true, "OnEnable"); }
    void Start() override { Note("Start", true); }
    void FixedUpdate() override { Note("FixedUpdate", false); }
    void Update() override { Note("Update", false); }
    void LateUpdate() override { Note("LateUpdate", false); }
    void OnDisable() override { Toggle(false, "OnDisable"); }
    void OnDestroy() override { Note("OnDestroy", true); }
};

struct Bystander : Tracked {};

// Moves its victim under its own object while it dies.
struct Mover : Behaviour {
    // A handle rather than a pointer, so a victim that died before the mover is seen as null and
    // skipped.
    Ref<GameObject> victim;
    void OnDisable() override {
        if (victim) victim->transform()->SetParent(transform());
    }
};

// Declared ahead because Actor::Start needs it, while the definition follows the class.
Coroutine StepThenAct(Ref<Behaviour> actor, void (*act)(Behaviour&));

struct Actor : Tracked {
    Hook trigger = Hook::Update;
    Action action = Action::DestroySelf;
    // Makes the action one-shot: Fire clears it before acting.
    bool armed = true;
    // Becomes the armed flag of a copy. It stays false except on the original in the
    // AwakeInstantiated rows, where the original must keep quiet and its copy must act.
    bool armCopies = false;
    Ref<GameObject> sibling;

    // Carries the row's settings to a copy, and has to run before the copy's Awake for that hook
    // to fire. armCopies itself is not copied, so a copy of a copy has armed false; without that,
    // InstantiateSelf from Awake would go on copying without end.
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override {
        const auto& other = static_cast<const Actor&>(original);
        trigger = other.trigger;
        action = other.action;
        armed = other.armCopies;
        sibling = remap.MapAs(other.sibling.get());
    }

    // Acts only if still armed and at the chosen hook. With trigger AwakeInstantiated a call with
    // Hook::Awake also passes, since a copy wakes through the same function as an original.
    void Fire(Hook at) {
        if (!armed || (at != trigger && !(at == Hook::Awake && trigger == Hook::AwakeInstantiated))) return;
        // Cleared before Act, since the action may run this actor's hooks again before it returns.
        // SetActive off and on from OnEnable, for example, can lead back to OnEnable, which would
        // otherwise act again and recurse.
        armed = false;
        Act();
    }
    void Act() {
        // The object and its parent are fetched before anything is destroyed. After a destroying
        // call each case goes straight to its break, so no member is read from a component that
        // may be gone.
        GameObject* go = gameObject();
        Transform* parent = transform()->parent();
        switch (action) {
        case Action::DestroySelf:
            DestroyImmediate(this);
            break;
        case Action::DestroyObject:
            DestroyImmediate(go);
            break;
        case Action::DestroyObjectAtFrameEnd:
            Destroy(go);
            break;
        case Action::DestroyParent:
            // An actor at the root of a scene has no parent, and then the action does nothing.
            if (parent) DestroyImmediate(parent->gameObject());
            break;
        case Action::DestroySibling:
            DestroyImmediate(sibling.get());
            break;
        case Action::DeactivateAndBack:
            // Both calls happen inside the running hook, so the object is switched back before the
            // engine has finished the step that called the hook.
            go->SetActive(false);
            go->SetActive(true);
            break;
        case Action::Unparent:
            transform()->SetParent(nullptr);
            break;
        case Action::MoveUnderDying: {
            GameObject* doomed = GameObject::Create("doomed");
            // DestroyImmediate on the doomed object runs Mover::OnDisable, which tries to put the
            // actor's object under a parent already being torn down. The row does not fix whether
            // the move succeeds, only that the general checks hold afterwards.
            doomed->AddComponent<Mover>()->victim = go;
            DestroyImmediate(doomed);
            break;
        }
        case Action::InstantiateSelf:
            GameObject::Instantiate(*go);
            break;
        case Action::NewActiveScene:
            SceneManager::NewActiveScene("next");
            break;
        case Action::ReEnable:
            SetEnabled(false);
            SetEnabled(true);
            break;
        case Action::AddComponent:
            // The newcomer is tracked too, so a phase that calls it twice in the frame it joins
            // shows up in the journal.
            go->AddComponent<Bystander>();
            break;
        }
    }

    void Awake() override {
        // The call is recorded before Fire, as the action may destroy this component. The other
        // hooks keep the same order.
        Tracked::Awake();
        // Must come before Fire, which clears armed. In the AwakeInstantiated rows the original is
        // disarmed, so the handle is set by the copy alone and not overwritten by further copies.
        if (armed) g_awokenActor = gameObject();
        Fire(Hook::Awake);
    }
    void OnEnable() override {
        Tracked::OnEnable();
        Fire(Hook::OnEnable);
    }
    void Start() override {
        Tracked::Start();
        // The coroutine calls Act directly and bypasses Fire, so armed serves here only to keep
        // disarmed copies from starting one. The lambda captures nothing and turns into a plain
        // function pointer, leaving no closure that could die before the coroutine runs.
        if (armed && trigger == Hook::CoroutineStep)
            Engine::StartCoroutine(*this, StepThenAct(this, [](Behaviour& b) { static_cast<Actor&>(b).Act(); }));
        Fire(Hook::Start);
    }
    void FixedUpdate() override {
        Tracked::FixedUpdate();
        Fire(Hook::FixedUpdate);
    }
    void Update() override {
        Tracked::Update();
        Fire(Hook::Update);
    }
    void LateUpdate() override {
        Tracked::LateUpdate();
        Fire(Hook::LateUpdate);
    }
    void OnDisable() override {
        Tracked::OnDisable();
        // Offers whichever of the two OnDisable values could match. With trigger Update it passes
        // OnDisableDeactivated, which Fire rejects. With OnDisableDestroyed the first OnDisable
        // fires whatever its cause, so such a row must not deactivate the actor beforehand.
        Fire(trigger == Hook::OnDisableDestroyed ? Hook::OnDisableDestroyed : Hook::OnDisableDeactivated);
    }
    void OnDestroy() override {
        Tracked::OnDestroy();
        Fire(Hook::OnDestroy);
    }
};

// Takes the handle by value, so the coroutine can see that the actor died while it waited. The
// second wait leaves it unfinished when the action has just destroyed its owner, which is the case
// the engine has to clean up.
Coroutine StepThenAct(Ref<Behaviour> actor, void (*act)(Behaviour&)) {
    co_await YieldInstruction::NextFrame();
    if (actor) act(*actor);
    co_await YieldInstruction::NextFrame();
}

// Alive objects are reachable from the root of a scene; dead ones read null.
void ExpectReachable(const Ref<GameObject>& ref, const char* what) {
    SCOPED_TRACE(what);
    if (!ref) return;
    EXPECT_EQ(ref->lifeState(), LifeState::Alive);
    // A failed ASSERT leaves only this helper, not the row. It guards the use of the scene below.
    ASSERT_NE(ref->scene(), nullptr) << "alive but in no scene";
    GameObject* root = ref->transform()->root()->gameObject();
    const auto& roots = ref->scene()->roots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), root), roots.end()) << "alive but unreachable";
}

// Runs 11 hooks times 12 actions, 132 rows, each with its own player and journal. A row builds a
// parent with a sibling and the actor, runs two frames, provokes a disable or destroy if the hook
// needs one, runs three more, then checks journal, handles and update list.
TEST(Reentrancy, EveryHookSurvivesEveryAction) {
    const Hook hooks[] = {Hook::Awake,      Hook::AwakeInstantiated,    Hook::OnEnable,
                          Hook::Start,      Hook::FixedUpdate,          Hook::Update,
                          Hook::LateUpdate, Hook::OnDisableDeactivated, Hook::OnDisableDestroyed,
                          Hook::OnDestroy,  Hook::CoroutineStep};
    const Action actions[] = {Action::DestroySelf,    Action::DestroyObject,  Action::DestroyObjectAtFrameEnd,
                              Action::DestroyParent,  Action::DestroySibling, Action::DeactivateAndBack,
                              Action::Unparent,       Action::MoveUnderDying, Action::InstantiateSelf,
                              Action::NewActiveScene, Action::ReEnable,       Action::AddComponent};
    for (Hook hook : hooks) {
        for (Action action : actions) {
            SCOPED_TRACE(std::string(HookName(hook)) + " x " + ActionName(action));
            LogCapture log; // refused actions are logged errors; keep them off the console
            Journal journal;
            // Set before any object is made, because a Bystander added to an active object runs
            // its hooks at once.
            g_journal = &journal;
            g_awokenActor = nullptr;
            // The player comes before the objects, which need its scenes. Frame and fixed step are
            // equal, so one frame has room for one FixedUpdate and a second can count as a
            // violation.
            auto player = std::make_unique<Player>(PlayerOptions{.frameDelta = 0.02f, .fixedDelta = 0.02f});

            GameObject* parent = GameObject::Create("parent");
            parent->AddComponent<Bystander>();
            GameObject* sibling = GameObject::Create("sibling");
            sibling->transform()->SetParent(parent->transform());
            sibling->AddComponent<Bystander>();
            GameObject* actorGo = GameObject::Create("actor");
            actorGo->transform()->SetParent(parent->transform());
            actorGo->SetActive(false); // its hooks start when the row says
            auto* actor = actorGo->AddComponent<Actor>();
            actor->trigger = hook;
            actor->action = action;
            actor->sibling = sibling;
            actorGo->AddComponent<Bystander>();

            std::vector<Ref<GameObject>> objects{parent, sibling, actorGo};
            if (hook == Hook::AwakeInstantiated) {
                // The original wakes without acting, and only the copy made below is armed.
                actor->armed = false;
                actor->armCopies = true;
                actorGo->SetActive(true);
                GameObject* copy = GameObject::Instantiate(*actorGo, parent->transform());
                EXPECT_EQ(copy, g_awokenActor.get()) << "Instantiate returns the copy only while it lives";
                objects.push_back(g_awokenActor);
            } else {
                actorGo->SetActive(true);
            }
            // Two frames are needed for the coroutine rows: Start launches it in the first, and
            // its action comes after a wait for the next.
            player->RunFrames(2);
            // The actor's object, switched off only in the rows that want OnDisable from
            // deactivation. The handle is null if the object is already dead.
            if (hook == Hook::OnDisableDeactivated && objects[2]) objects[2]->SetActive(false);
            // Destroys the parent, so the actor's OnDisable and OnDestroy run as part of its
            // parent's teardown.
            if (hook == Hook::OnDisableDestroyed || hook == Hook::OnDestroy)
                Object::Destroy(objects[0].get());
            // The deferred destroy takes effect at the end of the first of these frames; the
            // others run with the objects gone.
            player->RunFrames(3);

            EXPECT_EQ(journal.violations, std::vector<std::string>{});
            for (const Ref<GameObject>& ref : objects)
                ExpectReachable(ref, ref ? ref->name().c_str() : "dead");

            // The loop goes on: everything enabled gets exactly one Update in a clean frame.
            GameObject* late = GameObject::Create("late");
            // Made after the action, so it also shows that the active scene still accepts objects
            // and that new components join the loop.
            Ref<Bystander> lateCounter(late->AddComponent<Bystander>());
            player->RunFrames(2);
            // Still the number of the last frame run, which is the one the counts below are looked
            // up for.
            const int frame = Time::frameCount();
            EXPECT_EQ((journal.perFrame[{lateCounter->GetInstanceID(), "Update", frame}]), 1);
            std::vector<Ref<Tracked>> enabled;
            for (Scene* scene : {&player->activeScene(), &player->persistentScene()})
                for (GameObject* root : scene->roots()) {
                    // Inactive objects are left out by the false. The isActiveAndEnabled check
                    // below then drops components that are disabled on active objects.
                    std::vector<Tracked*> found;
                    root->GetComponentsInChildren<Tracked>(false, found);
                    for (Tracked* t : found)
                        if (t->isActiveAndEnabled()) enabled.emplace_back(t);
                }
            // A component that was never called has no entry; operator[] makes it 0 and the check
            // fails, so missed calls are caught as well as double ones.
            for (const Ref<Tracked>& t : enabled)
                EXPECT_EQ((journal.perFrame[{t->GetInstanceID(), "Update", frame}]), 1) << t->name();
            // Together with the loop above this works both ways: each enabled component was
            // updated, and the list has no extra entry left by a dead or disabled one.
            EXPECT_EQ(player->world().listSize(HookPhase::Update), enabled.size())
                << "the Update list holds the enabled components and nothing else";

            // The journal is still in place, because shutting down runs OnDisable and OnDestroy on
            // what is left.
            player.reset();
            for (const Ref<GameObject>& ref : objects)
                EXPECT_FALSE(ref) << "a handle outlived its player's objects";
            EXPECT_FALSE(lateCounter);
            g_journal = nullptr;
        }
    }
}

// A hook that throws is logged with its name and object; the frame goes on and later frames run normally.
struct Thrower : Behaviour {
    Hook at = Hook::Update;
    // Not owned, and used without a null check, so it must be set before the object is first
    // activated.
    std::vector<std::string>* ran = nullptr;
    // Records the name before throwing, so the failing call is counted as well.
    void Fail(Hook h, const char* name) {
        ran->push_back(name);
        if (h == at) throw std::runtime_error("hook failed");
    }
    void Awake() override { Fail(Hook::Awake, "Awake"); }
    void OnEnable() override { Fail(Hook::OnEnable, "OnEnable"); }
    // When Start is the failing hook, the throw comes before StartCoroutine and no coroutine
    // exists in that case.
    void Start() override {
        Fail(Hook::Start, "Start");
        Engine::StartCoroutine(*this, Steps(this));
    }
    void FixedUpdate() override { Fail(Hook::FixedUpdate, "FixedUpdate"); }
    void Update() override { Fail(Hook::Update, "Update"); }
    void LateUpdate() override { Fail(Hook::LateUpdate, "LateUpdate"); }
    void OnDisable() override { Fail(Hook::OnDisableDeactivated, "OnDisable"); }
    void OnDestroy() override { Fail(Hook::OnDestroy, "OnDestroy"); }
    // The exception ends the coroutine despite the endless loop, so "step" fails once. It holds a
    // raw pointer, which relies on the engine not resuming it after its component has died.
    static Coroutine Steps(Thrower* self) {
        for (;;) {
            co_await YieldInstruction::NextFrame();
            self->Fail(Hook::CoroutineStep, "step");
        }
    }
};

TEST(Reentrancy, EveryHookMayThrow) {
    struct Case {
        Hook at;
        const char* logged;
    };
    // The expected text joins hook, component type, object name and the exception's message.
    // AwakeInstantiated and OnDisableDestroyed are absent, since Thrower passes neither to Fail.
    const Case cases[] = {
        {Hook::Awake, "Awake of Thrower on 't': hook failed"},
        {Hook::OnEnable, "OnEnable of Thrower on 't': hook failed"},
        {Hook::Start, "Start of Thrower on 't': hook failed"},
        {Hook::FixedUpdate, "FixedUpdate of Thrower on 't': hook failed"},
        {Hook::Update, "Update of Thrower on 't': hook failed"},
        {Hook::LateUpdate, "LateUpdate of Thrower on 't': hook failed"},
        {Hook::OnDisableDeactivated, "OnDisable of Thrower on 't': hook failed"},
        {Hook::OnDestroy, "OnDestroy of Thrower on 't': hook failed"},
        {Hook::CoroutineStep, "coroutine of Thrower on 't': hook failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HookName(c.at));
        LogCapture log;
        Player player(PlayerOptions{.frameDelta = 0.02f, .fixedDelta = 0.02f});
        GameObject* go = GameObject::Create("t");
        // Inactive while at and ran are filled in, as Awake already needs both.
        go->SetActive(false);
        auto* t = go->AddComponent<Thrower>();
        std::vector<std::string> ran;
        t->at = c.at;
        t->ran = &ran;
        Ref<Bystander> bystander(GameObject::Create("b")->AddComponent<Bystander>());
        Journal journal;
        g_journal = &journal;
        go->SetActive(true);
        player.RunFrames(2);
        go->SetActive(false);
        go->SetActive(true);
        // The third and last frame for the thrower: with the two above it makes the three Updates
        // counted below, including in the case where Update throws each time.
        player.RunFrame();
        Ref<GameObject> ref(go);
        Object::DestroyImmediate(go);
        EXPECT_FALSE(ref);
        EXPECT_TRUE(log.Contains(c.logged)) << "logged naming hook and object";
        // The next frame runs normally for everything else.
        player.RunFrame();
        EXPECT_EQ((journal.perFrame[{bystander->GetInstanceID(), "Update", Time::frameCount()}]), 1);
        // And the thrower's own later hooks ran as if nothing had failed.
        EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string("Update")), 3);
        // One from the first activation and one from switching back on. An OnEnable that throws is
        // still called at the second.
        EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string("OnEnable")), 2);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string("OnDestroy")), 1);
        // The journal is declared after the player and so destroyed before it. Clearing the
        // pointer keeps the bystander's teardown hooks from writing into a dead journal.
        g_journal = nullptr;
    }
}

} // namespace
