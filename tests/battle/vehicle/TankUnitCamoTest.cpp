// Camouflage arrives from the pattern archives through the resource manager, after Init has returned.
#include "TankUnitTestRig.h"

#include "engine/assets/AssetBundle.h"
#include "engine/render/Texture2D.h"
#include "resources/AssetFolders.h"
#include "resources/ResourceManager.h"
#include "shell/Managers.h"

#include <gtest/gtest.h>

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

using namespace TankUnitTesting;

namespace {

// Encodes a 4 by 4 RGBA image whose bytes are all 200: 4 * 4 * 4 = 64 bytes, with a row stride of
// 4 * 4 = 16. The encoded bytes are copied into the string before the buffer that stb allocated is
// freed, so the result owns its data.
std::string Png() {
    std::vector<unsigned char> rgba(4 * 4 * 4, 200);
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), 4 * 4, 4, 4, 4, &length);
    std::string bytes(reinterpret_cast<char*>(png), static_cast<std::size_t>(length));
    STBIW_FREE(png);
    return bytes;
}

class TankUnitCamo : public VehicleFixture {
protected:
    // The archives are written before the index is loaded, and the manager is published before a
    // test makes its first vehicle. Bundle 9 holds only a text object, for the case where the
    // pattern's first object is not a texture.
    void SetUp() override {
        AssetFolders::Reset();
        VehicleFixture::SetUp();
        PackBuilder()
            .Bundle("patterns/1", {{"1.png", Png()}})
            .Bundle("patterns/2", {{"2.png", Png()}})
            .Bundle("patterns/9", {{"9.txt", "not a texture"}})
            .Write(AssetFolders::Shipped());
        resources = Engine::GameObject::Create("GameManager")->AddComponent<Game::ResourceManager>();
        resources->LoadIndexFile(false);
        Game::Managers::ResourceManager = resources;
    }
    // The shared pointer is cleared first, so it no longer leads to the manager while the bundles
    // and then the scene objects are taken down.
    void TearDown() override {
        Game::Managers::ResourceManager = nullptr;
        Engine::AssetBundle::UnloadAllAssetBundles(true);
        VehicleFixture::TearDown();
    }

    // Frames until a request queued now for `bundle` is answered; requests for one bundle are answered in
    // the order they came, so every earlier one has been answered too.
    void AwaitAnswers(const std::string& bundle) {
        bool answered = false;
        resources->LoadAsset(
            bundle, [&](const auto&) { answered = true; }, std::vector<std::string>{});
        // The frame limit turns a request that is never answered into a test failure instead of an
        // endless loop.
        for (int i = 0; i < 60 && !answered; ++i)
            player->RunFrame();
        ASSERT_TRUE(answered) << bundle << " never answered";
    }

    static Engine::Object* Camo(const std::shared_ptr<Engine::Material>& m) {
        return m->GetTexture("_CamoTex");
    }

    Game::ResourceManager* resources = nullptr;
};

// The default spec names pattern 1 with the numbers 0.5, 0.25, 0.75 and three more. The first
// three arrive as intensity 0.5, metallic 0.25 and smoothness 0.75.
TEST_F(TankUnitCamo, PatternTextureAndNumbersReachHullAndTurret) {
    Vehicle v = MakeVehicle(Spec("Camo", 1, 1, 1));
    EXPECT_EQ(Camo(v.chassis->BodyMaterial), nullptr) << "not before the archive arrives";
    AwaitAnswers("patterns/1");
    auto* hullCamo = dynamic_cast<Engine::Texture2D*>(Camo(v.chassis->BodyMaterial));
    ASSERT_NE(hullCamo, nullptr);
    EXPECT_EQ(hullCamo->name(), "1");
    EXPECT_EQ(Camo(v.turret->BodyMaterial), hullCamo);
    EXPECT_FLOAT_EQ(v.turret->BodyMaterial->GetFloat("_CamoIntensity"), 0.5f);
    EXPECT_FLOAT_EQ(v.turret->BodyMaterial->GetFloat("_Metallic"), 0.25f);
    EXPECT_FLOAT_EQ(v.chassis->BodyMaterial->GetFloat("_Smoothness"), 0.75f);
}

TEST_F(TankUnitCamo, FirstObjectThatIsNotATextureClearsThePatternButAppliesTheNumbers) {
    Vehicle v = MakeVehicle(Spec("Camo", 1, 1, 1));
    AwaitAnswers("patterns/1");
    ASSERT_NE(Camo(v.turret->BodyMaterial), nullptr);
    // The new numbers differ from the ones already applied, so 0.9 and 0.7 below can only come
    // from this call, although its texture is missing.
    v.unit->ChangeCamo("9", "[0.9, 0.8, 0.7, 0, 0, 0]");
    AwaitAnswers("patterns/9");
    EXPECT_EQ(Camo(v.turret->BodyMaterial), nullptr);
    EXPECT_EQ(Camo(v.chassis->BodyMaterial), nullptr);
    EXPECT_FLOAT_EQ(v.turret->BodyMaterial->GetFloat("_CamoIntensity"), 0.9f);
    EXPECT_FLOAT_EQ(v.chassis->BodyMaterial->GetFloat("_Smoothness"), 0.7f);
}

TEST_F(TankUnitCamo, CompletionAfterTheVehicleIsGoneDoesNothing) {
    Vehicle v = MakeVehicle(Spec("Gone", 1, 1, 1));
    // This reference keeps the material alive after its vehicle is destroyed, so the test can
    // still look at what a late answer did to it.
    const std::shared_ptr<Engine::Material> turretMaterial = v.turret->BodyMaterial;
    Engine::Object::DestroyImmediate(v.root);
    AwaitAnswers("patterns/1");
    EXPECT_EQ(Camo(turretMaterial), nullptr);
    EXPECT_FLOAT_EQ(turretMaterial->GetFloat("_CamoIntensity"), 0.0f);
}

TEST_F(TankUnitCamo, LaterPatternWinsOverAnEarlierOneThatArrivesAfterIt) {
    Vehicle v = MakeVehicle(Spec("Fickle", 1, 1, 1));
    AwaitAnswers("patterns/1");
    // Pattern 2 has to load; pattern 1 is loaded already and answers at once.
    v.unit->ChangeCamo("2", "[0.5, 0.25, 0.75, 0.1, 0.2, 0.3]");
    v.unit->ChangeCamo("1", "[0.6, 0.25, 0.75, 0.1, 0.2, 0.3]");
    // Waiting for the slower bundle ensures that both answers are in. The first number tells the
    // requests apart: 0.6 belongs to pattern 1, 0.5 to the overtaken pattern 2.
    AwaitAnswers("patterns/2");
    auto* camo = dynamic_cast<Engine::Texture2D*>(Camo(v.turret->BodyMaterial));
    ASSERT_NE(camo, nullptr);
    EXPECT_EQ(camo->name(), "1");
    EXPECT_EQ(v.unit->PatternNo, "1");
    EXPECT_FLOAT_EQ(v.turret->BodyMaterial->GetFloat("_CamoIntensity"), 0.6f);
}

} // namespace
