// Export rules take members out of the declarations before any binding is made from them.
#include "engine/reflect/Exclusions.h"
#include "engine/lua/LuaFixture.h"
#include "engine/reflect/Declare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// A type made for these tests: one field stays, one is excluded, and the list gives scripts a
// generic view to call.
struct ExclusionProbe {
    int visible = 1;
    int secret = 2;
    std::vector<int> items;
};

// Set by a test for the VMs it makes: list views then lose "Insert".
std::atomic<bool> g_hideListInsert{false};
// Guards the list below. ProbeRule takes it on each call for a generic view, so a test must not
// hold it while a VM is being built.
std::mutex g_seenMutex;
std::vector<std::string> g_seenViewMembers;

// Returns true to take a member out. Members of generic views are recorded first and leave by
// their own return, so the checks further down see ordinary declarations alone.
bool ProbeRule(const R::MemberDescription& m) {
    if (!m.genericDefinition.empty()) {
        std::lock_guard lock(g_seenMutex);
        // Builds a signature such as "System.Collections.Generic.List`1 Insert(System.Int32,T)",
        // with commas between parameter types and no spaces, which the last test looks up word for
        // word.
        std::string seen = std::string(m.genericDefinition) + " " + std::string(m.name) + "(";
        for (std::size_t i = 0; i < m.parameterTypes.size(); ++i)
            seen += (i ? "," : "") + m.parameterTypes[i];
        g_seenViewMembers.push_back(seen + ")");
        return g_hideListInsert && m.genericDefinition == "System.Collections.Generic.List`1" &&
               m.name == "Insert";
    }
    // The rule is asked about other types too; without this check a member called "Hidden"
    // elsewhere would vanish as well.
    if (m.declaringType != "Test.ExclusionProbe") return false;
    if (m.name == "Hidden" || m.name == "secret" || m.name == "StaticHidden") return true;
    // One overload only: the one with exactly these parameter types.
    return m.name == "Over" && m.parameterTypes == std::vector<std::string>{"System.Single"};
}

// Registers the rule while globals are initialised, before a test can build the declarations. The
// comma expression only gives the call a value to store.
[[maybe_unused]] const bool kRule = (R::Exclusions::Add(&ProbeRule), true);

// Declares the excluded members along with the kept ones, so their absence later is the rule's
// work.
ENGINE_DECLARE(ExclusionProbe) {
    using P = ExclusionProbe;
    // The two Over bodies give different answers for the same number: 3 for the int one, 6 for the
    // float one.
    R::Record<P>("Test.ExclusionProbe")
        .Constructor<>()
        .Field<&P::visible>("visible")
        .Field<&P::secret>("secret")
        .Field<&P::items>("items")
        .Method("Hidden", [](P&) { return 1; })
        .Method("Over", [](P&, int x) { return x; })
        .Method("Over", [](P&, float x) { return x * 2; })
        .Static("StaticHidden", [] { return 3; })
        .Static("StaticKept", [] { return 4; });
}

TEST(ExclusionsTest, RulesTakeMembersAndSingleOverloadsOutOfTheDeclarations) {
    // Called for its effect, not its result: the registry is brought up to date before it is
    // searched.
    R::Registry::All();
    const R::TypeInfo* t = R::Registry::Find("Test.ExclusionProbe");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FindMethod("Hidden"), nullptr);
    EXPECT_EQ(t->FindProperty("secret"), nullptr);
    EXPECT_EQ(t->FindStaticMethod("StaticHidden"), nullptr);
    EXPECT_NE(t->FindProperty("visible"), nullptr);
    EXPECT_NE(t->FindStaticMethod("StaticKept"), nullptr);
    const R::MethodInfo* over = t->FindMethod("Over");
    ASSERT_NE(over, nullptr);
    // The method itself survives with one overload left, so a rule that matches on parameter types
    // does not take the whole name.
    ASSERT_EQ(over->overloads.size(), 1u);
    EXPECT_EQ(R::ParameterTypeNames(over->overloads[0]), std::vector<std::string>{"System.Int32"});
    const std::vector<std::string> removed = R::Exclusions::Removed();
    // Removed members are listed as type, name and parameter types. A field has no parameters, so
    // it is listed with empty brackets like a method without arguments.
    for (const char* gone : {"Test.ExclusionProbe.Hidden()", "Test.ExclusionProbe.Over(System.Single)",
                             "Test.ExclusionProbe.secret()", "Test.ExclusionProbe.StaticHidden()"}) {
        SCOPED_TRACE(gone);
        EXPECT_NE(std::find(removed.begin(), removed.end(), gone), removed.end());
    }
    // Applying again finds nothing more.
    R::Registry::All();
    // An equal size shows that a second pass neither removes more nor lists the same members
    // twice.
    EXPECT_EQ(R::Exclusions::Removed().size(), removed.size());
}

class ExclusionsLuaTest : public LuaFixture {};

TEST_F(ExclusionsLuaTest, ScriptsReachNoExcludedMember) {
    struct Case {
        const char* name;
        const char* code;
        bool ok;
    };
    const Case cases[] = {
        {"excluded method", "return p:Hidden()", false},
        {"excluded field", "return p.secret", false},
        {"excluded static", "return ExclusionProbe.StaticHidden()", false},
        {"kept static", "return ExclusionProbe.StaticKept() == 4", true},
        {"kept overload", "return p:Over(3) == 3", true},
        {"kept field", "return p.visible == 1", true},
    };
    // p is a Lua global, so the separately compiled snippets below can use it.
    Run("p = ExclusionProbe()");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The assert turns a false or nil result into an error, so a kept member must give the
        // right value, and an excluded field fails the row whether reading it raises or yields
        // nil. Over(3) must give 3; the float overload would give 6.
        const std::string error = Error(std::string("assert((function() ") + c.code + " end)())");
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
}

TEST_F(ExclusionsLuaTest, HostListAndMapViewsAskTheRulesWithTheirGenericDefinition) {
    {
        // The inner block releases the lock before the VM is built, since the rule calls made
        // there take the same mutex.
        std::lock_guard lock(g_seenMutex);
        g_seenViewMembers.clear();
    }
    // The flag is up only while this VM is constructed. Insert still fails after it is lowered, so
    // the answer was taken when the VM was built and not at the call.
    g_hideListInsert = true;
    auto hidden = std::make_unique<Lua::VM>();
    g_hideListInsert = false;
    // Add must still work: the rule took one member out of the list view, not the view itself.
    hidden->Run("p = ExclusionProbe() p.items:Add(5)", "test");
    EXPECT_THROW(hidden->Run("p.items:Insert(0, 1)", "test"), Lua::ScriptError);
    hidden.reset();
    // The fixture's own VM keeps Insert, so the exclusion did not leak from one VM to another.
    Run("p = ExclusionProbe() p.items:Insert(0, 1)");
    // Taken after the last script has run, and held to the end of the test while the list is read.
    std::lock_guard lock(g_seenMutex);
    // Parameter types of a view appear as the placeholders T, TKey and TValue, with & on the
    // by-reference one, and not as the element type in use.
    for (const char* seen : {"System.Collections.Generic.List`1 Insert(System.Int32,T)",
                             "System.Collections.Generic.Dictionary`2 Remove(TKey)",
                             "System.Collections.Generic.Dictionary`2 TryGetValue(TKey,TValue&)"}) {
        SCOPED_TRACE(seen);
        EXPECT_NE(std::find(g_seenViewMembers.begin(), g_seenViewMembers.end(), seen),
                  g_seenViewMembers.end());
    }
}

} // namespace
