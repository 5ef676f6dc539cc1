/*
 * Tests the packer that turns a source tree into bundles, a manifest and an LZMA-compressed index
 * named "files". The tests write a small tree under src, pack it, and then load the result through
 * the resource manager, open bundles directly, or read the error. Python and the packer program
 * itself are run as separate processes to check the format and the command line from outside. The
 * failing cases also check that no index, and in some tests no output folder, is left behind.
 * Tests that load through the resource manager must run player frames before their callbacks
 * deliver.
 */
#include "AssetFolders.h"

#include "Packer.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "resources/ResourceManager.h"
#include "support/PlayerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <lua.hpp>
#include <sys/wait.h>

using ::testing::HasSubstr;
using Tools::PackError;
namespace fs = std::filesystem;

namespace {

// Adds a source tree and packing helpers to the player fixture. A test fills src through Source()
// and then calls PackTo(), or PackError() when it wants the message.
class PackerTest : public PlayerFixture {
protected:
    // The asset folders are reset before the base class sets up the player. The source tree is
    // just deleted here; the Source() calls of each test build it again.
    void SetUp() override {
        AssetFolders::Reset();
        PlayerFixture::SetUp();
        src = AssetFolders::Root() / "src";
        std::filesystem::remove_all(src);
    }
    // Bundles are unloaded while the player still exists, so this must stay ahead of the base
    // call. It also releases the bundles that tests open with LoadFromFile and do not free
    // themselves.
    void TearDown() override {
        Engine::AssetBundle::UnloadAllAssetBundles(true);
        PlayerFixture::TearDown();
    }
    void Source(const std::string& path, const std::string& bytes) {
        AssetFolders::WriteFile(src / path, bytes);
    }
    // Packs src into the given folder and lets a PackError through to the caller. The progress
    // lines are appended to the member, so a test that packs twice sees the lines of both runs.
    Tools::PackSummary PackTo(const std::filesystem::path& out, bool keepSource = false) {
        Tools::PackOptions options;
        options.keepSource = keepSource;
        options.progress = [this](const std::string& line) { progress.push_back(line); };
        return Tools::Pack(src.string(), out.string(), options);
    }
    // Packs and returns the error text, or "no error", so a table row can match one string either
    // way. Exceptions of other types pass through and fail the test. Inside this class the
    // method's name hides the type of the same name, which is why the catch spells out
    // Tools::PackError.
    std::string PackError(const std::filesystem::path& out) {
        try {
            PackTo(out);
        } catch (const Tools::PackError& e) {
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path src;
    std::vector<std::string> progress;
};

// The input maps each bundle to its direct dependencies, and the result adds the indirect ones.
// Each list is ordered so that a bundle comes after those it needs: "c" names b before a, yet gets
// a, b, because b itself needs a.
TEST(PackerDependencies, TransitiveListsInLoadOrder) {
    const auto t = Tools::TransitiveDependencies(
        {{"a", {}}, {"b", {"a"}}, {"c", {"b", "a"}}, {"d", {"c", "b"}}, {"e", {}}});
    EXPECT_THAT(t.at("a"), ::testing::IsEmpty());
    EXPECT_THAT(t.at("c"), ::testing::ElementsAre("a", "b"));
    EXPECT_THAT(t.at("d"), ::testing::ElementsAre("a", "b", "c"));
    try {
        Tools::TransitiveDependencies({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}});
        ADD_FAILURE() << "no error";
    } catch (const PackError& e) {
        // The message follows the whole loop and repeats the first bundle at the end, so the
        // author of the content can see which link to cut.
        EXPECT_THAT(e.what(), HasSubstr("a -> b -> c -> a"));
    }
    // "ghost" is named as a dependency but has no entry of its own, which is an error and not an
    // empty list.
    EXPECT_THROW(Tools::TransitiveDependencies({{"a", {"ghost"}}}), PackError);
}

TEST_F(PackerTest, APackLoadsThroughTheLoaderAndOpensInPython) {
    Source("base/readme.txt", "base");
    Source("patterns/7/p.txt", "seven");
    Source("patterns/7/bundle.json", R"({"dependencies": ["base"]})");
    Source("scripts/game/ui/Login.lua", "return { name = 'login' }");
    Source("scripts/Update.lua", "return {}");
    const Tools::PackSummary s = PackTo(AssetFolders::Shipped());
    EXPECT_EQ(s.bundles, 4); // base, patterns/7, scripts and the manifest
    // The four content files and one file inside the manifest bundle. bundle.json steers the
    // packer and is not counted.
    EXPECT_EQ(s.files, 5);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_THAT(progress[1], HasSubstr("patterns/7"));

    auto* rm = Engine::GameObject::Create("GameManager")->AddComponent<Game::ResourceManager>();
    // The index has to be loaded before any asset is asked for: it maps bundle names to files, and
    // the manifest comes with it.
    rm->LoadIndexFile(false);
    ASSERT_TRUE(rm->m_AssetBundleManifest);
    EXPECT_EQ(rm->m_AssetBundleManifest->GetAllDependencies("patterns/7"), std::vector<std::string>{"base"});
    // The callbacks fill these strings by reference, and an empty string doubles as the sign that
    // the asset has not arrived. They must outlive the frame loop below.
    std::string seven, login;
    rm->LoadAsset(
        "patterns/7",
        [&](const auto& r) {
            if (auto* t = dynamic_cast<Engine::TextAsset*>(r.at(0).get())) seven = t->text();
        },
        std::vector<std::string>{"p"});
    // The script is requested by its file name with the new ending, without the folders game/ui it
    // came from. It is read as bytes, since bytecode is not text.
    rm->LoadAsset(
        "scripts",
        [&](const auto& r) {
            if (auto* t = dynamic_cast<Engine::TextAsset*>(r.at(0).get())) login = t->bytes();
        },
        std::vector<std::string>{"Login.gc64.bytes"});
    // Loading finishes over several frames. The limit of 30 makes a load that does not arrive fail
    // at the checks below instead of hanging the test.
    for (int i = 0; i < 30 && (seven.empty() || login.empty()); ++i)
        player->RunFrame();
    EXPECT_EQ(seven, "seven");
    // LuaJIT bytecode that the linked LuaJIT runs.
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(login.substr(0, 3), "\x1bLJ");
    // A fresh state, separate from the player's, shows that the bytecode runs by itself. The chunk
    // returns a table, which is on top of the stack when its field is read.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadbuffer(L, login.data(), login.size(), "Login"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "login");
    lua_close(L);

    // Python's zipfile (after the prefix) and lzma read what we wrote.
    const std::string script =
        "import zipfile,lzma,json,io,sys\n"
        "d=sys.argv[1]\n"
        "idx=json.loads(lzma.decompress(open(d+'/files','rb').read(),format=lzma.FORMAT_ALONE))\n"
        "for b,e in idx.items():\n"
        "  z=zipfile.ZipFile(io.BytesIO(open(d+'/'+e['h'],'rb').read()[18:]))\n"
        "  assert z.testzip() is None, b\n"
        "assert "
        "zipfile.ZipFile(io.BytesIO(open(d+'/'+idx['patterns/"
        "7']['h'],'rb').read()[18:])).read('p.txt')==b'seven'\n";
    // The script skips the 18-byte prefix of each bundle and opens the rest as a zip archive.
    // testzip returns None when the checksums match. A failed assert ends Python with a non-zero
    // status, which the check below turns into a test failure.
    AssetFolders::WriteFile(AssetFolders::Root() / "check.py", script);
    EXPECT_EQ(std::system(("python3 '" + (AssetFolders::Root() / "check.py").string() + "' '" +
                           AssetFolders::Shipped().string() + "'")
                              .c_str()),
              0);
}

// The other way round: a pack written by Python's zipfile and lzma (unknown size, end marker) loads.
TEST_F(PackerTest, APackWrittenByPythonLoads) {
    // The prefix "0123456789abcdefgh" is 18 bytes long, the length the loader skips, and its
    // content is arbitrary. In the index "h" names the bundle's file; "top" has no other field, so
    // the remaining ones are optional.
    const std::string script =
        "import zipfile,lzma,json,io,sys\n"
        "d=sys.argv[1]\n"
        "def ab(name, entries):\n"
        "  b=io.BytesIO()\n"
        "  with zipfile.ZipFile(b,'w',zipfile.ZIP_DEFLATED) as z:\n"
        "    for n,t in entries: z.writestr(n,t)\n"
        "  open(d+'/'+name,'wb').write(b'0123456789abcdefgh'+b.getvalue())\n"
        "ab('m.bin',[('AssetBundleManifest.json',json.dumps({'top':['base'],'base':[]}))])\n"
        "ab('b.bin',[('Base.txt','from python')])\n"
        "ab('t.bin',[('deep/Top.json','{}')])\n"
        "idx={'Android':{'h':'m.bin'},'base':{'h':'b.bin','s':1,'b':2,'v':'x'},'top':{'h':'t.bin'}}\n"
        "open(d+'/files','wb').write(lzma.compress(json.dumps(idx).encode(),format=lzma.FORMAT_ALONE))\n";
    AssetFolders::WriteFile(AssetFolders::Root() / "write.py", script);
    ASSERT_EQ(std::system(("python3 '" + (AssetFolders::Root() / "write.py").string() + "' '" +
                           AssetFolders::Shipped().string() + "'")
                              .c_str()),
              0);
    auto* rm = Engine::GameObject::Create("GameManager")->AddComponent<Game::ResourceManager>();
    rm->LoadIndexFile(false);
    ASSERT_TRUE(rm->GetAssetFileInfo("base"));
    EXPECT_EQ(rm->GetAssetFileInfo("base")->b, 2);
    std::vector<std::string> texts;
    // Two names are requested from "top", but one result comes back: a name that the bundle lacks
    // is left out rather than delivered from its dependency. The request "Top" finds
    // deep/Top.json, so neither folder nor extension is needed.
    rm->LoadAsset(
        "top",
        [&](const auto& r) {
            for (const auto& asset : r)
                if (auto* t = dynamic_cast<Engine::TextAsset*>(asset.get())) texts.push_back(t->text());
        },
        std::vector<std::string>{"Top", "Base"});
    for (int i = 0; i < 30 && texts.empty(); ++i)
        player->RunFrame();
    EXPECT_THAT(texts, ::testing::ElementsAre("{}")); // Base lives in the dependency, not in top
    EXPECT_TRUE(rm->CheckAssetBundle("base"));
}

TEST_F(PackerTest, TheProgramReportsProgressAndFailsWithAMessage) {
    Source("a/x.txt", "x");
    Source("b/bundle.json", R"({"dependencies": ["a"]})");
    const fs::path out = AssetFolders::Root() / "program-out";
    const fs::path log = AssetFolders::Root() / "program.log";
    // Runs the packer program and returns its exit code, or -1 if it did not exit normally.
    // Standard error follows standard output into the log, so the redirection of 2 has to come
    // after that of 1. Each run overwrites the log, which is why the first one is read before the
    // second starts.
    auto run = [&] {
        const std::string command = std::string("'") + TANKPACK_PROGRAM + "' '" + src.string() + "' '" +
                                    out.string() + "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(), 0);
    const std::string good = AssetFolders::ReadFile(log);
    // A folder holding just bundle.json still becomes a bundle, with 0 files. The total counts the
    // manifest too: a, b and the manifest make three bundles, x.txt and the manifest's own file
    // make two files.
    EXPECT_THAT(good, HasSubstr("[2/3] b: 0 files"));
    EXPECT_THAT(good, HasSubstr("tankpack: 3 bundles, 2 files"));
    EXPECT_TRUE(fs::exists(out / "files"));

    // "b" already depends on "a", so this one file closes the loop and turns the tree that just
    // packed into a failing one.
    Source("a/bundle.json", R"({"dependencies": ["b"]})");
    EXPECT_EQ(run(), 1);
    EXPECT_THAT(AssetFolders::ReadFile(log), HasSubstr("tankpack: error: dependency cycle: a -> b -> a"));
}

// With keepSource the content stays Lua text, but the asset keeps the bytecode ending, so the
// loader asks for the same name in both modes. The folders a/b are dropped from the name.
TEST_F(PackerTest, KeepSourceStoresTheScriptText) {
    Source("scripts/a/b/c.lua", "return 42");
    PackTo(AssetFolders::Shipped(), true);
    // The second argument is the offset at which the archive starts, past the 18-byte prefix. The
    // bundle is opened directly, without the index or the resource manager.
    Engine::AssetBundle* b =
        Engine::AssetBundle::LoadFromFile((AssetFolders::Shipped() / "scripts.ab").string(), 18);
    ASSERT_NE(b, nullptr);
    EXPECT_THAT(b->GetAllAssetNames(), ::testing::ElementsAre("c.gc64.bytes"));
    EXPECT_EQ(b->LoadAsset<Engine::TextAsset>("c.gc64.bytes")->bytes(), "return 42");
}

// Runtime errors and traces show the loader's chunk name with the source's line numbers.
TEST_F(PackerTest, BytecodeCarriesTheLoadersChunkName) {
    // The script compiles but fails when run, because its second line indexes a nil local. The
    // position in that error message is what the test reads.
    Source("scripts/ui/login/LoginView.lua", "local view = nil\nreturn view.name\n");
    PackTo(AssetFolders::Shipped());
    Engine::AssetBundle* b =
        Engine::AssetBundle::LoadFromFile((AssetFolders::Shipped() / "scripts.ab").string(), 18);
    ASSERT_NE(b, nullptr);
    const std::string bytecode = b->LoadAsset<Engine::TextAsset>("LoginView.gc64.bytes")->bytes();
    lua_State* L = luaL_newstate();
    // The name passed here is a decoy: a binary chunk carries its own name, so "anything" must not
    // show up in the message.
    ASSERT_EQ(luaL_loadbuffer(L, bytecode.data(), bytecode.size(), "=anything"), 0);
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
    // The chunk name is the path below "scripts" with .lua replaced by .gc64.bytes. It keeps the
    // folders that the asset name loses, so a trace still tells where the script lives.
    EXPECT_THAT(lua_tostring(L, -1), ::testing::StartsWith("ui/login/LoginView.gc64.bytes:2:"));
    lua_close(L);
}

// Every input is decoded as the client will decode it, so broken content fails the pack, not the run.
TEST_F(PackerTest, EveryAssetIsDecodedWhenPacked) {
    const std::string prefab = R"({ "name": "sounds", "components": [
        { "type": "AudioSource", "clip": { "asset": "click.wav" }, "volume": 0.5 } ] })";
    // Each row gives a file to add or replace, its bytes, and a part of the expected message. The
    // PNG row has a valid 8-byte signature followed by 92 zeros, so it passes a look at the
    // signature and fails in decoding.
    const struct {
        const char* what;
        std::string file;
        std::string bytes;
        std::string fault;
    } cases[] = {
        {"truncated prefab", "a/sounds.prefab", prefab.substr(0, prefab.size() / 2), "not valid JSON"},
        {"unknown component type", "a/other.prefab",
         R"({ "name": "x", "components": [ { "type": "AudioSorce" } ] })",
         "unknown component type 'AudioSorce'"},
        {"unknown field", "a/other.prefab",
         R"({ "name": "x", "components": [ { "type": "AudioSource", "volum": 1 } ] })",
         "no authored field 'volum'"},
        {"prefab naming a missing asset", "a/other.prefab",
         R"({ "name": "x", "components": [ { "type": "AudioSource", "clip": { "asset": "gone.wav" } } ] })",
         "gone.wav"},
        {"100-byte PNG", "a/icon.png", "\x89PNG\r\n\x1a\n" + std::string(92, '\0'), "texture 'icon'"},
        {"fake WAV", "a/click.wav", "RIFF....WAVEfake", "audio clip 'click'"},
        {"atlas without its texture", "a/icons.atlas", R"({ "texture": "none.png", "sprites": [] })",
         "none.png"},
        {"material that is no JSON", "a/body.mat", "{", "body.mat"},
        {"mesh that is no JSON", "a/arm.mesh", "[1, 2", "arm.mesh"},
        {"animation without a length", "a/open.anim", R"({ "wrapMode": "Once" })", "length"},
        {"scene with an unknown component", "s/level.scene",
         R"({ "objects": [ { "name": "x", "components": [ { "type": "Nope" } ] } ] })",
         "unknown component type 'Nope'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(src);
        // A sound bundle that packs as it stands; each row adds or replaces one file.
        Source("a/click.wav",
               AssetFolders::ReadFile(fs::path(TANK_SAMPLE_SOURCE) / "audiomanager" / "click.wav"));
        Source("a/sounds.prefab", prefab);
        // Written last, so that a row naming sounds.prefab or click.wav replaces the good file and
        // other rows add to a bundle that is otherwise sound.
        Source(c.file, c.bytes);
        const std::filesystem::path out = AssetFolders::Root() / "out";
        std::filesystem::remove_all(out);
        const std::string error = PackError(out);
        // The message must give the full path of the source file as well as the fault, since the
        // fault alone would not tell which of many files to mend.
        EXPECT_THAT(error, HasSubstr((src / c.file).string()));
        EXPECT_THAT(error, HasSubstr(c.fault));
        // The output folder itself must be absent, which shows that decoding is finished before
        // the packer writes anything.
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written";
    }
    // The same bundle without the broken file packs, and a scene bundle beside it too.
    std::filesystem::remove_all(src);
    Source("a/click.wav",
           AssetFolders::ReadFile(fs::path(TANK_SAMPLE_SOURCE) / "audiomanager" / "click.wav"));
    Source("a/sounds.prefab", prefab);
    Source("s/level.scene", R"({ "objects": [ { "name": "x", "components": [ { "type": "AudioSource",
        "clip": { "asset": "click.wav" } } ] } ] })");
    // The scene uses click.wav, which is in bundle "a" and not in its own. The declared dependency
    // is what lets the packer resolve that clip.
    Source("s/bundle.json", R"({"dependencies": ["a"]})");
    EXPECT_EQ(PackError(AssetFolders::Root() / "good"), "no error");
}

TEST_F(PackerTest, ErrorsNameTheirCauseAndWriteNothing) {
    // Script folders are not part of asset names, so x/util.lua and y/util.lua would both become
    // util.gc64.bytes and are refused. "Android" is the manifest's own bundle name, so a source
    // folder may not use it. The byte C1 cannot occur in valid UTF-8.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message;
    } cases[] = {
        {"cycle",
         {{"a/x.txt", ""},
          {"a/bundle.json", R"({"dependencies":["b"]})"},
          {"b/bundle.json", R"({"dependencies":["a"]})"}},
         "a -> b -> a"},
        {"unknown dependency", {{"a/bundle.json", R"({"dependencies":["nope"]})"}}, "nope"},
        {"two modules of one name",
         {{"scripts/x/util.lua", "return 1"}, {"scripts/y/util.lua", "return 2"}},
         "'x/util.lua' and 'y/util.lua'"},
        {"script that does not compile",
         {{"scripts/net/Broken.lua", "local a = 1\nlocal = 2\n"}},
         "net/Broken.lua:2:"},
        {"bad bundle.json", {{"a/bundle.json", R"({"deps":[]})"}}, "deps"},
        {"manifest name taken", {{"Android/x.txt", ""}}, "Android"},
        // The manifest and the index are JSON, which takes only UTF-8 names.
        {"bundle name not UTF-8", {{"a/\xC1\xC1/x.txt", ""}}, "the bundle name is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty tree and no output, so neither files nor an index from the
        // row before can affect it.
        std::filesystem::remove_all(src);
        for (const auto& [path, bytes] : c.files)
            Source(path, bytes);
        const std::filesystem::path out = AssetFolders::Root() / "out";
        std::filesystem::remove_all(out);
        EXPECT_THAT(PackError(out), HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(out / "files"));
    }
}

// A link in the source tree would let the pack read what lies outside it (a file or a whole folder
// elsewhere) into a shipped archive; the tree takes only plain files and folders.
TEST_F(PackerTest, LinksInTheSourceAreRefusedAndNothingIsWritten) {
    // The folder lies beside src under the same root. A relative link target is resolved from the
    // link's own folder: from src/a, "../../outside" climbs to src, then to the root, and arrives
    // here. The last row shows that a link is refused even when its target is inside the tree.
    const fs::path outside = AssetFolders::Root() / "outside";
    const struct {
        const char* what;
        const char* link;  // in the source
        fs::path target;   // what it points to
        const char* named; // the path the error names
    } cases[] = {
        {"file outside", "a/secret.txt", outside / "secret.txt", "a/secret.txt"},
        {"folder outside as a bundle", "b", outside, "b"},
        {"folder outside inside a bundle", "a/more", outside, "a/more"},
        {"relative, up and out", "a/up.txt", "../../outside/secret.txt", "a/up.txt"},
        {"to a file of the tree", "a/same.txt", "x.txt", "a/same.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and does not follow it, so clearing src leaves the
        // linked folder alone; that one is cleared separately.
        fs::remove_all(src);
        fs::remove_all(outside);
        // The target really exists, so the refusal is about the link and not about a missing file.
        AssetFolders::WriteFile(outside / "secret.txt", "not for shipping");
        Source("a/x.txt", "plain");
        fs::create_directories((src / c.link).parent_path());
        fs::create_symlink(c.target, src / c.link);
        const fs::path out = AssetFolders::Root() / "out";
        fs::remove_all(out);
        const std::string message = PackError(out);
        EXPECT_THAT(message, HasSubstr((src / c.named).string()));
        EXPECT_THAT(message, HasSubstr("symbolic link"));
        EXPECT_FALSE(fs::exists(out / "files"));
        // Bundle "a" also holds a plain x.txt, so a packer that wrote bundles as it went might
        // have left this one behind before reaching the link.
        EXPECT_FALSE(fs::exists(out / "a.ab"));
    }
}

} // namespace
