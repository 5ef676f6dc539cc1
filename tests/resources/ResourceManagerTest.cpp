/*
 * Drives a ResourceManager through a running player against small bundle packs written to disk,
 * and checks its answers, use counts, logs and failure paths. The usual path is to write a pack,
 * call LoadIndexFile to read the index and manifest, queue requests with LoadAsset, then run
 * player frames until the callbacks have fired. The index must be loaded after the files are
 * written or damaged, because a request is judged by the table and manifest held at that moment.
 * Tests share the asset folders and the global list of open bundles, so the fixture resets both
 * around each test.
 */
#include "AssetFolders.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "resources/GameUtilFiles.h"
#include "resources/ResourceManager.h"
#include "support/PlayerFixture.h"

#include <nlohmann/json.hpp>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Engine::LogLevel;
using Game::ResourceManager;

namespace {

using Results = std::vector<Engine::Ref<Engine::Object>>;

// Gives each test an empty pair of asset folders, a running player and a fresh loader component.
// It writes no pack and loads no index, so every test chooses the state of the disk before the
// loader first sees it.
class ResourceManagerTest : public PlayerFixture {
protected:
    // The folders are reset before the player starts, so that nothing left by an earlier test is
    // there when it comes up. The component is added last because it needs a GameObject, which
    // needs the player.
    void SetUp() override {
        AssetFolders::Reset();
        PlayerFixture::SetUp();
        go = Engine::GameObject::Create("GameManager");
        rm = go->AddComponent<ResourceManager>();
    }
    // Open bundles are held in a process-wide list, so they are unloaded here, together with their
    // objects, while the player still exists. Left open, they would show up in the next test's
    // OpenArchivesOf counts.
    void TearDown() override {
        Engine::AssetBundle::UnloadAllAssetBundles(true);
        PlayerFixture::TearDown();
    }

    // A small pack: "base" (no deps), "mid" -> base, "top" -> base, mid (transitive, in load order).
    void WriteDefaultPack(const std::filesystem::path& folder) {
        PackBuilder()
            .Bundle("base", {{"base.txt", "base text"}})
            .Bundle("mid", {{"mid.txt", "mid text"}}, {"base"})
            .Bundle("top", {{"top.txt", "top text"}, {"extra.json", "{}"}}, {"base", "mid"})
            .Write(folder);
    }

    // Frames until `done` holds; bounded so that a fault fails instead of hanging.
    template <class F> bool RunUntil(F done, int maxFrames = 30) {
        // The condition is tested before each frame, so one that already holds runs no frame at
        // all. With the default limit, a condition that never holds costs 30 frames and then gives
        // false.
        for (int i = 0; i < maxFrames && !done(); ++i)
            player->RunFrame();
        // The condition is evaluated once more here, after the loop has already seen it hold or
        // run out of frames, so it must not have side effects.
        return done();
    }

    // Gives -1 for a bundle that is not loaded, which keeps it apart from a loaded bundle with 0
    // uses. The second state is real: a waiting request can hold an unused bundle open.
    int Count(const std::string& bundle) const {
        Game::AssetBundleInfo* info = rm->GetLoadedAssetBundle(bundle);
        return info ? info->ReferencedCount : -1;
    }

    // Counts by archive file name, so the caller passes "base.ab" and not the bundle name "base".
    // A result of 2 would mean the same file had been opened twice.
    static int OpenArchivesOf(const std::string& fileName) {
        int n = 0;
        for (Engine::AssetBundle* b : Engine::AssetBundle::GetAllLoadedAssetBundles())
            if (b->name() == fileName) ++n;
        return n;
    }

    // Both pointers are set anew by SetUp. The component belongs to its GameObject, so rm is valid
    // only as long as go has not been destroyed.
    Engine::GameObject* go = nullptr;
    ResourceManager* rm = nullptr;
};

TEST_F(ResourceManagerTest, TwoLoadsInOneFrameOpenTheFileOnceAndAnswerInCallOrder) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    std::vector<std::string> calls;
    rm->LoadAsset(
        "base",
        [&](const Results& r) {
            calls.push_back("first");
            ASSERT_EQ(r.size(), 1u);
            auto* text = dynamic_cast<Engine::TextAsset*>(r[0].get());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), "base text");
            EXPECT_EQ(OpenArchivesOf("base.ab"), 1);
        },
        std::vector<std::string>{"base"});
    // Asked for in the same frame, before the first load can finish, so this request has to join
    // the one under way. It also names the asset with its extension, while the first request
    // leaves it off; both forms must find the same asset.
    rm->LoadAsset(
        "base",
        [&](const Results& r) {
            calls.push_back("second");
            EXPECT_EQ(r.size(), 1u);
        },
        std::vector<std::string>{"base.txt"});
    ASSERT_TRUE(RunUntil([&] { return calls.size() == 2; }));
    EXPECT_THAT(calls, ::testing::ElementsAre("first", "second"));
    // Sharing one archive does not mean sharing one use: each answered request counts, so two
    // requests give 2 and need two unloads.
    EXPECT_EQ(Count("base"), 2);
    EXPECT_EQ(OpenArchivesOf("base.ab"), 1);
    // A bundle's entry must disappear once its requests are served. An entry left behind would
    // make later requests queue behind a load that is no longer running.
    EXPECT_TRUE(rm->m_LoadRequests.empty());
}

// Follows the count of base through two loads: 1 after its own request, then 2 for top and 3 for
// mid, both added inside the second LoadAsset call. Finishing the loads must not add to it again.
TEST_F(ResourceManagerTest, DependenciesLoadFirstAndAnAlreadyLoadedOneGainsAUse) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    bool baseDone = false;
    rm->LoadAsset("base", [&](const Results&) { baseDone = true; });
    ASSERT_TRUE(RunUntil([&] { return baseDone; }));
    ASSERT_EQ(Count("base"), 1);

    bool topDone = false;
    rm->LoadAsset(
        "top",
        [&](const Results& r) {
            topDone = true;
            EXPECT_TRUE(rm->CheckAssetBundle("base"));
            EXPECT_TRUE(rm->CheckAssetBundle("mid"));
            EXPECT_EQ(r.size(), 2u);
            EXPECT_EQ(r[1].get(), nullptr); // no asset of that name: an absent entry in its place
        },
        std::vector<std::string>{"top", "missing"});
    // In the same step: base gains a use for top, and mid's load (started at once) gains it another.
    EXPECT_EQ(Count("base"), 3);
    // No frame has run since the call, so mid's load has been started but its bundle is not yet
    // there. This shows that base's uses are counted at the start of a load and not at its end.
    EXPECT_FALSE(rm->CheckAssetBundle("mid"));
    ASSERT_TRUE(RunUntil([&] { return topDone; }));
    // mid: the request top queued for it.
    EXPECT_EQ(Count("base"), 3);
    EXPECT_EQ(Count("mid"), 1);
    EXPECT_EQ(Count("top"), 1);
}

// A missing name list and an empty one must behave alike: the bundle is loaded and the callback is
// still called, with no objects. A caller can therefore load a bundle just to have it in memory.
TEST_F(ResourceManagerTest, ARequestWithoutNamesGetsAnEmptyList) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    const std::optional<std::vector<std::string>> cases[] = {std::nullopt, std::vector<std::string>{}};
    int answered = 0;
    for (const auto& names : cases)
        rm->LoadAsset(
            "mid",
            [&](const Results& r) {
                ++answered;
                EXPECT_TRUE(r.empty());
            },
            names);
    ASSERT_TRUE(RunUntil([&] { return answered == 2; }));
}

TEST_F(ResourceManagerTest, RequestsQueuedWhileServingAreServedInTheSamePass) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    std::vector<int> order;
    rm->LoadAsset("base", [&](const Results&) {
        order.push_back(1);
        // AddLoadRequest queues without starting a load, and true means that the bundle already
        // had a waiting list. The inner request thus depends on the pass now running to answer it,
        // so that pass must not walk a fixed copy of the list or drop the list before the
        // callbacks are done.
        EXPECT_TRUE(rm->AddLoadRequest("base", [&](const Results&) { order.push_back(2); }));
    });
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(Count("base"), 2);
    EXPECT_TRUE(rm->m_LoadRequests.empty());
}

// The exception must be caught around each callback separately. Its text goes to the error log,
// the next request is still answered, and the failed request keeps its use, which is why the count
// ends at 2.
TEST_F(ResourceManagerTest, AFailingCallbackDoesNotStopTheOthers) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    Engine::LogCapture log;
    bool second = false;
    rm->LoadAsset("base", [&](const Results&) { throw std::runtime_error("receiver broke"); });
    rm->LoadAsset("base", [&](const Results&) { second = true; });
    ASSERT_TRUE(RunUntil([&] { return second; }));
    EXPECT_TRUE(log.Contains("receiver broke", LogLevel::Error));
    EXPECT_EQ(Count("base"), 2);
}

TEST_F(ResourceManagerTest, ASceneBundleLoadsEachNamedSceneAndAnswersWithAnEmptyList) {
    PackBuilder()
        .Bundle("levels",
                {{"scenes/one.scene", R"({"objects": [{"name": "One"}]})"},
                 {"scenes/two.scene", R"({"objects": [{"name": "Two", "children": [{"name": "Kid"}]}]})"}})
        .Write(AssetFolders::Shipped());
    Engine::GameObject::DontDestroyOnLoad(go); // the loader survives the scene change, as the game's does
    // Stands for whatever was in the scene before the load; it is not marked to survive, so the
    // first scene to load must remove it.
    Engine::GameObject::Create("Old");
    rm->LoadIndexFile(false);
    bool answered = false;
    rm->LoadAsset(
        "levels",
        [&](const Results& r) {
            answered = true;
            EXPECT_TRUE(r.empty());
            // Single mode: each scene replaced the one before.
            EXPECT_EQ(Engine::GameObject::Find("One"), nullptr);
            EXPECT_NE(Engine::GameObject::Find("Two/Kid"), nullptr);
        },
        std::vector<std::string>{"one", "two"});
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    EXPECT_EQ(Engine::GameObject::Find("Old"), nullptr);
    EXPECT_NE(Engine::GameObject::Find("GameManager"), nullptr);
    EXPECT_EQ(Count("levels"), 1);
}

TEST_F(ResourceManagerTest, UnloadCountsWithDependenciesAndWaitingRequests) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    bool done = false;
    rm->LoadAsset("mid", [&](const Results&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    ASSERT_EQ(Count("mid"), 1);
    ASSERT_EQ(Count("base"), 1);
    // This reference is taken while the bundle is loaded and outlives the unload. It turns false
    // once the bundle object is destroyed, which shows that the archive was really closed and not
    // merely dropped from the loader's table.
    Engine::Ref<Engine::AssetBundle> mid = rm->GetLoadedAssetBundle("mid")->Bundle;

    // One use each: both go.
    rm->UnloadAssetBundle("mid", false);
    EXPECT_FALSE(rm->CheckAssetBundle("mid"));
    EXPECT_FALSE(rm->CheckAssetBundle("base"));
    EXPECT_FALSE(mid);

    // A request waiting for the bundle keeps its archive although the count drops to 0.
    done = false;
    rm->LoadAsset("base", [&](const Results&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    // Queued with no load started, so it stays waiting through the unload below. The count goes
    // from 1 to 0, yet the bundle has to stay for the request that still expects it.
    rm->AddLoadRequest("base", nullptr);
    rm->UnloadAssetBundle("base", false);
    EXPECT_EQ(Count("base"), 0);
    EXPECT_TRUE(rm->CheckAssetBundle("base"));

    // Unloading a name that is not loaded, or an empty one, changes nothing.
    rm->UnloadAssetBundle("nothing", true);
    rm->UnloadAssetBundle("", true);
    EXPECT_TRUE(rm->CheckAssetBundle("base"));
}

// The flag decides what happens to objects already handed out: with false they outlive their
// bundle, with true they are destroyed with it. In both cases the bundle itself goes.
TEST_F(ResourceManagerTest, ThoroughUnloadDestroysTheLoadedObjects) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    for (bool thorough : {false, true}) {
        SCOPED_TRACE(thorough);
        // Declared inside the loop so that it starts out null on each pass. A value kept from the
        // first pass would end RunUntil before the second load had answered.
        Engine::Ref<Engine::Object> asset;
        rm->LoadAsset(
            "base", [&](const Results& r) { asset = r.at(0); }, std::vector<std::string>{"base"});
        ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(asset); }));
        rm->UnloadAssetBundle("base", thorough);
        EXPECT_FALSE(rm->CheckAssetBundle("base"));
        EXPECT_EQ(static_cast<bool>(asset), !thorough);
    }
}

TEST_F(ResourceManagerTest, IndexFromTheShippedThenTheDownloadFolder) {
    WriteDefaultPack(AssetFolders::Shipped());
    // The download folder has its own index and manifest, with one more bundle.
    PackBuilder()
        .Bundle("base", {{"base.txt", "new base"}})
        .Bundle("fresh", {{"fresh.txt", "fresh"}}, {"base"})
        .Write(AssetFolders::Download());
    Engine::LogCapture log;
    // The flag picks the folder of the index only. With false the table is the shipped one, so top
    // is known and fresh is not, yet the log shows the manifest archive coming from the download
    // folder, because a copy exists there.
    rm->LoadIndexFile(false);
    EXPECT_FALSE(rm->GetAssetFileInfo("fresh"));
    EXPECT_TRUE(rm->GetAssetFileInfo("top"));
    EXPECT_TRUE(log.Contains("LoadIndexFile:Android:" + (AssetFolders::Download() / "Android.ab").string()));
    log.Clear();
    rm->LoadIndexFile(true);
    EXPECT_TRUE(rm->GetAssetFileInfo("fresh"));
    EXPECT_FALSE(rm->GetAssetFileInfo("top"));
    EXPECT_TRUE(log.Contains("LoadIndexFile:Android:" + (AssetFolders::Download() / "Android.ab").string()));
    ASSERT_TRUE(rm->m_AssetBundleManifest);
    EXPECT_EQ(rm->m_AssetBundleManifest->GetAllDependencies("fresh"), std::vector<std::string>{"base"});

    // Only in the shipped folder: the manifest comes from there.
    std::filesystem::remove(AssetFolders::Download() / "Android.ab");
    log.Clear();
    rm->LoadIndexFile(true);
    EXPECT_TRUE(log.Contains("LoadIndexFile:Android:" + (AssetFolders::Shipped() / "Android.ab").string()));
}

TEST_F(ResourceManagerTest, AnIndexLoadDropsWaitingRequestsAndReleasesOneUseOfEach) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    bool done = false;
    rm->LoadAsset("mid", [&](const Results&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    // No load is started for this name, so nothing but the index load can take the request out of
    // the waiting list.
    rm->AddLoadRequest("never", nullptr);
    // Capturing starts after mid has loaded, so the unload message looked for below can only come
    // from the second index load.
    Engine::LogCapture log;
    rm->LoadIndexFile(false);
    EXPECT_TRUE(rm->m_LoadRequests.empty());
    EXPECT_TRUE(log.Contains("unload assetbundle:mid"));
    // mid's own use and base's two (its own from mid's load, one for mid) are released.
    EXPECT_FALSE(rm->CheckAssetBundle("mid"));
    EXPECT_FALSE(rm->CheckAssetBundle("base"));
}

TEST_F(ResourceManagerTest, RequestsThatCannotBeServedAreLoggedAndLeftUnanswered) {
    WriteDefaultPack(AssetFolders::Shipped());
    // Overwrites one archive after the pack is written, leaving index and manifest intact. The
    // fault therefore shows only when base is opened, and it reaches top through its dependency.
    AssetFolders::WriteFile(AssetFolders::Shipped() / "base.ab", "not an archive at all, not even a prefix");
    rm->LoadIndexFile(false);
    Engine::LogCapture log;
    int answered = 0;
    rm->LoadAsset("unknown", [&](const Results&) { ++answered; });
    rm->LoadAsset("top", [&](const Results&) { ++answered; });
    // A fixed number of frames is run because there is no event to wait for: the point is that no
    // answer comes.
    player->RunFrames(10);
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(log.Contains("not found assetbundle fileInfo:unknown", LogLevel::Error));
    EXPECT_TRUE(log.Contains("OnLoadAsset Error, no assetbundle:--->>>base", LogLevel::Error));
    // The dependency's requests were dropped; top waits for good, so later requests only queue.
    EXPECT_FALSE(rm->m_LoadRequests.count("base"));
    EXPECT_TRUE(rm->AddLoadRequest("top", nullptr));
    // The loader stays usable for sound bundles.
    bool mid = false;
    // Writing the pack again replaces the damaged archive. The index load that follows also clears
    // the request for top that would otherwise wait for good.
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    rm->LoadAsset(
        "base", [&](const Results& r) { mid = r.size() == 1 && r[0]; }, std::vector<std::string>{"base"});
    ASSERT_TRUE(RunUntil([&] { return mid; }));
}

// Whoever cannot go on without a bundle (the boot) hears once why it will never come.
TEST_F(ResourceManagerTest, FailureHandlersHearWhyARequestCanNeverBeServed) {
    // Each case spoils one part of a good pack. The expected reason is split into pieces because
    // the full path of the file stands between them and depends on where the test folders are.
    const struct {
        const char* what;
        std::function<void()> breakIt;
        const char* bundle;
        std::vector<std::string> reason; // pieces of the one reason
    } cases[] = {
        {"not in the index", [] {}, "unknown", {"the asset index has no entry for the bundle unknown"}},
        {"archive missing",
         [] { std::filesystem::remove(AssetFolders::Shipped() / "base.ab"); },
         "base",
         {"bundle base: '", "base.ab': no such file"}},
        {"dependency damaged",
         [] {
             AssetFolders::WriteFile(AssetFolders::Shipped() / "base.ab",
                                     "not an archive, not even a prefix");
         },
         "top",
         {"bundle top: dependency bundle base: '", "base.ab': "}},
        {"no manifest",
         [] { std::filesystem::remove(AssetFolders::Shipped() / "Android.ab"); },
         "base",
         {"bundle base: no asset bundle manifest is loaded (manifest Android: '",
          "Android.ab': no such file)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pack is rewritten for every case, which undoes the damage of the one before. The
        // damage must come before LoadIndexFile, since the case without a manifest shows only if
        // the file is already gone when the index is loaded.
        WriteDefaultPack(AssetFolders::Shipped());
        c.breakIt();
        rm->LoadIndexFile(false);
        std::vector<std::string> failures;
        bool answered = false;
        rm->LoadAsset(
            c.bundle, [&](const Results&) { answered = true; }, std::nullopt,
            [&](const std::string& reason) { failures.push_back(reason); });
        // Frames go on running after the failure is known, so that a handler called a second time
        // would be caught by the size check below.
        player->RunFrames(10);
        EXPECT_FALSE(answered);
        ASSERT_EQ(failures.size(), 1u);
        for (const std::string& piece : c.reason)
            EXPECT_THAT(failures[0], ::testing::HasSubstr(piece));
    }
    // A working load never calls it.
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    EXPECT_EQ(rm->IndexLoadError(), "");
    bool failed = false, answered = false;
    rm->LoadAsset(
        "top", [&](const Results&) { answered = true; }, std::nullopt,
        [&](const std::string&) { failed = true; });
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    EXPECT_FALSE(failed);
}

TEST_F(ResourceManagerTest, FileNamesOutsideTheAssetFoldersAreUnreadable) {
    // These become the file name in an index entry. For example, "a/../../b.ab" enters one folder
    // and climbs two, ending one level above the start. The explicit length of 7 keeps the zero
    // byte inside the string, which a plain literal would be cut at.
    const std::string names[] = {"/etc/passwd", "../outside.ab", "a/../../b.ab",
                                 "..",          "dir\\x.ab",     std::string("nul\0.ab", 7),
                                 "C:/x.ab"};
    // A file the traversal would reach, so only the check stops it.
    AssetFolders::WriteFile(AssetFolders::Shipped().parent_path() / "outside.ab", "x");
    for (const std::string& h : names) {
        SCOPED_TRACE(h);
        WriteDefaultPack(AssetFolders::Shipped());
        // The name passes through a JSON writer so that the backslash and the zero byte arrive
        // escaped and the index stays valid. The entry is then accepted into the table, and the
        // refusal is seen only when the bundle is asked for.
        std::string json =
            "{\"Android\":{\"h\":\"Android.ab\"},\"evil\":{\"h\":" + nlohmann::json(h).dump() + "}}";
        AssetFolders::WriteFile(AssetFolders::Shipped() / "files",
                                Game::GameUtilFiles::CompressLZMABytes(json));
        rm->LoadIndexFile(false);
        ASSERT_TRUE(rm->GetAssetFileInfo("evil"));
        Engine::LogCapture log;
        bool answered = false;
        rm->LoadAsset("evil", [&](const Results&) { answered = true; });
        player->RunFrames(5);
        EXPECT_FALSE(answered);
        EXPECT_TRUE(log.Contains("asset bundle 'evil'", LogLevel::Error));
        EXPECT_TRUE(log.Contains("OnLoadAsset Error, no assetbundle:--->>>evil", LogLevel::Error));
    }
    // A "/" inside the name is a sub-folder and fine.
    PackBuilder().Bundle("patterns/7", {{"p.txt", "seven"}}).Write(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    bool ok = false;
    rm->LoadAsset(
        "patterns/7", [&](const Results& r) { ok = r.size() == 1 && r[0]; }, std::vector<std::string>{"p"});
    EXPECT_TRUE(RunUntil([&] { return ok; }));
}

TEST_F(ResourceManagerTest, DamagedIndexFilesKeepThePreviousTable) {
    WriteDefaultPack(AssetFolders::Shipped());
    rm->LoadIndexFile(false);
    // Kept as raw compressed bytes, so the cases below can cut or patch the stream at exact
    // offsets.
    const std::string good = AssetFolders::ReadFile(AssetFolders::Shipped() / "files");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated stream", good.substr(0, good.size() - 8)},
        {"short header", good.substr(0, 7)},
        {"not JSON", Game::GameUtilFiles::CompressLZMABytes("{\"a\": ")},
        {"entry of the wrong kind", Game::GameUtilFiles::CompressLZMABytes("{\"a\": {\"h\": 5}}")},
        {"size claims too much",
         good.substr(0, 5) + std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8) + good.substr(13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssetFolders::WriteFile(AssetFolders::Shipped() / "files", c.bytes);
        Engine::LogCapture log;
        rm->LoadIndexFile(false);
        EXPECT_TRUE(log.Contains("load index file error:", LogLevel::Error));
        // A failed load keeps the old table but not the old manifest. The entry for top is still
        // found, while no bundle can be loaded until an index load succeeds.
        EXPECT_TRUE(rm->GetAssetFileInfo("top"));
        EXPECT_FALSE(rm->m_AssetBundleManifest);
    }
    std::filesystem::remove(AssetFolders::Shipped() / "files");
    Engine::LogCapture log;
    rm->LoadIndexFile(false);
    EXPECT_TRUE(log.Contains("load index file error:", LogLevel::Error));
}

TEST_F(ResourceManagerTest, ABrokenManifestLeavesBundlesUnloadable) {
    WriteDefaultPack(AssetFolders::Shipped());
    // Replaces only the manifest archive, with a well-formed one whose dependency value is a
    // string where a list is required. The index stays good, so the refusal of base below comes
    // from the manifest alone, even though base is not the entry that is wrong.
    Game::BundleWriter::WriteArchive((AssetFolders::Shipped() / "Android.ab").string(),
                                     {{"AssetBundleManifest.json", "{\"top\": \"base\"}"}});
    Engine::LogCapture log;
    rm->LoadIndexFile(false);
    EXPECT_FALSE(rm->m_AssetBundleManifest);
    EXPECT_TRUE(log.Contains("'top' is not a list", LogLevel::Error));
    bool answered = false;
    rm->LoadAsset("base", [&](const Results&) { answered = true; });
    player->RunFrames(5);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(log.Contains("no asset bundle manifest loaded", LogLevel::Error));
}

TEST_F(ResourceManagerTest, IndexTextForms) {
    // One text covers a leading byte order mark, odd spacing, escapes, unknown keys with nested
    // values, and an entry without fields, which gets an empty name. The escaped pair d83d, de00
    // joins into the single code point 1F600, whose UTF-8 form is the four bytes F0 9F 98 80.
    const auto infos = ResourceManager::ParseIndex(
        "\xEF\xBB\xBF { \"a\" : {\"h\":\"x\\u00e9\\/y.ab\", \"s\": -5, \"b\": 2147483647, \"v\": \"1\", "
        "\"extra\": [1, {\"n\": null}, true]}, \"b\": {}, \"a2\": {\"h\": \"\\ud83d\\ude00\"} }");
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos.at("a")->h, "x\xC3\xA9/y.ab");
    EXPECT_EQ(infos.at("a")->s, -5);
    EXPECT_EQ(infos.at("a")->b, 2147483647);
    EXPECT_EQ(infos.at("b")->h, "");
    EXPECT_EQ(infos.at("a2")->h, "\xF0\x9F\x98\x80");
    for (const char* bad :
         {"", "[]", "{\"a\": 1}", "{\"a\": {\"s\": 2147483648}}", "{\"a\": {\"s\": 1.5}}",
          "{\"a\": {\"h\": 1}}", "{\"a\": {}} x", "{\"a\": {\"h\": \"\\ud800\"}}", "{\"a\": {,}}"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ResourceManager::ParseIndex(bad), std::runtime_error);
    }
}

// An unknown atlas and an unknown sprite both give null, so a caller can ask without checking
// first. After the atlas is destroyed its name must give null too, so the loader may not hand back
// the pointer it was once given.
TEST_F(ResourceManagerTest, SpriteAtlasesByName) {
    auto* atlas = new Engine::SpriteAtlas("ui");
    atlas->Add(new Engine::Sprite("ok", Engine::Rect(0, 0, 4, 4), nullptr));
    rm->AddSpriteAtlas("ui", atlas);
    EXPECT_EQ(rm->GetSpriteAtlas("ui"), atlas);
    ASSERT_NE(rm->GetSprite("ui", "ok"), nullptr);
    EXPECT_EQ(rm->GetSprite("ui", "ok")->rect().width, 4);
    EXPECT_EQ(rm->GetSprite("ui", "missing"), nullptr);
    EXPECT_EQ(rm->GetSprite("other", "ok"), nullptr);
    Engine::Object::DestroyImmediate(atlas);
    EXPECT_EQ(rm->GetSpriteAtlas("ui"), nullptr);
}

TEST_F(ResourceManagerTest, DestroyIsLogged) {
    Engine::LogCapture log;
    // Only the GameObject is destroyed; the message shows that its component goes with it, within
    // this same call and without running a frame.
    Engine::Object::DestroyImmediate(go);
    EXPECT_TRUE(log.Contains("~ResourceManager was destroyed"));
}

} // namespace
