// Cursor, screen sleep and quality settings as scripts set them: kept values, refused ones named.
#include "engine/app/DisplaySettings.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// These settings are static and outlive the script that changes them. There is no reset before a
// test, so each one relies on the teardown of the one before to find the defaults.
class DisplaySettingsTest : public LuaFixture {
protected:
    void TearDown() override {
        Cursor::Reset();
        QualitySettings::Reset();
        Screen::SetSleepTimeout(SleepTimeout::SystemSetting);
        LuaFixture::TearDown();
    }
};

TEST_F(DisplaySettingsTest, ScriptsSetAndReadBack) {
    struct Case {
        const char* name;
        const char* code; // returns true when it holds
    };
    // The rows run in order with no reset between them. The default level must be read before the
    // row that selects level 0, and later rows start from what earlier ones left. Choosing a level
    // overwrites single settings: antiAliasing goes from 8 to 0. In the last row level 5 cannot
    // rise, so one step down gives 4.
    const Case cases[] = {
        {"cursor", "Cursor.visible = false Cursor.lockState = CursorLockMode.Locked "
                   "return not Cursor.visible and Cursor.lockState == CursorLockMode.Locked"},
        {"sleep", "Screen.sleepTimeout = SleepTimeout.NeverSleep return Screen.sleepTimeout == -1"},
        {"sleep seconds", "Screen.sleepTimeout = 30 return Screen.sleepTimeout == 30"},
        {"default level",
         "return QualitySettings.GetQualityLevel() == 3 and QualitySettings.names[3] == 'High'"},
        {"a level brings its defaults",
         "QualitySettings.antiAliasing = 8 QualitySettings.SetQualityLevel(0) "
         "return QualitySettings.antiAliasing == 0 and QualitySettings.masterTextureLimit == 1"},
        {"then one setting changes",
         "QualitySettings.shadowDistance = 55 QualitySettings.vSyncCount = 2 "
         "return QualitySettings.shadowDistance == 55 and QualitySettings.vSyncCount == 2"},
        {"steps stop at the ends",
         "QualitySettings.SetQualityLevel(5) QualitySettings.IncreaseLevel() "
         "QualitySettings.DecreaseLevel(true) return QualitySettings.GetQualityLevel() == 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Bool(c.code));
    }
}

TEST_F(DisplaySettingsTest, RefusedValuesAreNamed) {
    struct Case {
        const char* code;
        const char* error;
    };
    // Limits are probed just outside where they are known: levels end at 5, so 6 is refused, and
    // -3 is refused although -1 is a valid sleep timeout.
    const Case cases[] = {
        {"QualitySettings.SetQualityLevel(6)", "level 6 is outside 0..5"},
        {"QualitySettings.antiAliasing = 3", "antiAliasing: 3 is not allowed"},
        {"QualitySettings.lodBias = 0", "lodBias: 0 is not allowed"},
        {"QualitySettings.masterTextureLimit = 4", "masterTextureLimit: 4 is not allowed"},
        {"Screen.sleepTimeout = -3", "-3 is neither seconds nor"},
        {"Cursor.lockState = 7", "7 is not a CursorLockMode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = Error(c.code);
        // Only part of the message is compared; the full text is printed when it does not match.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Checked once after all rows: the level is still the default 3 and antiAliasing still 2,
    // despite the attempts to set 6 and 3.
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3) << "a refused value changes nothing";
    EXPECT_EQ(QualitySettings::antiAliasing(), 2);
}

} // namespace
