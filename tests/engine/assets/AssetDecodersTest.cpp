/*
 * Feeds small documents straight to AssetDecoders::Decode, without an archive, and checks how
 * faulty ones are refused. The tests are tables of documents, and the failing rows go through
 * DecodeError, which holds the rules common to them: a std::runtime_error that names the entry,
 * and no object left over. Each test then looks in the returned message for the reason or the
 * field. Numbers get the most attention, because a value that does not fit an int could otherwise
 * turn into a valid one.
 */
#include "engine/assets/AssetDecoders.h"
#include "engine/core/Object.h"
#include "engine/render/Shader.h"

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
    // The built-in shaders are made on first use, by whichever decode comes first: not the decode's.
    (void)Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT);
    // Counted after the built-in shaders exist, since their creation during the decode would look
    // like a leak.
    const std::size_t live = Engine::Object::LiveCount();
    try {
        // Decode returns an object the caller owns. The smart pointer frees it if a decode that
        // should fail succeeds.
        std::unique_ptr<Engine::Object> asset(Engine::AssetDecoders::Decode(entry, bytes, context));
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(entry));
        EXPECT_EQ(Engine::Object::LiveCount(), live) << "nothing of a failed decode is left";
        // Hands the message back so that the caller can look for its own reason. The empty string
        // at the end is reached when the document was decoded by mistake.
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
    // An invalid_argument is not a runtime_error, so DecodeError would not catch it as thrown
    // here. The test passes because the decoder turns it into its own error and adds the
    // document's name.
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

namespace {

TEST(AssetDecoders, MeshBoneIndicesAreWholeNumbersThatFit) {
    // 2147483520 is the largest float below 2 to the 31st, so it fits an int even after a trip
    // through float. 2147483648 is exactly 2 to the 31st, the first whole number that does not
    // fit.
    const struct {
        const char* bones;
        bool ok;
    } cases[] = {{"[0, 1]", true}, {"[2147483520]", true}, {"[-1]", false},        {"[0.5]", false},
                 {"[3e9]", false}, {"[1e300]", false},     {"[2147483648]", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bones);
        // The weights list gets as many numbers as the bones list, so that the bone index is the
        // one thing wrong with a failing row.
        const std::string doc = std::string(R"({"vertices": [[0, 0, 0]], "boneWeights": [{"bones": )") +
                                c.bones + R"(, "weights": )" +
                                (std::string(c.bones) == "[0, 1]" ? "[0.5, 0.5]" : "[1]") + "}]}";
        if (!c.ok) {
            EXPECT_THAT(DecodeError("bundle/skin.mesh", doc), HasSubstr("boneWeights[0].bones[0]"));
            continue;
        }
        Engine::AssetContext context;
        context.document = "bundle/skin.mesh";
        Engine::Object* mesh = Engine::AssetDecoders::Decode("bundle/skin.mesh", doc, context);
        ASSERT_NE(mesh, nullptr);
        // The decoded mesh belongs to this test, which must destroy it.
        Engine::Object::DestroyImmediate(mesh);
    }
}

} // namespace

namespace {

TEST(AssetDecoders, WholeNumbersThatWouldWrapAreRefused) {
    // Cut to 32 bits these numbers would look harmless: 4294967296 becomes 0, a valid index for
    // the single vertex, 4294970296 becomes 3000, and 18446744073709551615 becomes -1. The range
    // must therefore be checked before the conversion.
    const struct {
        const char* entry;
        const char* doc;
        const char* field;
    } cases[] = {
        {"a/t.mesh", R"({"vertices": [[0, 0, 0]], "triangles": [4294967296, 0, 0]})", "triangles"},
        {"a/t.mesh", R"({"vertices": [[0, 0, 0]], "triangles": [-4294967296, 0, 0]})", "triangles"},
        {"a/t.mat", R"({"shader": "Test/Plain", "renderQueue": 4294970296})", "renderQueue"},
        {"a/t.shader", R"({"maximumLOD": 18446744073709551615})", "maximumLOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_THAT(DecodeError(c.entry, c.doc), HasSubstr(c.field));
    }
}

} // namespace
