/*
 * Checks that the static Managers slots filled by the host appear to scripts as the same objects,
 * and that scripts can clear them. The host adds the manager components to one object and stores
 * them in the slots, then Lua compares each slot with what GetComponent returns.
 */
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "net/NetManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/Managers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Game::Managers;

class ManagersExportsTest : public LuaFixture {
protected:
    // The slots are static and outlive the test, so they are emptied before the base fixture is
    // torn down and leaves them without live objects.
    void TearDown() override {
        Managers::GameManager = nullptr;
        Managers::ResourceManager = nullptr;
        Managers::LuaManager = nullptr;
        Managers::NetManager = nullptr;
        LuaFixture::TearDown();
    }
};

TEST_F(ManagersExportsTest, ScriptsSeeEveryManagerTheHostRegistered) {
    Engine::GameObject* go = Engine::GameObject::Create("GameManager");
    Managers::GameManager = go;
    Managers::ResourceManager = go->AddComponent<Game::ResourceManager>();
    Managers::LuaManager = go->AddComponent<Game::LuaManager>();
    Managers::NetManager = go->AddComponent<Game::NetManager>();
    Run("go = GameObject.Find('GameManager')");
    const char* const slots[] = {"ResourceManager", "LuaManager", "NetManager"};
    for (const char* slot : slots) {
        SCOPED_TRACE(slot);
        const std::string name = slot;
        // Each slot has the same name as its component type, so one string serves both as the
        // Managers field and as the type given to GetComponent. The nil check comes first because
        // two nils would also compare equal.
        EXPECT_TRUE(Bool("return Managers." + name + " ~= nil and Managers." + name + " == go:GetComponent(" +
                         name + ")"));
    }
    EXPECT_TRUE(Bool("return Managers.GameManager == go"));
    // A slot the script clears is empty for the host too.
    Run("Managers.NetManager = nil");
    EXPECT_FALSE(Managers::NetManager);
}

TEST_F(ManagersExportsTest, EmptySlotsReadAsNil) {
    EXPECT_TRUE(Bool("return Managers.ResourceManager == nil and Managers.LuaManager == nil and "
                     "Managers.NetManager == nil and Managers.GameManager == nil"));
}

} // namespace
