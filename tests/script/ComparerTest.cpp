/*
 * Checks that a Lua table with a Compare function can serve the host as a Game::IComparer. The
 * helper runs a chunk, adapts the table it returns and hands back the interface; the test then
 * passes boxed values through it and reads the number the script gives.
 */
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "script/Callbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace R = Engine::Reflect;

class ComparerTest : public LuaFixture {
protected:
    // The host's comparer made from the table the chunk returns.
    std::shared_ptr<Game::IComparer> Comparer(const std::string& chunk) {
        // The 1 asks for one result, which stays on top of the Lua stack until the pop below.
        vm->Run(chunk, "test", 1);
        auto made = R::TypeOf<Game::IComparer>().adaptTable(Engine::Lua::MakeTable(L(), -1));
        lua_pop(L(), 1);
        return std::static_pointer_cast<Game::IComparer>(made);
    }
};

TEST_F(ComparerTest, ComparesGeneralObjectsByTheirRunTimeKind) {
    auto comparer = Comparer("return { Compare = function(self, x, y)\n"
                             "  if type(x) ~= type(y) then return type(x) < type(y) and -1 or 1 end\n"
                             "  if type(x) == 'userdata' then return x.name < y.name and -1 or 1 end\n"
                             "  return x < y and -1 or (x > y and 1 or 0) end }");
    Engine::GameObject* a = Engine::GameObject::Create("a");
    Engine::GameObject* b = Engine::GameObject::Create("b");
    EXPECT_EQ(comparer->Compare(R::Any(1), R::Any(2.5)), -1);
    EXPECT_EQ(comparer->Compare(R::Any("pear"), R::Any("apple")), 1);
    EXPECT_EQ(comparer->Compare(R::Any(3), R::Any(3)), 0);
    // The type names decide here: 'number' sorts before 'string', so the result is -1. Had either
    // value been converted to the other's kind, the two would be equal and give 0.
    EXPECT_EQ(comparer->Compare(R::Any(1), R::Any("1")), -1) << "a number and a string stay what they are";
    EXPECT_EQ(comparer->Compare(R::Any(a), R::Any(b)), -1) << "objects cross as references";
}

} // namespace
