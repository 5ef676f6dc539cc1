/*
 * Runs short Lua chunks against the classes the host exports to scripts and compares what comes
 * back, as text, with the expected text. Values go both ways: scripts read and write host state,
 * and the tests then look at the same state from C++ to see that both sides share it. Chunks of
 * one test run on one Lua state, so globals set by an earlier chunk are there for later ones and
 * the order of the cases matters. GlobalData is static and outlives each test, which is why the
 * fixture and some tests put its values back by hand.
 */
#include "battle/room/RoomObject.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "shell/GameSetting.h"
#include "shell/GlobalData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace Engine;

namespace {

using Game::GlobalData;

class HostExportsTest : public LuaFixture {
protected:
    void TearDown() override {
        // The host's static state is put back before the base fixture is torn down, so that
        // objects and records entered by one test do not show up in the next.
        GlobalData::ClearAllUnits();
        // A new record is made instead of clearing fields, because a script may have put a record
        // of its own in this place. The first test counts on finding code 0 and an empty loginurl.
        GlobalData::VersionInfo = std::make_shared<Game::VersionInfo>();
        LuaFixture::TearDown();
    }

    // One chunk and the text it must return. Numbers are compared as text too, so a result of 5 is
    // expected as "5"; booleans and nil go through tostring in the chunk.
    struct Case {
        const char* code;
        const char* expected;
    };
    // Runs the cases in order on the same Lua state, so a case may build on what an earlier one
    // did. A mismatch does not stop the loop, and the trace names the chunk that failed.
    void Expect(const Case* begin, const Case* end) {
        for (const Case* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->code);
            EXPECT_EQ(String(c->code), c->expected);
        }
    }
};

TEST_F(HostExportsTest, GlobalStateAndConstantsReadAsTheHostHasThem) {
    // Several constants are joined into one string to check them in one go. The patterns with a
    // closing $ check only the end of the asset folders, since their beginning depends on the
    // machine.
    const Case cases[] = {
        {"return tostring(GlobalData.ForwardStickX_Threshold == GlobalData.StickX_Threshold)", "true"},
        {"return GlobalData.BackSteer_MinThreshold - 0.95 < 1e-7 and 'near' or 'far'", "near"},
        {"return GlobalData.BattleCamera_OrbitSensitivity .. ' ' .. GlobalData.NetHullRotation_Threshold",
         "5 1"},
        {"return TankControlType.MODE_OWNER .. TankControlType.MODE_MODE_GARAGE .. TankStateType.ALIVE",
         "143"},
        {"return TurretAimType.LOS .. '/' .. TurretAimType.NLOS", "LOS/NLOS"},
        {"return tostring(AppConst.BuildAssetPath:find('/AssetsBuild/Android/$') ~= nil) .. "
         "tostring(AppConst.BuildMD5AssetScriptOnlyPath:find('/AssetsBuildMD5ScriptOnly/Android/$') ~= nil)",
         "truetrue"},
        {"local v = GlobalData.VersionInfo return v.code .. '[' .. v.loginurl .. ']'", "0[]"},
    };
    Expect(std::begin(cases), std::end(cases));

    // The scripts fill the host's record, or replace it with one of their own.
    Run("GlobalData.VersionInfo.code = 7 GlobalData.VersionInfo.ip = '10.1.2.3'");
    // Read from C++ to show that the script wrote into the host's own record and not into a copy.
    EXPECT_EQ(GlobalData::VersionInfo->code, 7);
    EXPECT_EQ(GlobalData::VersionInfo->ip, "10.1.2.3");
    // The script's record replaces the host's as a whole: code, set to 7 above, reads 0 again
    // because the new record starts from its defaults.
    Run("local v = VersionInfo() v.appurl = 'store' GlobalData.VersionInfo = v");
    EXPECT_EQ(GlobalData::VersionInfo->appurl, "store");
    EXPECT_EQ(GlobalData::VersionInfo->code, 0);
    Run("GlobalData.NetHullMove_Sensitivity = 3.5");
    EXPECT_EQ(GlobalData::NetHullMove_Sensitivity, 3.5f);
    // The fixture does not restore this static, so the test does it; otherwise later tests would
    // run with 3.5.
    GlobalData::NetHullMove_Sensitivity = 10.0f;
}

// Follows one static table through adding, replacing, deleting and the death of its objects. The
// script globals a and b are kept for the whole test, so they can still be passed in after the
// host objects behind them are destroyed.
TEST_F(HostExportsTest, RoomObjectTableThroughTheScripts) {
    GameObject* a = GameObject::Create("A");
    auto* roomA = a->AddComponent<Game::RoomObject>();
    roomA->ObjId = 3;
    GameObject* b = GameObject::Create("B");
    b->AddComponent<Game::RoomObject>();
    Run("a = GameObject.Find('A'):GetComponent(RoomObject) b = "
        "GameObject.Find('B'):GetComponent(RoomObject)");
    // The cases form one sequence. Id 3 first holds A, then B, because adding under a taken id
    // replaces the entry. Deleting gives back the id it was passed even when nothing was entered
    // there, as with -2.
    const Case cases[] = {
        {"GlobalData.AddRoomObj(3, a) return GlobalData.GetRoomObj(3).gameObject.name .. "
         "GlobalData.GetRoomObj(3).ObjId",
         "A3"},
        {"local all = GlobalData.AllRoomObj return all.Count .. all[3].gameObject.name", "1A"},
        {"GlobalData.AddRoomObj(3, b) return GlobalData.GetRoomObj(3).gameObject.name", "B"},
        {"GlobalData.AddRoomObj(4, nil) return tostring(GlobalData.GetRoomObj(4))", "nil"},
        {"return GlobalData.DeleteRoomObj(-2) .. ' ' .. GlobalData.DeleteRoomObj(3)", "-2 3"},
        {"return tostring(GlobalData.GetRoomObj(3))", "nil"},
    };
    Expect(std::begin(cases), std::end(cases));
    // Only id 3 was deleted from the table, so an empty table also shows that adding nil under id
    // 4 left no entry behind.
    EXPECT_TRUE(GlobalData::AllRoomObj.empty());

    // A destroyed object is not entered, and an entered one that dies reads as absent.
    Run("GlobalData.AddRoomObj(5, a)");
    Object::DestroyImmediate(b);
    Run("GlobalData.AddRoomObj(6, b)");
    // Asks the host's table directly, because GetRoomObj returns nil for a dead entry as well and
    // could not tell that from no entry.
    EXPECT_EQ(GlobalData::AllRoomObj.count(6), 0u);
    Object::DestroyImmediate(a);
    EXPECT_EQ(String("return tostring(GlobalData.GetRoomObj(5))"), "nil");
    // An id outside the accepted range is an error that names the id, not a nil as for an absent
    // one.
    EXPECT_NE(Error("GlobalData.GetRoomObj(70000)").find("objId 70000"), std::string::npos);
}

TEST_F(HostExportsTest, DateHelpersAndDates) {
    // The expected numbers can be worked out by hand. From January 1st 00:00:30.5 to January 2nd
    // 03:00 is 27 hours less 30.5 seconds, 97200 - 30.5 = 97169.5. Ten days before March 10th 2024
    // is February 29th, as 2024 is a leap year, while 1900 is not. The final "64" is millisecond 6
    // followed by minute 4.
    const Case cases[] = {
        {"return GameUtil.SecondsToUTCDateTime(0):ToString()", "1970-01-01 00:00:00"},
        {"return GameUtil.UnixEpoch:ToString() .. ' ' .. tostring(GameUtil.UnixEpoch.Kind == "
         "DateTimeKind.Utc)",
         "1970-01-01 00:00:00 true"},
        {"return GameUtil.GetSecondsFromUTCDateTime(DateTime(2000, 1, 1, 0, 0, 0, 0, DateTimeKind.Utc))",
         "946684800"},
        {"return GameUtil.GetMillisecondsFromUTCDateTime(DateTime(1970, 1, 1, 0, 0, 1))", "1000"},
        {"return GameUtil.GetSecondsFromUTCDateTime(DateTime(1969, 12, 31, 23, 59, 59))", "-1"},
        {"local d = GameUtil.SecondsToUTCDateTime(951782400) return d.Year .. '-' .. d.Month .. '-' .. d.Day",
         "2000-2-29"},
        // Local times measure from the local epoch, so a round trip gives the seconds back in any zone.
        {"return GameUtil.DateTimeToTimeStamp(GameUtil.TimeStampToDateTime(86400 * 365))", "31536000"},
        {"return GameUtil.GetSecondsFromLocalDateTime(GameUtil.LocalUnixEpoch:AddSeconds(90))", "90"},
        {"return GameUtil.GetMillisecondsFromLocalDateTime(GameUtil.LocalUnixEpoch:AddMilliseconds(1500))",
         "1500"},
        {"return tostring(DateTime(2024, 5, 1) < DateTime(2024, 5, 2)) .. tostring(DateTime(5) == "
         "DateTime(5))",
         "truetrue"},
        {"return DateTime(2024, 3, 10):AddDays(-10):ToString()", "2024-02-29 00:00:00"},
        {"return tostring(DateTime.IsLeapYear(1900)) .. DateTime.DaysInMonth(2023, 2)", "false28"},
        {"return (DateTime(2024, 1, 2, 3) - DateTime(2024, 1, 1, 0, 0, 30, 500)).TotalSeconds", "97169.5"},
        {"return DateTime(2024, 1, 2, 3, 4, 5, 6).Millisecond .. DateTime(2024, 1, 2, 3, 4).Minute", "64"},
    };
    Expect(std::begin(cases), std::end(cases));
    // 2023 has no February 29th, and the message must say that the day is at fault; the date does
    // not roll over to March 1st.
    EXPECT_NE(Error("DateTime(2023, 2, 29)").find("day"), std::string::npos);
    // This many seconds would land more than 12,000 years after 1970. The call must fail and not
    // return some other date.
    EXPECT_NE(Error("GameUtil.SecondsToUTCDateTime(400000000000)"), "");
}

TEST_F(HostExportsTest, GameUtilValuesFilesAndObjects) {
    GameObject* root = GameObject::Create("Root");
    for (const char* name : {"Keep", "Drop", "Turret"})
        GameObject::Create(name)->transform()->SetParent(root->transform());
    // In "380" the 3 is the length of 'abc', the 8 the pointer size of a 64-bit process and the 0
    // the length of nil. Each byte in hex gets a leading space and two lower-case digits. The last
    // case still counts three children, because the deletion does not take effect within the
    // chunk.
    const Case cases[] = {
        {"return GameUtil.byteArrayToHex('\\10\\255')", " 0a ff"},
        {"return GameUtil.GetBitArrayLength('abc') .. GameUtil.GetIntPtrSize() .. "
         "GameUtil.GetBitArrayLength(nil)",
         "380"},
        {"return GameUtil.Int(true) + GameUtil.Long(false) + GameUtil.Float(true)", "2"},
        {"return GameUtil.DecodeBase64(GameUtil.EncodeBase64('tank', 'utf-16'), 'utf-16')", "tank"},
        {"return GameUtil.EncodeBase64('hi')", "aGk="},
        {"local s = string.rep('shell ', 50) "
         "return tostring(GameUtil.DecompressLZMABytesToString(GameUtil.CompressLZMABytes(s)) == s)",
         "true"},
        {"return GameUtil.md5('')", "d41d8cd98f00b204e9800998ecf8427e"},
        {"local root = GameObject.Find('Root') "
         "return GameUtil.Get(root, 'Turret', Transform).gameObject.name .. ' ' .. "
         "tostring(GameUtil.Get(root, 'Missing', Transform))",
         "Turret nil"},
        {"local root = GameObject.Find('Root') GameUtil.DeleteAllChildren(root.transform, {'Keep'}) "
         "return root.transform.childCount",
         "3"},
    };
    Expect(std::begin(cases), std::end(cases));
    // One frame has to pass before the deleted children are gone; then only Keep, the excepted
    // name, is left.
    player->RunFrames(1);
    EXPECT_EQ(root->transform()->childCount(), 1);
    // Both arguments are nil, and the complaint is about the list of exceptions, so an empty list
    // has to be passed as a table.
    EXPECT_NE(Error("GameUtil.DeleteAllChildren(nil, nil)").find("excepts must not be null"),
              std::string::npos);
    // Add replaces every component of the type with one new one.
    Run("local root = GameObject.Find('Root') root:AddComponent(RoomObject) root:AddComponent(RoomObject) "
        "added = GameUtil.Add(root.transform, RoomObject) added.ObjId = 9");
    std::vector<Game::RoomObject*> rooms;
    root->GetComponents<Game::RoomObject>(rooms);
    // An assertion and not an expectation, since the next line reads the first element.
    ASSERT_EQ(rooms.size(), 1u);
    // The id was set through the value Add returned, so finding it here shows that the returned
    // component is the one that stayed.
    EXPECT_EQ(rooms[0]->ObjId, 9);
    EXPECT_NE(
        Error("GameUtil.Add(GameObject.Find('Root'), Transform)").find("Transform is not a component type"),
        std::string::npos);
    // A nil object is answered with nil, unlike a type that cannot be added, which is an error.
    EXPECT_EQ(String("return tostring(GameUtil.Add(nil, RoomObject))"), "nil");
    // The component form requires the path.
    EXPECT_NE(Error("GameUtil.Get(GameObject.Find('Root'):AddComponent(RoomObject), 'Nope', Transform)")
                  .find("Nope"),
              std::string::npos);
    EXPECT_NE(Error("GameUtil.DecompressLZMABytes('not lzma')"), "");
}

// A failing call's message names it once: the host's own text where it already names the call, the
// binding's prefix otherwise, never both.
TEST_F(HostExportsTest, ErrorsNameTheCallOnce) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The process id keeps test programs running side by side from sharing the name, which the
    // last check of this test depends on.
    const std::string out = folder + "/never-written-" + std::to_string(::getpid());
    Run("folder = '" + folder + "' out = '" + out + "'");
    // The braces stand for the folder, whose path is known only at run time. A folder serves as
    // the input because it exists and yet cannot be read as a file.
    const Case cases[] = {
        {"GameUtil.md5file(folder)", "GameUtil.md5file: md5file() fail, error:cannot read '{}': is a folder"},
        {"EncryptUtil.md5file(folder)",
         "EncryptUtil.md5file: md5file() fail, error:cannot read '{}': is a folder"},
        {"GameUtil.GetFileText(folder)", "GameUtil.GetFileText: cannot read '{}': is a folder"},
        {"GameUtil.CompressFileLZMA(folder, out)",
         "GameUtil.CompressFileLZMA: cannot read '{}': is a folder"},
        {"GameUtil.DecompressFileLZMA(folder, out)",
         "GameUtil.DecompressFileLZMA: cannot read '{}': is a folder"},
        {"GameUtil.Int('12abc')", "GameUtil.Int: text '12abc' is not an integer"},
        {"DateTime(2020, 13, 1)", "DateTime: month 13 is outside 1..12"},
        {"GlobalData.Opmode = 1", "GlobalData has no static member Opmode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string expected = c.expected;
        if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, folder);
        // The whole message is compared, not searched, so a prefix given twice would fail.
        EXPECT_EQ(Error(c.code), expected);
    }
    // The input is refused before the output is opened, so a failed call leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(HostExportsTest, GameSettingCurvesByName) {
    Game::GameSetting setting;
    for (const char* name : {"speed", "turn", "speed"}) {
        auto item = std::make_shared<Game::AnimationCurveItem>();
        item->name = name;
        // The first "speed" curve rises to 10 and the later items to 20. Halfway along, the first
        // gives 5 and the second "speed" would give 10, so the result 5 shows that the first match
        // wins.
        item->curve = AnimationCurve::Linear(0, 0, 1, setting.curves.empty() ? 10.0f : 20.0f);
        setting.curves.push_back(item);
    }
    // Setting the field takes the object off the stack, and the pop then removes the globals
    // table, which leaves the stack as it was.
    lua_getglobal(L(), "_G");
    Lua::PushObject(L(), &setting);
    lua_setfield(L(), -2, "setting");
    lua_pop(L(), 1);
    // 'Speed' finds nothing because names are matched with their case.
    const Case cases[] = {
        {"return setting:GetCurveItem('speed').curve:Evaluate(0.5)", "5"},
        {"return setting:GetCurveItem('turn').name", "turn"},
        {"return tostring(setting:GetCurveItem('Speed'))", "nil"},
        {"return setting.curves.Count", "3"},
    };
    Expect(std::begin(cases), std::end(cases));
    // The changed curve is assigned back to the item, so the check holds whether reading
    // item.curve gives the curve itself or a copy. Two keys from Linear and the added one make
    // three.
    Run("local item = setting:GetCurveItem('turn') local c = item.curve c:AddKey(2, 0) item.curve = c");
    EXPECT_EQ(setting.curves[1]->curve.length(), 3);
}

} // namespace

namespace {

// The names the pages promised and the binding lacked, each doing what its page says.
TEST_F(HostExportsTest, ThePromisedNamesWorkAsThePagesSay) {
    // A mask has one bit per layer: layer 8 gives 256, and 1280 is 256 + 1024, so Building is
    // layer 10. Three keys with two values fill only two entries, hence Count 2 followed by the
    // value '2' of 'b'. Key positions count from 0, so the second 'a' repeats at index 1. The
    // Random case puts the old state back and seeds again, and must draw the same number.
    const Case cases[] = {
        {"return LayerType.Terrain .. ' ' .. LayerType.Vehicle .. ' ' .. LayerType.Mask(8)", "8 27 256"},
        {"return LayerType.Resolve('Default') .. ' ' .. LayerType.Resolve('nope')", "0 -1"},
        {"return LayerMask.NameToLayer('Terrain') .. ' ' .. LayerMask.GetMask({'Terrain', 'Building'})",
         "8 1280"},
        {"return LayerMask.LayerToName(5) .. ' ' .. LayerMask.LAYER_COUNT", "UI 32"},
        {"return ResolutionAdapter.MatchFor(1024, 768) .. ' ' .. ResolutionAdapter.MatchFor(1920, 1080)",
         "1 0"},
        {"return tostring(GlobalData.UIRoot)", "nil"},
        {"local s = Serialization() s.keys = {'a', 'b', 'c'} s.values = {'1', '2'} s:OnAfterDeserialize()\n"
         "return s.target.Count .. s:ToDictionary()['b']",
         "22"},
        {"local s = Serialization() s.keys = {'a', 'a'} s.values = {'1', '2'}\n"
         "local ok, err = pcall(s.OnAfterDeserialize, s) return err:match('the key at index 1 repeats') or "
         "err",
         "the key at index 1 repeats"},
        {"local a, b = Rng(7), Rng(7) return tostring(a:Next(100) == b:Next(100) and a:NextDouble() < 1)",
         "true"},
        {"return GameUtil.RandomStringFrom(Rng(3), 6) == GameUtil.RandomStringFrom(Rng(3), 6) and 'same'",
         "same"},
        {"local s = Random.state Random.InitState(9) local x = Random.value Random.state = s\n"
         "Random.InitState(9) return tostring(Random.value == x)",
         "true"},
        {"local m = GameUtil.GetABFileList('ui|2\\nmaps') return m['ui'].ReferencedCount .. m['maps'].Name",
         "2maps"},
        {"return tostring(LuaManager.LoadScriptBundleEx('/no/such/files'))", "nil"},
    };
    Expect(std::begin(cases), std::end(cases));
}

} // namespace
