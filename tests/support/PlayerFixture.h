#pragma once

#include "engine/core/LogCapture.h"
#include "engine/loop/Player.h"

#include <gtest/gtest.h>

#include <memory>

// A deterministic player per test: 60 frames per second, fixed step 0.02 s unless a test asks otherwise.
class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override { player = std::make_unique<Engine::Player>(options); }
    void TearDown() override { player.reset(); }
    void Restart(Engine::PlayerOptions next) {
        player.reset();
        options = next;
        player = std::make_unique<Engine::Player>(options);
    }

    Engine::PlayerOptions options;
    std::unique_ptr<Engine::Player> player;
};
