/*
 * Checks that the device identifier is repeatable, differs between machines and applications and
 * does not contain the machine id, and that scripts are given the same host facts as the system
 * calls return.
 */
#include "engine/lua/LuaFixture.h"
#include "engine/render/RenderSettings.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

using namespace Engine;

namespace {

TEST(SystemInfoTest, TheDeviceIdentifierIsStablePerMachineAndApplicationAndHidesTheMachineId) {
    struct Row {
        const char* name;
        const char* machine;
        const char* application;
    };
    const Row rows[] = {
        {"a machine", "0123456789abcdef0123456789abcdef", "com.tank.client"},
        {"another machine", "0123456789abcdef0123456789abcdee", "com.tank.client"},
        {"another application", "0123456789abcdef0123456789abcdef", "com.tank.other"},
        {"no machine id", "", "com.tank.client"},
    };
    // Gathers the ids across rows, so a row that ignored one of its inputs would collide with an
    // earlier one; the second machine differs from the first in its last digit alone.
    std::set<std::string> seen;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string id = SystemInfo::DeviceIdentifier(r.machine, r.application);
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        EXPECT_EQ(id, SystemInfo::DeviceIdentifier(r.machine, r.application));
        EXPECT_TRUE(seen.insert(id).second) << "two rows gave " << id;
        // find returns 0 for an empty needle, so the check makes sense only for a row with a
        // machine id.
        if (*r.machine) {
            EXPECT_EQ(id.find(r.machine), std::string::npos);
        }
    }
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), SystemInfo::deviceUniqueIdentifier());
}

using SystemInfoScriptTest = LuaFixture;

TEST_F(SystemInfoScriptTest, ScriptsReadTheMachine) {
    char host[256] = {};
    // One byte is held back because a name that is cut short may arrive without a terminator; the
    // last zero of the array then ends it.
    gethostname(host, sizeof host - 1);
    utsname u{};
    uname(&u);
    EXPECT_EQ(String("return SystemInfo.deviceName"), host);
    EXPECT_EQ(String("return SystemInfo.operatingSystem"),
              std::string(u.sysname) + " " + u.release + " " + u.machine);
    EXPECT_EQ(String("return SystemInfo.deviceUniqueIdentifier"), SystemInfo::deviceUniqueIdentifier());
    EXPECT_TRUE(Bool("return SystemInfo.deviceType == DeviceType.Desktop"));
    EXPECT_NE(String("return SystemInfo.processorType"), "");
    EXPECT_NE(String("return SystemInfo.deviceModel"), "");
    EXPECT_EQ(Number("return SystemInfo.graphicsMemorySize"), 0.0);
}

} // namespace
