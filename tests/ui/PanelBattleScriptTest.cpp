// The battle panel as a script drives it: showing attack pointers, hearing them fade, showing aim pointers.
#include "PanelBattleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PanelBattleScriptTest = PanelBattleFixture;

TEST_F(PanelBattleScriptTest, ScriptsShowPointersAndHearAttackPointersFade) {
    Engine::GameObject::Create("Attacker")->transform()->SetPosition({10, 0, 0});
    Engine::GameObject::Create("Me");
    Vehicle(11);
    EXPECT_EQ(String("panel = PanelBattle.Instance "
                     "heard = {} "
                     "panel.callback = { AttackPointerHiden = function(self, guid, index) "
                     "  heard[#heard + 1] = tostring(guid) .. ':' .. index end } "
                     "local a = GameObject.Find('Attacker').transform "
                     "local me = GameObject.Find('Me').transform "
                     "panel:ShowAttackPointer(7, a, me, 5, 0.1, false) "
                     "local p = panel:ShowAttackPointer(42, a, me, 0, 0.5, true) "
                     "return p.Index .. ' ' .. tostring(p.PointGuid) .. ' ' .. "
                     "  tostring(panel:GetUsedAttackPointer(42) == p) .. ' ' .. tostring(panel:GetAttackPointer(9))"),
              "1 42 true nil");
    player->RunFrames(2);
    EXPECT_EQ(String("return table.concat(heard, ',')"), "42:1");

    // The default circle is shown through the script: the override runs, so it is aimed at the enemy.
    EXPECT_EQ(String("local d = panel.DefaultAimPointer "
                     "d:Show(GlobalData.GetRoomObj(11), Vector3(0, 0, 10)) "
                     "local idle = panel:GetIdleGunAimPointer() "
                     "return tostring(d.Aimed) .. ' ' .. tostring(d.IsDefault) .. ' ' .. tostring(idle.IsDefault) "
                     "  .. ' ' .. tostring(panel:GetUsedGunAimPointer(11))"),
              "true true false nil");
}

} // namespace
