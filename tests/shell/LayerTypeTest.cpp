/*
 * Checks that the layer numbers kept as static fields agree with the engine's table of layer names
 * and with the project's own list, and that masks are built properly from them. The name table is
 * global to the process and InstallProjectLayers may run repeatedly on it, so tests can call it
 * without regard to order. A test that names a spare layer has to free it again.
 */
#include "shell/LayerType.h"

#include "engine/scene/LayerMask.h"
#include "shell/ProjectLayers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>

using Engine::LayerMask;
using Game::LayerType;

TEST(LayerType, EveryFieldIsItsNamedLayer) {
    const struct {
        const char* name;
        std::int32_t value;
    } fields[] = {
        {"UI", LayerType::UI},
        {"Terrain", LayerType::Terrain},
        {"Tree", LayerType::Tree},
        {"Building", LayerType::Building},
        {"Trigger", LayerType::Trigger},
        {"Bullet", LayerType::Bullet},
        {"Road", LayerType::Road},
        {"Touch", LayerType::Touch},
        {"Aim", LayerType::Aim},
        {"MyVehicle", LayerType::MyVehicle},
        {"GroupVehicle", LayerType::GroupVehicle},
        {"EnemyVehicle", LayerType::EnemyVehicle},
        {"DestroyVehicle", LayerType::DestroyVehicle},
        {"VehicleHiden", LayerType::VehicleHiden},
        {"Perticles", LayerType::Perticles},
        {"Props", LayerType::Props},
        {"Crashable", LayerType::Crashable},
        {"Missile", LayerType::Missile},
        {"ShadowCaster", LayerType::ShadowCaster},
        {"ShadowReceives", LayerType::ShadowReceives},
        {"Vehicle", LayerType::Vehicle},
    };
    // The loop indexes PROJECT_LAYERS by row, so both lists must have the same length and the same
    // order.
    ASSERT_EQ(std::size(fields), Game::PROJECT_LAYERS.size());
    std::set<std::int32_t> seen;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const auto& f = fields[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Game::PROJECT_LAYERS[i], f.name);
        EXPECT_GE(f.value, 0);
        EXPECT_LT(f.value, LayerMask::LAYER_COUNT);
        EXPECT_EQ(LayerMask::LayerToName(f.value), f.name);
        // insert reports false for a number already in the set, which exposes two names on one
        // layer.
        EXPECT_TRUE(seen.insert(f.value).second) << "shared layer " << f.value;
    }
    EXPECT_EQ(LayerType::UI, 5); // the engine's own
    EXPECT_EQ(LayerType::Terrain, Game::PROJECT_LAYER_FIRST);
    // UI is one of the 21 names but uses the engine's layer 5. That leaves 20 project layers, so
    // the last one sits at offset 19.
    EXPECT_EQ(LayerType::Vehicle, Game::PROJECT_LAYER_FIRST + 19);
}

TEST(LayerType, UnknownNamesResolveToMinusOne) {
    EXPECT_EQ(LayerType::Resolve("NoSuchLayer"), -1);
    EXPECT_EQ(LayerType::Resolve(""), -1);
    EXPECT_EQ(LayerType::Resolve("Bullet"), LayerType::Bullet);
}

TEST(LayerType, InstallingTwiceChangesNothing) {
    Game::InstallProjectLayers();
    Game::InstallProjectLayers();
    EXPECT_EQ(LayerMask::NameToLayer("Bullet"), LayerType::Bullet);
    // The engine's built-in names must survive the installation.
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
}

TEST(LayerType, MaskSetsTheLayersBitAndNothingForNegativeLayers) {
    // Layers from 32 up wrap around: 32 acts as 0 and gives 1, 37 acts as 5 and gives 32. Negative
    // layers do not wrap but give 0. Layer 31 sets the sign bit, hence the smallest int32.
    const struct {
        std::int32_t layer, mask;
    } cases[] = {{0, 1},  {5, 32}, {31, std::numeric_limits<std::int32_t>::min()}, {32, 1}, {37, 32},
                 {-1, 0}, {-33, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(LayerType::Mask(c.layer), c.mask);
    }
    EXPECT_EQ(LayerType::Mask(LayerType::Bullet) | LayerType::Mask(LayerType::Terrain),
              LayerMask::GetMask({"Bullet", "Terrain"}));
}

TEST(LayerMaskTable, NamesMasksAndErrors) {
    Game::InstallProjectLayers();
    // The unknown name adds no bit, so the result is 32 | 16 = 48.
    EXPECT_EQ(LayerMask::GetMask({"UI", "Water", "Nope"}), (1 << 5) | (1 << 4));
    EXPECT_EQ(LayerMask::GetMask({}), 0);
    EXPECT_EQ(LayerMask::LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(LayerMask::LayerToName(-1), "");
    EXPECT_EQ(LayerMask::LayerToName(32), "");

    // Makes sure layer 31 is free, since the test names it and later blanks it.
    ASSERT_EQ(LayerMask::LayerToName(31), "");
    LayerMask::SetLayerName(31, "Scratch");
    EXPECT_EQ(LayerMask::NameToLayer("Scratch"), 31);
    EXPECT_EQ(LayerMask::GetMask({"Scratch"}), std::numeric_limits<int>::min());
    // A name belongs to one layer at a time; giving it to a second one throws and does not move
    // it.
    EXPECT_THROW(LayerMask::SetLayerName(30, "Scratch"), std::invalid_argument);
    // Frees the name again, so later tests find layer 31 as it was.
    LayerMask::SetLayerName(31, "");
    EXPECT_EQ(LayerMask::NameToLayer("Scratch"), -1);

    // Caught by hand because the message is checked too: it must contain the rejected index.
    try {
        LayerMask::SetLayerName(32, "x");
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("32"));
    }
    EXPECT_THROW(LayerMask::SetLayerName(-1, "x"), std::out_of_range);
}
