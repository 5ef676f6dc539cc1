// The component lookups from scripts: by a class table for the type (derived types found too), on the
// object, its descendants and its ancestors, with and without inactive objects.
#include "LuaFixture.h"

#include "engine/lua/LuaBind.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// Builds one small tree of objects with box and sphere colliders, then runs lookup snippets in Lua
// against it and compares the answers as text. SetUp creates the tree through the C++ scene calls
// and defines Lua helpers that turn a component into "object:Type" and a list into such labels
// joined by spaces. The tests rely on the order in which SetUp attaches objects and components,
// because the expected strings spell out that order. Inactive objects reach the scripts as the
// globals off and offChild.
class ComponentLookupTest : public LuaFixture {
protected:
    // root [Box, Sphere]
    //   a [Box]
    //     a1 [Sphere]
    //   off (inactive) [Box]
    //     offChild [Sphere]
    //   b [Box]
    void SetUp() override {
        LuaFixture::SetUp();
        GameObject* root = Make("root", nullptr);
        // Make has already added the box, so the sphere comes second; the expected
        // "root:BoxCollider root:SphereCollider" depends on this order.
        root->AddComponent<SphereCollider>();
        GameObject* a = Make("a", root);
        // Built without Make, which would add a box: a BoxCollider lookup upwards from a1 must
        // pass a1 itself and end at a.
        GameObject* a1 = GameObject::Create("a1");
        a1->transform()->SetParent(a->transform());
        a1->AddComponent<SphereCollider>();
        GameObject* off = Make("off", root);
        GameObject* offChild = GameObject::Create("offChild");
        offChild->transform()->SetParent(off->transform());
        offChild->AddComponent<SphereCollider>();
        // Only off is switched off. offChild is never deactivated itself, so its absence from the
        // default results comes from its parent's state.
        off->SetActive(false);
        // Attached after off, so a search that includes b shows that an inactive sibling does not
        // end the walk.
        Make("b", root);
        // Lists from the engine count from 0, so names runs to #list - 1 and gives an empty string
        // for an empty list. label turns "a1 (SphereCollider)" into "a1:SphereCollider"; gsub also
        // returns a match count, which both callers drop by using only the first value. The
        // helpers look up offChild and label when called, so defining those later is fine.
        Run(R"(
            function find(name) return GameObject.Find(name) or offChild end
            -- "object:Type" for a component ("nil" for none), or for each of a list, in order.
            function one(c) return c == nil and 'nil' or label(c) end
            function names(list)
                local out = {}
                for i = 0, #list - 1 do out[#out + 1] = label(list[i]) end
                return table.concat(out, ' ')
            end
            function label(c) return tostring(c):gsub(' %((%w+)%)$', ':%1') end
        )");
        // Each push is paired with lua_setglobal, which pops the value, so the Lua stack ends
        // level.
        Lua::PushObject(L(), offChild);
        lua_setglobal(L(), "offChild");
        Lua::PushObject(L(), off);
        lua_setglobal(L(), "off");
    }
    // A null parent leaves the object at the top of the hierarchy. Every object made here carries
    // a box.
    static GameObject* Make(const char* name, GameObject* parent) {
        GameObject* go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform());
        go->AddComponent<BoxCollider>();
        return go;
    }
};

TEST_F(ComponentLookupTest, LookupsWalkTheHierarchyAsThePageSays) {
    // Each snippet is a whole chunk whose result is compared as text, so a count works too: a has
    // a Transform and a box, giving "2".
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return names(find('root'):GetComponents(Collider))", "root:BoxCollider root:SphereCollider"},
        {"return names(find('root'):GetComponents(SphereCollider))", "root:SphereCollider"},
        {"return names(find('a'):GetComponents(SphereCollider))", ""},
        {"return names(find('root').components)", "root:Transform root:BoxCollider root:SphereCollider"},
        {"return #find('a').components", "2"},
        // Children: the object first, then depth-first in sibling order; an inactive object hides its
        // subtree.
        {"return one(find('root'):GetComponentInChildren(SphereCollider))", "root:SphereCollider"},
        {"return one(find('a'):GetComponentInChildren(SphereCollider))", "a1:SphereCollider"},
        {"return names(find('root'):GetComponentsInChildren(SphereCollider))",
         "root:SphereCollider a1:SphereCollider"},
        {"return names(find('root'):GetComponentsInChildren(SphereCollider, true))",
         "root:SphereCollider a1:SphereCollider offChild:SphereCollider"},
        {"return names(find('root'):GetComponentsInChildren(BoxCollider, false))",
         "root:BoxCollider a:BoxCollider b:BoxCollider"},
        {"return names(find('root'):GetComponentsInChildren(BoxCollider, true))",
         "root:BoxCollider a:BoxCollider off:BoxCollider b:BoxCollider"},
        {"return one(off:GetComponentInChildren(Collider))", "nil"},
        {"return one(off:GetComponentInChildren(Collider, true))", "off:BoxCollider"},
        {"return names(off:GetComponentsInChildren(Collider))", ""},
        // Parents: the object first, then each ancestor; inactive ones are skipped and the search goes on.
        {"return one(find('a1'):GetComponentInParent(BoxCollider))", "a:BoxCollider"},
        {"return names(find('a1'):GetComponentsInParent(Collider))",
         "a1:SphereCollider a:BoxCollider root:BoxCollider root:SphereCollider"},
        {"return one(offChild:GetComponentInParent(BoxCollider))", "root:BoxCollider"},
        {"return one(offChild:GetComponentInParent(BoxCollider, true))", "off:BoxCollider"},
        {"return names(offChild:GetComponentsInParent(Collider))", "root:BoxCollider root:SphereCollider"},
        {"return names(offChild:GetComponentsInParent(Collider, true))",
         "offChild:SphereCollider off:BoxCollider root:BoxCollider root:SphereCollider"},
        {"return one(find('a'):GetComponentInParent(SphereCollider))", "root:SphereCollider"},
        // The same from a component, as on its game object.
        {"return names(find('a1').transform:GetComponents(Collider))", "a1:SphereCollider"},
        {"return one(find('root').transform:GetComponentInChildren(SphereCollider, false))",
         "root:SphereCollider"},
        {"return names(find('root').transform:GetComponentsInChildren(SphereCollider, true))",
         "root:SphereCollider a1:SphereCollider offChild:SphereCollider"},
        {"return one(offChild.transform:GetComponentInParent(BoxCollider))", "root:BoxCollider"},
    };
    // The snippets only read the tree, so their order does not matter, and a failed row does not
    // stop the rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(String(c.code), c.expected);
    }
}

// Vector3 is a type scripts can name but not a component, so the refusal concerns the kind of type
// rather than an unknown name.
TEST_F(ComponentLookupTest, ATypeThatIsNoComponentTypeIsAnError) {
    for (const char* call : {"GetComponents", "GetComponentInChildren", "GetComponentsInChildren",
                             "GetComponentInParent", "GetComponentsInParent"}) {
        SCOPED_TRACE(call);
        // The whole message must match, including the name of the method called.
        EXPECT_EQ(Error(std::string("find('root'):") + call + "(Vector3)"),
                  std::string("GameObject:") + call + ": the type is not a component type");
    }
    // 'yes' counts as true in Lua, so this checks that the flag is not taken by mere truthiness.
    EXPECT_NE(Error("find('root'):GetComponentsInChildren(Collider, 'yes')"), "");
    EXPECT_NE(Error("find('root').components = {}"), "") << "read-only";
}

} // namespace
