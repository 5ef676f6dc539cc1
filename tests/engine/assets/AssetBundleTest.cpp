/*
 * Builds real zip archives with the system's zip tool, puts 18 bytes in front of them and checks
 * what AssetBundle makes of them. The helpers write small PNG and WAV files in memory, ZipTool
 * packs them, and the tests open the result at offset 18, load assets by name and unload again.
 * Damaged archives and entries must give null and a logged error, not an exception or a crash.
 * Asynchronous loads finish when the fixture's player runs a frame. The last tests cover resources
 * read from the data folder and an archive still open at program exit.
 */
#include "engine/assets/AssetBundle.h"
#include "engine/app/Application.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/audio/AudioClip.h"
#include "engine/assets/Resources.h"
#include "engine/ui/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Time.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;
using Engine::AssetBundle;
using ::testing::HasSubstr;

namespace {

// Returns the whole file as bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Makes missing parent folders first and replaces an existing file, so the damaged-archive test
// can reuse one path for its rows.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Byte i of the picture is i * 7 cut to eight bits, which gives neighbouring bytes different
// values. Byte 5 is 35, and the test of asset kinds looks for exactly that after decoding.
std::string Png(int w, int h) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 7);
    int length = 0;
    // The second argument is the length of a row in bytes, four per pixel. The returned buffer
    // belongs to the caller, so it is copied into the string and then freed with the library's own
    // macro.
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &length);
    std::string bytes(reinterpret_cast<char*>(png), static_cast<std::size_t>(length));
    STBIW_FREE(png);
    return bytes;
}

// Makes a silent WAV file of 16-bit samples by writing the format chunk and the data chunk by
// hand.
std::string Wav(int channels, int rate, int frames) {
    // WAV numbers are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Bytes in one frame, two for each channel. With 2 channels it is 4, so 22050 frames a second
    // make 88200 bytes a second in the format chunk.
    const int block = channels * 2;
    std::string fmt = "fmt " + u32(16) + u16(1) + u16(static_cast<std::uint16_t>(channels)) + u32(rate) +
                      u32(static_cast<std::uint32_t>(rate * block)) + u16(static_cast<std::uint16_t>(block)) +
                      u16(16);
    std::string data = "data" + u32(static_cast<std::uint32_t>(frames * block)) +
                       std::string(static_cast<std::size_t>(frames * block), '\0');
    // The RIFF size counts what follows it: the four letters WAVE and both chunks with their
    // headers. For Wav(2, 22050, 11025) that is 4 + 24 + 44108 = 44136.
    return "RIFF" + u32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

class AssetBundleTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The folder carries the name of the running test, so archives of the same name in two
        // tests do not meet.
        dir = UniqueTempDir("assets") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Archives are unloaded together with their objects before the player goes, so an archive
        // opened by one test is not still loaded in the next.
        AssetBundle::UnloadAllAssetBundles(true);
        PlayerFixture::TearDown();
    }

    // An archive made by the zip tool from `files`, behind an 18-byte prefix.
    fs::path ZipTool(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& flags = "") {
        const fs::path tree = dir / (name + ".tree");
        for (const auto& [path, bytes] : files)
            Write(tree / path, bytes);
        const fs::path zip = dir / (name + ".zip");
        // Changing into the tree first makes the entry names relative to it, such as
        // texts/hello.txt. The quotes keep paths with spaces in one piece, and -X leaves out extra
        // file attributes.
        const std::string command =
            "cd '" + tree.string() + "' && zip -q -X -r " + flags + " '" + zip.string() + "' .";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const fs::path bundle = dir / (name + ".ab");
        // Positions stored inside a zip count from its own first byte. Behind the prefix each of
        // them is 18 short of the position in the file, so the loader must add the offset it is
        // given.
        Write(bundle, std::string(18, 'P') + Read(zip));
        return bundle;
    }

    fs::path dir;
};

TEST_F(AssetBundleTest, AnArchiveFromTheZipToolOpensBehindThePrefix) {
    // Without a flag the tool may compress the entries, and -0 stores them as they are. Both ways
    // of reading an entry are therefore covered.
    for (const std::string flags : {"", "-0"}) {
        SCOPED_TRACE(flags);
        const fs::path path = ZipTool(
            "z" + flags, {{"texts/hello.txt", "hello"}, {"big.bytes", std::string(100000, 'b')}}, flags);
        AssetBundle* bundle = AssetBundle::LoadFromFile(path.string(), 18);
        ASSERT_NE(bundle, nullptr);
        // The tool also writes an entry for the folder texts/ when it packs recursively. Folder
        // entries must not show up as assets.
        EXPECT_THAT(bundle->GetAllAssetNames(),
                    ::testing::UnorderedElementsAre("texts/hello.txt", "big.bytes"));
        EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
        auto* text = bundle->LoadAsset<Engine::TextAsset>("hello");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "hello");
        EXPECT_EQ(text->name(), "hello");
        EXPECT_EQ(bundle->LoadAsset("hello"), text); // the same object again
        // A run of one letter compresses to very little, so the full 100000 bytes show that the
        // entry was expanded to its end.
        EXPECT_EQ(bundle->LoadAsset<Engine::TextAsset>("big")->bytes().size(), 100000u);
        bundle->Unload(true);
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
    }
}

TEST_F(AssetBundleTest, AssetNamesMatchTheLastComponentThenItsStem) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(
        ZipTool("names",
                {{"a/b/Hello.txt", "1"}, {"hello", "2"}, {"x/Data.TXT.bytes", "3"}, {"other.json", "4"}})
            .string(),
        18);
    ASSERT_NE(bundle, nullptr);
    // A full last component beats a stem: "HELLO" finds the entry "hello" and not Hello.txt, whose
    // stem matches as well. Letter case does not count. "data.txt" matches Data.TXT.bytes by its
    // stem, and "b/Hello.txt" finds nothing because a name with a folder is no last component.
    const struct {
        const char* name;
        const char* found; // entry text, or null for none
    } cases[] = {{"hello.txt", "1"},       {"HELLO", "2"}, {"Hello.TXT", "1"},
                 {"data.txt", "3"},        {"other", "4"}, {"OTHER.JSON", "4"},
                 {"b/Hello.txt", nullptr}, {"", nullptr},  {"nothing", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* asset = bundle->LoadAsset<Engine::TextAsset>(c.name);
        if (!c.found) {
            EXPECT_EQ(asset, nullptr);
            continue;
        }
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->text(), c.found);
    }
}

TEST_F(AssetBundleTest, DamagedArchivesAreErrorsAndOthersStillLoad) {
    // Stored without compression the archive stays above 4000 bytes, so the half kept for the
    // truncated row lacks the directory, which a zip has at its end.
    const fs::path good = ZipTool("good", {{"a.txt", std::string(4000, 'a')}}, "-0");
    const std::string bytes = Read(good);
    // The last two rows leave the bytes intact and spoil just the offset: one byte beyond the end
    // of the file, and 3, which points into the prefix 15 bytes before the archive starts.
    const struct {
        const char* what;
        std::string content;
        std::uint64_t offset;
    } cases[] = {
        {"garbage", std::string(18, 'P') + "this is no zip archive at all", 18},
        {"truncated", bytes.substr(0, bytes.size() / 2), 18},
        {"prefix only", bytes.substr(0, 18), 18},
        {"offset past the end", bytes, bytes.size() + 1},
        {"wrong offset", bytes, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(dir / "bad.ab", c.content);
        Engine::LogCapture log;
        EXPECT_EQ(AssetBundle::LoadFromFile((dir / "bad.ab").string(), c.offset), nullptr);
        EXPECT_TRUE(log.Contains("AssetBundle.LoadFromFile", Engine::LogLevel::Error));
    }
    Engine::LogCapture log;
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "missing.ab").string(), 18), nullptr);
    EXPECT_TRUE(log.Contains("no such file"));
    // A good archive must still open after the failures, which shows that they left nothing behind
    // that blocks later loads.
    ASSERT_NE(AssetBundle::LoadFromFile(good.string(), 18), nullptr);
}

// A stored entry whose sizes (local and central, kept consistent) say more or less than its data.
TEST_F(AssetBundleTest, AnEntryWhoseSizeLiesIsAnError) {
    // Stored data of 4000 bytes is declared as 4010, 3990 and 1004000 bytes: a little more than
    // there is, less than there is, and far beyond the end of the file.
    for (std::int64_t delta : {+10, -10, +1000000}) {
        SCOPED_TRACE(delta);
        const fs::path path =
            ZipTool("lie" + std::to_string(delta), {{"a.txt", std::string(4000, 'a')}}, "-0");
        std::string bytes = Read(path);
        // Adds delta to two 32-bit fields of the first header with the given signature. The search
        // starts at 18 to skip the prefix, and field positions count from the signature. The
        // ASSERT leaves just this lambda, not the test.
        auto patch = [&](const std::string& signature, std::size_t compressedAt, std::size_t sizeAt) {
            const std::size_t at = bytes.find(signature, 18);
            ASSERT_NE(at, std::string::npos);
            for (std::size_t field : {compressedAt, sizeAt}) {
                std::uint32_t v = 0;
                // The cast to unsigned char keeps a byte above 127 from being sign-extended, which
                // would set the higher bits of the sum.
                for (int i = 0; i < 4; ++i)
                    v |= std::uint32_t{static_cast<unsigned char>(bytes[at + field + i])} << (8 * i);
                v = static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + delta);
                for (int i = 0; i < 4; ++i)
                    bytes[at + field + i] = static_cast<char>(v >> (8 * i));
            }
        };
        // The zip format keeps the compressed and the real size at 18 and 22 in the header before
        // the data, and at 20 and 24 in the directory at the end. An uncompressed entry has equal
        // sizes, so both get the same change.
        patch(std::string("PK\x03\x04", 4), 18, 22);
        patch(std::string("PK\x01\x02", 4), 20, 24);
        Write(path, bytes);
        Engine::LogCapture log;
        AssetBundle* bundle = AssetBundle::LoadFromFile(path.string(), 18);
        // The fault may be noticed when the archive is opened or when the entry is loaded. Either
        // is accepted, provided that null is returned and an error is logged.
        if (!bundle) {
            EXPECT_TRUE(log.Contains("AssetBundle.LoadFromFile", Engine::LogLevel::Error)); // refused at open
            continue;
        }
        EXPECT_EQ(bundle->LoadAsset("a"), nullptr);
        EXPECT_TRUE(log.Contains("entry 'a.txt'", Engine::LogLevel::Error));
    }
}

TEST_F(AssetBundleTest, AsynchronousLoadsCompleteInALaterFrame) {
    const fs::path path = ZipTool("async", {{"a.txt", "A"}});
    player->RunFrame();
    // The request is made between two frames and must not be finished at once, even for a small
    // file. The next frame completes it, so callers can rely on seeing it pending first.
    auto open = AssetBundle::LoadFromFileAsync(path.string(), 18);
    EXPECT_FALSE(open->isDone());
    player->RunFrame();
    ASSERT_TRUE(open->isDone());
    ASSERT_NE(open->assetBundle(), nullptr);
    auto load = open->assetBundle()->LoadAssetAsync("a");
    EXPECT_FALSE(load->isDone());
    player->RunFrame();
    ASSERT_TRUE(load->isDone());
    ASSERT_NE(load->asset(), nullptr);
    // A load that fails has to become done as well, with a null bundle. Otherwise code that waits
    // for isDone would wait forever.
    auto none = AssetBundle::LoadFromFileAsync((dir / "missing").string(), 18);
    Engine::LogCapture log;
    player->RunFrame();
    EXPECT_TRUE(none->isDone());
    EXPECT_EQ(none->assetBundle(), nullptr);
}

TEST_F(AssetBundleTest, UnloadWithOrWithoutTheLoadedObjects) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        AssetBundle* bundle =
            AssetBundle::LoadFromFile(ZipTool(all ? "u1" : "u0", {{"a.txt", "A"}}).string(), 18);
        ASSERT_NE(bundle, nullptr);
        // The handles turn false when their object is destroyed, which makes it possible to ask
        // about the bundle and the asset after the unload without touching freed memory.
        Engine::Ref<AssetBundle> handle(bundle);
        Engine::Ref<Engine::Object> asset(bundle->LoadAsset("a"));
        bundle->Unload(all);
        EXPECT_FALSE(handle);
        // The bundle goes in both rounds, but the asset goes just when Unload was told to take the
        // loaded objects too.
        EXPECT_EQ(static_cast<bool>(asset), !all);
    }
}

TEST_F(AssetBundleTest, AssetKindsByExtension) {
    // Good and broken entries share one archive, and the archive must open all the same, because
    // an entry's fault is reported when that entry is loaded. The huge picture is just a header
    // that claims 10000 by 10000 pixels. The two atlases ping and pong name each other as their
    // texture.
    const fs::path path = ZipTool(
        "kinds",
        {
            {"tex/ui.png", Png(16, 8)},
            {"click.wav", Wav(2, 22050, 11025)},
            {"ui.atlas", R"({"texture": "ui.png", "sprites": [{"name": "aim", "rect": [1, 2, 3, 4]}]})"},
            {"AssetBundleManifest.json", R"({"top": ["base", "mid"], "base": []})"},
            {"broken.png", "not a png"},
            {"broken.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16)},
            {"lost.atlas", R"({"texture": "nothing.png", "sprites": []})"},
            {"odd.asset", R"({"type": "NoSuchSettings"})"},
            {"notes.md", "# kept as bytes"},
            {"huge.png",
             std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x27\x10\0\0\x27\x10\x08\x06\0\0\0", 29) +
                 std::string(4, '\0')},
            {"ping.atlas", R"({"texture": "pong.atlas", "sprites": []})"},
            {"pong.atlas", R"({"texture": "ping.atlas", "sprites": []})"},
        });
    AssetBundle* bundle = AssetBundle::LoadFromFile(path.string(), 18);
    ASSERT_NE(bundle, nullptr);
    auto* tex = bundle->LoadAsset<Engine::Texture2D>("ui.png");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 16);
    EXPECT_EQ(tex->height(), 8);
    EXPECT_EQ(tex->pixels().size(), 16u * 8u * 4u);
    // Byte 5 lies in the top row, where 5 * 7 = 35. With the rows turned over, byte 453 would be
    // here, and 453 * 7 cut to eight bits is 99.
    EXPECT_EQ(tex->pixels()[5], 35);
    auto* clip = bundle->LoadAsset<Engine::AudioClip>("click");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    // 11025 frames at 22050 a second last half a second.
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    auto* atlas = bundle->LoadAsset<Engine::SpriteAtlas>("ui.atlas");
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->GetSprite("aim"), nullptr);
    EXPECT_EQ(atlas->GetSprite("aim")->rect().height, 4);
    // The atlas names its texture as an asset of the same archive and must get the object already
    // loaded, not a second copy.
    EXPECT_EQ(atlas->GetSprite("aim")->texture(), tex);
    auto* manifest = bundle->LoadAsset<Engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_NE(manifest, nullptr);
    EXPECT_THAT(manifest->GetAllDependencies("top"), ::testing::ElementsAre("base", "mid"));
    EXPECT_TRUE(manifest->GetAllDependencies("unknown").empty());
    EXPECT_EQ(bundle->LoadAsset<Engine::TextAsset>("notes")->text(), "# kept as bytes");
    // Each fault text is specific to its entry, so a load that fails for another reason does not
    // pass. Without a check for circles, ping would load pong and pong would load ping without
    // end.
    const struct {
        const char* name;
        const char* fault;
    } bad[] = {{"broken.png", "broken"},  {"broken.wav", "no format chunk"}, {"lost", "nothing.png"},
               {"odd", "NoSuchSettings"}, {"ping", "refers to itself"},      {"huge", "larger than 8192"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        Engine::LogCapture log;
        EXPECT_EQ(bundle->LoadAsset(b.name), nullptr);
        EXPECT_TRUE(log.Contains(b.fault, Engine::LogLevel::Error))
            << (log.entries().empty() ? "" : log.entries().back().message);
    }
}

TEST_F(AssetBundleTest, BuiltInResourcesFromTheDataFolder) {
    Engine::ApplicationConfig config;
    config.dataPath = (dir / "data").string();
    config.persistentDataPath = (dir / "persistent").string();
    Engine::Application::Configure(config);
    // Clearing the cache after the new paths are set keeps a resource loaded from an earlier data
    // folder from answering the calls below.
    Engine::Resources::ClearCache();
    Write(dir / "data/Resources/ui/icon.png", Png(2, 2));
    Write(dir / "data/Resources/version.txt", "7");
    Write(dir / "secret.txt", "no");
    auto* icon = Engine::Resources::Load<Engine::Texture2D>("ui/icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width(), 2);
    // The name with its extension and the name without it lead to one object, so a resource is not
    // decoded twice for two spellings.
    EXPECT_EQ(Engine::Resources::Load("ui/icon.png"), icon);
    EXPECT_EQ(Engine::Resources::Load<Engine::TextAsset>("version")->text(), "7");
    // Absolute paths, backslashes, steps to a parent folder and the empty name must give null, as
    // a name that does not exist does.
    for (const char* missing : {"nothing", "../secret", "/etc/passwd", "ui\\icon", ""}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(Engine::Resources::Load(missing), nullptr);
    }
}

// An archive still open when the program ends is unloaded by an exit handler made with the first archive;
// its shader then leaves the loaded set, which here is first used after that handler was made. A fresh
// process, so that nothing used the set before.
TEST_F(AssetBundleTest, AnArchiveLeftOpenUnloadsAtExitAfterTheShaderSetItFeeds) {
    // In this style the child starts the program anew and runs this test from its beginning, where
    // the default style would fork a process whose statics are already in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path path = ZipTool("exit", {{"look.shader", R"({"name": "Test/LeftOpenAtExit"})"}});
    // Leaving through exit runs the exit handlers, which is the part under test. Code 2 marks a
    // failed preparation, and a crash in a handler ends the child without code 0, so neither
    // passes.
    EXPECT_EXIT(
        {
            AssetBundle* bundle = AssetBundle::LoadFromFile(path.string(), 18);
            if (!bundle || !bundle->LoadAsset("look") || !Engine::Shader::Find("Test/LeftOpenAtExit"))
                std::exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
