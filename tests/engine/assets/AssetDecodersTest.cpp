#include "engine/assets/AssetDecoders.h"
#include "engine/core/Object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>

using ::testing::HasSubstr;

namespace {

// Decodes `bytes` as `entry`, expecting the decoder's own error: a std::runtime_error that names the entry
// and leaves no object behind. Any other exception fails the test.
std::string DecodeError(const std::string& entry, const std::string& bytes) {
    Engine::AssetContext context;
    context.document = entry;
    const std::size_t live = Engine::Object::LiveCount();
    try {
        std::unique_ptr<Engine::Object> asset(Engine::AssetDecoders::Decode(entry, bytes, context));
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(entry));
        EXPECT_EQ(Engine::Object::LiveCount(), live) << "nothing of a failed decode is left";
        return e.what();
    }
    return {};
}

TEST(AssetDecoders, SettingsTypeFaultsNameTheDocument) {
    // A settings type's own faults, whatever their kind, come out as the document's error.
    Engine::AssetDecoders::RegisterSettingsType("TestRuntimeFault",
                                                [](std::string, const nlohmann::json&) -> Engine::Object* {
                                                    throw std::runtime_error("curve 'a' is broken");
                                                });
    Engine::AssetDecoders::RegisterSettingsType("TestArgumentFault",
                                                [](std::string, const nlohmann::json&) -> Engine::Object* {
                                                    throw std::invalid_argument("keys out of order");
                                                });
    const struct {
        const char* type;
        const char* why;
    } cases[] = {{"TestRuntimeFault", "curve 'a' is broken"}, {"TestArgumentFault", "keys out of order"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_THAT(DecodeError("bundle/tuning.asset", std::string(R"({"type": ")") + c.type + "\"}"),
                    HasSubstr(c.why));
    }
}

} // namespace
