/*
 * Runs coroutines on a real player, frame by frame, and checks when each wait ends, how nested
 * coroutines and errors behave, and when a coroutine's frame is freed. The coroutine bodies report
 * through references and pointers to locals of the test, so a test reads a plain bool or string
 * after stepping the player. Frames are fixed at 0.05 s, which makes the expected frame numbers
 * simple arithmetic. A coroutine belongs to the behaviour it was started on, and the later tests
 * stop, deactivate or destroy that owner to see what happens to its pending waits.
 */
#include "engine/loop/Coroutine.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/AsyncOperation.h"
#include "engine/loop/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace {

struct Host : Behaviour {};

class CoroutineTest : public PlayerFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, which brings up the player these options describe; the
        // expected frame numbers below rest on this value.
        options.frameDelta = 0.05f;
        PlayerFixture::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    // The frame in which `flag` first became true, or -1.
    int FrameWhen(const bool& flag, int maxFrames = 50) {
        // The flag is taken by reference because it changes inside RunFrame. It is tested before
        // each frame, so a flag already true returns the current count without running another.
        for (int i = 0; i < maxFrames; ++i) {
            if (flag) return Time::frameCount();
            player->RunFrame();
        }
        // Covers a flag set by the very last frame, which the loop ran but did not test.
        return flag ? Time::frameCount() : -1;
    }
    Host* host = nullptr;
};

// The instruction is taken by value so that it lives in the coroutine frame; a reference to the
// caller's temporary would dangle after the first suspension. The flag is a reference, so the
// caller's bool must outlive the wait.
Coroutine Wait(YieldInstruction what, bool& done) {
    co_await what;
    done = true;
}

// Lives in a coroutine frame: says when the frame was freed.
struct FrameProbe {
    bool* freed;
    ~FrameProbe() { *freed = true; }
};

// The probe is a local of the body, so it is destroyed both when the body finishes and when a
// suspended frame is destroyed early. Freed without done therefore means the coroutine was
// stopped.
Coroutine ProbedWait(YieldInstruction what, bool& done, bool& freed) {
    FrameProbe probe{&freed};
    co_await what;
    done = true;
}

TEST_F(CoroutineTest, EachWaitKindResumesWhenDue) {
    struct Case {
        const char* name;
        YieldInstruction wait;
        int frame; // the frame whose wait point resumes it
    };
    // A timed wait ends in the first frame whose clock has reached it: 0.1 s is two frames of 0.05
    // s, while 0.12 s is still short at 0.10 and ends in frame 3, at 0.15.
    const Case cases[] = {
        {"next frame", YieldInstruction::NextFrame(), 1},
        {"0.1 s", YieldInstruction::WaitForSeconds(0.1f), 2},
        {"0.12 s", YieldInstruction::WaitForSeconds(0.12f), 3},
        {"0 s waits a frame", YieldInstruction::WaitForSeconds(0.0f), 1},
        {"realtime 0.1 s", YieldInstruction::WaitForSecondsRealtime(0.1f), 2},
        {"fixed step", YieldInstruction::WaitForFixedUpdate(), 1},
        {"end of frame", YieldInstruction::WaitForEndOfFrame(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected frames are absolute counts, so each case needs a new player. The host has
        // to be created again with it.
        Restart(options);
        host = GameObject::Create("host")->AddComponent<Host>();
        bool done = false;
        StartCoroutine(*host, Wait(c.wait, done));
        EXPECT_FALSE(done) << "nothing resumes before a frame runs";
        EXPECT_EQ(FrameWhen(done), c.frame);
    }
}

TEST_F(CoroutineTest, RealtimeWaitsIgnoreTheTimeScale) {
    Time::SetTimeScale(0.0f);
    bool scaled = false, real = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitForSeconds(0.1f), scaled));
    StartCoroutine(*host, Wait(YieldInstruction::WaitForSecondsRealtime(0.1f), real));
    // Five frames are 0.25 s of real time, well past the 0.1 s wait, while game time stands still.
    player->RunFrames(5);
    EXPECT_TRUE(real);
    EXPECT_FALSE(scaled);
}

// Points at the running test's list; the bodies below use it unchecked, so it must be set before
// they start.
std::vector<std::string>* g_order = nullptr;

Coroutine Inner() {
    g_order->push_back("inner begins");
    co_await YieldInstruction::NextFrame();
    g_order->push_back("inner ends");
}

Coroutine Outer(bool& freed) {
    FrameProbe probe{&freed};
    g_order->push_back("outer begins");
    co_await Inner();
    g_order->push_back("outer resumes");
}

Coroutine InnerFails(bool& freed) {
    FrameProbe probe{&freed};
    co_await YieldInstruction::NextFrame();
    throw std::runtime_error("inner failed");
}

// The try block spans a suspension: the inner coroutine throws a frame later, and the error comes
// out of the co_await expression here.
Coroutine OuterCatches(std::string& caught, bool& innerFreed) {
    try {
        co_await InnerFails(innerFreed);
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
}

TEST_F(CoroutineTest, NestedCoroutinesRunInlineAndPassErrorsOut) {
    std::vector<std::string> order;
    g_order = &order;
    bool outerFreed = false;
    StartCoroutine(*host, Outer(outerFreed));
    EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "inner begins"}))
        << "runs at once to the first wait";
    // One frame is enough for both levels: the inner coroutine passes its wait and ends, and the
    // outer one goes on in the same frame, which brings the list to four entries.
    player->RunFrame();
    EXPECT_EQ(order.back(), "outer resumes");
    EXPECT_EQ(order.size(), 4u);
    EXPECT_TRUE(outerFreed) << "a finished coroutine's frame is freed";

    std::string caught;
    bool innerFreed = false;
    StartCoroutine(*host, OuterCatches(caught, innerFreed));
    player->RunFrame();
    EXPECT_EQ(caught, "inner failed");
    EXPECT_TRUE(innerFreed);
    g_order = nullptr;
}

TEST_F(CoroutineTest, AnUncaughtErrorEndsTheCoroutineAndIsLogged) {
    LogCapture capture;
    bool freed = false;
    StartCoroutine(*host, InnerFails(freed));
    // The error comes in the first frame; the second shows that the loop carries on after it.
    player->RunFrames(2);
    EXPECT_TRUE(capture.Contains("coroutine of Host on 'host': inner failed")) << "named like a failing hook";
    EXPECT_TRUE(freed);
}

TEST_F(CoroutineTest, AsyncOperationResumesAtTheNextFrameWaitPoint) {
    auto op = std::make_shared<AsyncOperation>();
    bool done = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitFor(op), done));
    player->RunFrames(3);
    EXPECT_FALSE(done);
    // Completed between frames, so a waiter resumed directly by Complete would show up in the
    // check that follows.
    op->Complete();
    EXPECT_FALSE(done) << "completion wakes the waiter, which resumes on the frame loop";
    player->RunFrame();
    EXPECT_TRUE(done);

    bool already = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitFor(op), already));
    EXPECT_TRUE(already) << "a finished operation does not wait";
}

struct Steps : IEnumerator {
    int left;
    int* moves;
    Steps(int n, int* m) : left(n), moves(m) {}
    bool MoveNext() override {
        // Counts the call that returns false as well. With left at 2 the results are true, true,
        // false, which makes three moves for two waits.
        ++*moves;
        return left-- > 0;
    }
    YieldInstruction Current() override { return YieldInstruction::NextFrame(); }
};

TEST_F(CoroutineTest, EnumeratorsRunOneStepPerWait) {
    int moves = 0;
    bool done = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitFor(std::make_shared<Steps>(2, &moves)), done));
    // The first move happens inside StartCoroutine. Frame 1 makes the second and waits again;
    // frame 2 makes the third, which ends the enumeration and lets the waiter finish.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(FrameWhen(done), 2);
    EXPECT_EQ(moves, 3);
}

Coroutine DestroyOwnHost(Host* host, bool& after, bool& freed) {
    FrameProbe probe{&freed};
    co_await YieldInstruction::NextFrame();
    // The coroutine is running while its owner is torn down, so its frame must survive until the
    // body suspends again. After this call the body uses only its references to the test's locals,
    // not the host.
    Object::DestroyImmediate(host->gameObject());
    after = true; // the body runs on to its next wait, which never resumes
    co_await YieldInstruction::NextFrame();
    after = false;
}

TEST_F(CoroutineTest, ACoroutineMayDestroyItsOwnOwner) {
    bool after = false, freed = false;
    Ref<Host> ref(host);
    StartCoroutine(*host, DestroyOwnHost(host, after, freed));
    // The first frame destroys the host; the other two would resume the second wait and set the
    // flag back to false if the coroutine were still scheduled.
    player->RunFrames(3);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(after);
    EXPECT_TRUE(freed) << "the frame goes once its run returns";
}

TEST_F(CoroutineTest, CoroutinesStopWithTheirOwner) {
    bool a = false, b = false, c = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitForSeconds(0.2f), a));
    host->SetEnabled(false);
    // The 0.2 s wait needs four frames, so five are ample.
    player->RunFrames(5);
    EXPECT_TRUE(a) << "disabling a behaviour does not stop its coroutines";

    host->SetEnabled(true);
    StartCoroutine(*host, Wait(YieldInstruction::NextFrame(), b));
    host->gameObject()->SetActive(false);
    player->RunFrames(2);
    EXPECT_FALSE(b) << "deactivating the object stops them";
    // An inactive object refuses the start with an exception instead of dropping the coroutine
    // silently.
    EXPECT_THROW(StartCoroutine(*host, Wait(YieldInstruction::NextFrame(), c)), std::logic_error);

    host->gameObject()->SetActive(true);
    bool stoppedFreed = false, ownerFreed = false;
    CoroutineHandle h = StartCoroutine(*host, ProbedWait(YieldInstruction::NextFrame(), c, stoppedFreed));
    Host* other = GameObject::Create("other")->AddComponent<Host>();
    StopCoroutine(*other, h);
    EXPECT_FALSE(stoppedFreed) << "a behaviour stops only its own coroutines";
    StopCoroutine(*host, h);
    EXPECT_TRUE(stoppedFreed) << "StopCoroutine frees the frame at once";
    StartCoroutine(*host, ProbedWait(YieldInstruction::NextFrame(), b, ownerFreed));
    Object::DestroyImmediate(host->gameObject());
    EXPECT_TRUE(ownerFreed) << "the owner's teardown frees its coroutines' frames";
    // Gives anything still scheduled the chance to run. The flags b and c are each shared by two
    // coroutines that must not finish, so one check covers both.
    player->RunFrames(2);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
}

} // namespace

namespace {

TEST_F(CoroutineTest, AFailingCompletionCallbackNeitherEscapesNorStrandsTheWaiters) {
    LogCapture capture;
    auto op = std::make_shared<AsyncOperation>();
    bool done = false, later = false;
    StartCoroutine(*host, Wait(YieldInstruction::WaitFor(op), done));
    // Not a std::exception, so there is no message to take from it and it is logged as an unknown
    // error. The next callback has a message, and the last shows that both failures were passed
    // over.
    op->OnCompleted([](AsyncOperation&) { throw 42; });
    op->OnCompleted([](AsyncOperation&) { throw std::runtime_error("callback failed"); });
    op->OnCompleted([&](AsyncOperation&) { later = true; });
    EXPECT_NO_THROW(op->Complete());
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(later) << "one failing callback does not stop the next";
    EXPECT_TRUE(capture.Contains("completion of an asynchronous operation: unknown error"));
    EXPECT_TRUE(capture.Contains("callback failed"));
    player->RunFrame();
    EXPECT_TRUE(done) << "the waiter wakes";
}

} // namespace
