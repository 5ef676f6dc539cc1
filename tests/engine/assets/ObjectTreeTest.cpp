/*
 * Builds object trees from JSON and checks the resulting objects, their references and the errors.
 * Turret is declared to the reflection system with a field for each kind of value, so that the
 * loader can create it by name and fill it. The fixture supplies an AssetContext whose resolver
 * knows two assets, and the tests pass it to ObjectTree::BuildPrefab, then instantiate the result
 * or expect an ObjectTreeError. The last tests go through scene files and an archive instead,
 * where the loader finds assets by its own means. Common to the failures is that a broken document
 * must leave nothing behind.
 */
#include "engine/assets/ObjectTree.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/LogCapture.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace TreeTest {

// The number 1 is left out on purpose of the tests: a document that says "mode": 1 must be
// refused, although 1 lies between two valid values.
enum class Mode { Slow = 0, Fast = 2 };

// A component with an authored field of every kind the loader converts.
class Turret : public Engine::Behaviour {
public:
    static inline int live = 0;
    Turret() { ++live; }
    Turret(const Turret& other) = default;
    ~Turret() override { --live; }

    float speed = 0;
    int ammo = 0;
    bool armed = false;
    std::string label;
    Engine::Vector3 offset;
    Engine::Quaternion aim = Engine::Quaternion::identity;
    Engine::Color tint;
    Mode mode = Mode::Slow;
    std::vector<int> levels;
    Engine::Ref<Engine::GameObject> target;
    Engine::Ref<Turret> buddy;
    Engine::Ref<Engine::Transform> mount;
    Engine::Ref<Engine::TextAsset> note;
    Engine::Ref<Engine::RectTransform> panel;
    bool readyAtAwake = false;
    int awakes = 0;

    // Notes whether the authored values were already there when Awake ran. Root in the scene test
    // has speed 3 and a target, which gives true. A Turret woken before its fields were set would
    // have speed 0 and give false.
    void Awake() override {
        ++awakes;
        readyAtAwake = speed > 0 && (target || buddy || !label.empty());
    }
};

// Documents may give the value by name or by number. The prefab below uses "Fast" for one Turret
// and 0 for the other.
ENGINE_DECLARE(TreeTestMode) {
    Engine::Reflect::Enum<Mode>("TreeTest.Mode").Value("Slow", Mode::Slow).Value("Fast", Mode::Fast);
}

ENGINE_DECLARE(TreeTestTurret) {
    // The factory receives the game object as a plain pointer and adds the component to it.
    // Authored applies to the field declared just before it. Documents can write the type as
    // "Turret", without the part before the dot.
    Engine::Reflect::Class<Turret>("TreeTest.Turret")
        .Factory(
            [](void* go) -> void* { return static_cast<Engine::GameObject*>(go)->AddComponent<Turret>(); })
        .Field<&Turret::speed>("speed")
        .Authored()
        .Field<&Turret::ammo>("ammo")
        .Authored()
        .Field<&Turret::armed>("armed")
        .Authored()
        .Field<&Turret::label>("label")
        .Authored()
        .Field<&Turret::offset>("offset")
        .Authored()
        .Field<&Turret::aim>("aim")
        .Authored()
        .Field<&Turret::tint>("tint")
        .Authored()
        .Field<&Turret::mode>("mode")
        .Authored()
        .Field<&Turret::levels>("levels")
        .Authored()
        .Field<&Turret::target>("target")
        .Authored()
        .Field<&Turret::buddy>("buddy")
        .Authored()
        .Field<&Turret::mount>("mount")
        .Authored()
        .Field<&Turret::note>("note")
        .Authored()
        .Field<&Turret::panel>("panel")
        .Authored()
        .Field<&Turret::awakes>("awakes"); // declared but not authored
}

} // namespace TreeTest

namespace {

using TreeTest::Turret;

// A prefab authored by hand in the documented format, with a field of every kind.
const char* const PREFAB = R"({
  "name": "Tank",
  "tag": "Player",
  "layer": 8,
  "static": true,
  "transform": { "position": [0, 1, 2], "rotation": [0, 90, 0], "scale": [1, 1, 1] },
  "components": [
    { "type": "Turret", "speed": 2.5, "ammo": 30, "armed": true, "label": "main gun",
      "offset": [0, 0.5, 1], "aim": [10, 0, 0], "tint": [1, 0, 0], "mode": "Fast", "levels": [1, 2, 3],
      "target": { "ref": "Tank/Barrel" }, "buddy": { "ref": "Tank/Barrel", "component": "Turret" },
      "mount": { "ref": "Tank/Barrel", "component": "Transform" }, "note": { "asset": "readme" } }
  ],
  "children": [
    { "name": "Barrel", "active": false,
      "transform": { "position": [0, 0, 3] },
      "components": [ { "type": "Turret", "speed": 1, "mode": 0, "target": null } ] }
  ]
})";

// Holds the assets that documents may name. They are made by the fixture and not by the loader, so
// a test can compare a loaded reference with the very same object.
class ObjectTreeTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        note = new Engine::TextAsset("readme", "read me");
        icons = new Engine::SpriteAtlas("icons");
        icons->Add(new Engine::Sprite("aim", Engine::Rect(0, 0, 16, 16), nullptr));
        context.document = "test.prefab";
        // Unknown names give null, which the loader has to report as a missing asset. The function
        // keeps a pointer to the fixture, so the context must not be used after it.
        context.resolveAsset = [this](std::string_view name) -> Engine::Object* {
            if (name == "icons") return icons.get();
            return name == "readme" ? note.get() : nullptr;
        };
    }
    // Archives go first, then the player, and last the note and the atlas, so that components
    // which refer to those two are not left with destroyed assets while the player shuts down.
    void TearDown() override {
        Engine::AssetBundle::UnloadAllAssetBundles(true);
        PlayerFixture::TearDown();
        Engine::Object::DestroyImmediate(note.get());
        Engine::Object::DestroyImmediate(icons.get());
    }
    Engine::Ref<Engine::TextAsset> note;
    Engine::Ref<Engine::SpriteAtlas> icons;
    Engine::AssetContext context;
};

TEST_F(ObjectTreeTest, AHandAuthoredPrefabLoadsAndInstantiatesWithItsReferencesInTheCopy) {
    // Barrel is a child that is read after the components of Tank, yet they refer to it.
    // References can therefore be resolved just when the whole tree exists.
    Engine::Ref<Engine::GameObject> prefab = Engine::ObjectTree::BuildPrefab(PREFAB, context);
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->name(), "Tank");
    EXPECT_EQ(prefab->tag(), "Player");
    EXPECT_TRUE(prefab->isStatic());
    EXPECT_EQ(prefab->layer(), 8);
    EXPECT_FALSE(prefab->activeInHierarchy()); // a template: nothing on it runs
    // A template is no part of the scene, so a search by name must not find it.
    EXPECT_EQ(Engine::GameObject::Find("Tank"), nullptr);
    auto* t = prefab->GetComponent<Turret>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->awakes, 0);
    EXPECT_FLOAT_EQ(t->speed, 2.5f);
    EXPECT_EQ(t->ammo, 30);
    EXPECT_TRUE(t->armed);
    EXPECT_EQ(t->label, "main gun");
    EXPECT_FLOAT_EQ(t->offset.z, 1.0f);
    // The document gives rotations as three angles in degrees, and the field is a quaternion. The
    // way there and back costs some precision, hence the tolerance.
    EXPECT_NEAR(t->aim.eulerAngles().x, 10.0f, 1e-3);
    // The tint was authored with three numbers, and the missing alpha becomes 1, which is opaque.
    EXPECT_FLOAT_EQ(t->tint.a, 1.0f);
    EXPECT_EQ(t->mode, TreeTest::Mode::Fast);
    EXPECT_THAT(t->levels, ::testing::ElementsAre(1, 2, 3));
    Engine::GameObject* barrel = prefab->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(t->target.get(), barrel);
    EXPECT_EQ(t->buddy.get(), barrel->GetComponent<Turret>());
    EXPECT_EQ(t->mount.get(), barrel->transform());
    EXPECT_EQ(t->note.get(), note.get());
    EXPECT_NEAR(prefab->transform()->localEulerAngles().y, 90.0f, 1e-3);
    // Barrel's own flag stays off as authored, apart from the template being inactive as a whole.
    EXPECT_FALSE(barrel->activeSelf());

    // Instantiating is what brings the objects to life: the copy is active and its Awake has run
    // once, with the fields already filled.
    Engine::GameObject* copy = Engine::GameObject::Instantiate(*prefab);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_TRUE(copy->isStatic()) << "Instantiate copies the flag";
    auto* ct = copy->GetComponent<Turret>();
    EXPECT_EQ(ct->awakes, 1);
    EXPECT_TRUE(ct->readyAtAwake);
    Engine::GameObject* copyBarrel = copy->transform()->GetChild(0)->gameObject();
    // References inside the tree must lead to the copy's own barrel. If they still led to the
    // template, the copy would act on an object that is not in the scene.
    EXPECT_EQ(ct->target.get(), copyBarrel);
    EXPECT_EQ(ct->buddy.get(), copyBarrel->GetComponent<Turret>());
    EXPECT_EQ(ct->mount.get(), copyBarrel->transform());
    EXPECT_EQ(ct->note.get(), note.get()); // assets are shared, not copied
    // The template was built for this test, which also has to destroy it.
    Engine::Object::DestroyImmediate(prefab.get());
}

TEST_F(ObjectTreeTest, ARectMemberMakesAnInterfaceElementWithItsAuthoredRectangle) {
    const char* json = R"({
      "name": "Panel",
      "rect": { "sizeDelta": [400, 300] },
      "transform": { "position": [7, 7, 2] },
      "components": [ { "type": "Turret", "panel": { "ref": "Panel/Icon", "component": "RectTransform" } } ],
      "children": [
        { "name": "Icon", "transform": { "position": [9, 9, 0] },
          "components": [ { "type": "Image", "sprite": { "asset": "icons", "sprite": "aim" } } ],
          "rect": { "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                    "anchoredPosition": [-10, -10], "sizeDelta": [50, 20] } },
        { "name": "Plain" },
        { "name": "Entry", "components": [ { "type": "RectTransform", "sizeDelta": [10, 20] } ] }
      ]
    })";
    Engine::Ref<Engine::GameObject> prefab = Engine::ObjectTree::BuildPrefab(json, context);
    ASSERT_TRUE(prefab);
    // A transform cannot be both kinds, so the rect member makes the object's one transform a
    // RectTransform.
    auto* panel = dynamic_cast<Engine::RectTransform*>(prefab->transform());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sizeDelta(), Engine::Vector2(400, 300));
    EXPECT_EQ(panel->localPosition(), Engine::Vector3(7, 7, 2)) << "the transform member places it";
    auto* icon = dynamic_cast<Engine::RectTransform*>(panel->GetChild(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->anchoredPosition(), Engine::Vector2(-10, -10)) << "the rect member wins over position";
    // The panel is 400 by 300 around its centre, so its upper right corner lies at (200, 150). The
    // icon is anchored there with its pivot in its own upper right corner, and -10 on both axes
    // gives (190, 140).
    EXPECT_EQ(icon->localPosition(), Engine::Vector3(190, 140, 0));
    ASSERT_NE(icon->GetComponent<Engine::Image>(), nullptr);
    EXPECT_EQ(icon->GetComponent<Engine::Image>()->sprite.get(), icons->GetSprite("aim"))
        << "a sprite of an atlas";
    // A child without a rect member keeps a plain transform, even below a parent that has a
    // rectangle.
    EXPECT_EQ(dynamic_cast<Engine::RectTransform*>(panel->GetChild(1)), nullptr);
    auto* entry = dynamic_cast<Engine::RectTransform*>(panel->GetChild(2));
    ASSERT_NE(entry, nullptr) << "a RectTransform component entry swaps the transform too";
    EXPECT_EQ(entry->sizeDelta(), Engine::Vector2(10, 20));
    // The panel field must hold the transform the icon ends up with. Its rect member comes after
    // its components in the document, so the order of the members must not matter.
    EXPECT_EQ(prefab->GetComponent<Turret>()->panel.get(), icon);

    Engine::GameObject* copy = Engine::GameObject::Instantiate(*prefab);
    auto* copyIcon = dynamic_cast<Engine::RectTransform*>(copy->transform()->GetChild(0));
    ASSERT_NE(copyIcon, nullptr);
    // The copy must reach the same rectangle on its own, which shows that anchors, pivot and size
    // were copied and not just the position.
    EXPECT_EQ(copyIcon->worldRect(), icon->worldRect());
    EXPECT_EQ(copy->GetComponent<Turret>()->panel.get(), copyIcon);
    Engine::Object::DestroyImmediate(prefab.get());
}

TEST_F(ObjectTreeTest, LoadErrorsNameTheDocumentThePathAndTheField) {
    // The path names the object, and also the component when one of its fields is at fault. An
    // unknown type is a fault of the object, so the path is "A" and the field "type". List
    // elements are counted from zero, as in levels[1]. The layer 4294967299 is 2 to the 32nd plus
    // 3 and would become the valid layer 3 if it were cut to 32 bits.
    const struct {
        const char* what;
        const char* json;
        const char* path;
        const char* field;
    } cases[] = {
        {"unknown type", R"({"name": "A", "components": [{"type": "Turet"}]})", "A", "type"},
        {"unknown field", R"({"name": "A", "components": [{"type": "Turret", "sped": 1}]})", "A/Turret",
         "sped"},
        {"field not authored", R"({"name": "A", "components": [{"type": "Turret", "awakes": 1}]})",
         "A/Turret", "awakes"},
        {"wrong kind", R"({"name": "A", "components": [{"type": "Turret", "speed": "fast"}]})", "A/Turret",
         "speed"},
        {"integer too large", R"({"name": "A", "components": [{"type": "Turret", "ammo": 9999999999}]})",
         "A/Turret", "ammo"},
        {"vector of two", R"({"name": "A", "components": [{"type": "Turret", "offset": [1, 2]}]})",
         "A/Turret", "offset"},
        {"unknown enum name", R"({"name": "A", "components": [{"type": "Turret", "mode": "Warp"}]})",
         "A/Turret", "mode"},
        {"unknown enum number", R"({"name": "A", "components": [{"type": "Turret", "mode": 1}]})", "A/Turret",
         "mode"},
        {"list element", R"({"name": "A", "components": [{"type": "Turret", "levels": [1, "x"]}]})",
         "A/Turret", "levels[1]"},
        {"dangling reference",
         R"({"name": "A", "components": [{"type": "Turret", "target": {"ref": "A/B"}}]})", "A/Turret",
         "target"},
        {"reference of the wrong type",
         R"({"name": "A", "components": [{"type": "Turret", "buddy": {"ref": "A"}}]})", "A/Turret", "buddy"},
        {"missing asset", R"({"name": "A", "components": [{"type": "Turret", "note": {"asset": "nope"}}]})",
         "A/Turret", "note"},
        {"unknown object field", R"({"name": "A", "children": [{"name": "B", "colour": 1}]})", "A/B",
         "colour"},
        {"bad layer", R"({"name": "A", "layer": 40})", "A", "layer"},
        {"a layer that would wrap to a valid one", R"({"name": "A", "layer": 4294967299})", "A", "layer"},
        {"bad static flag", R"({"name": "A", "static": 1})", "A", "static"},
        {"bad transform", R"({"name": "A", "transform": {"position": [1]}})", "A", "transform.position"},
        {"a sprite of no atlas",
         R"({"name": "A", "components": [{"type": "Image", "sprite": {"asset": "readme", "sprite": "aim"}}]})",
         "A/Image", "sprite"},
        {"a sprite the atlas lacks",
         R"({"name": "A", "components": [{"type": "Image", "sprite": {"asset": "icons", "sprite": "aimm"}}]})",
         "A/Image", "sprite"},
        {"rect not an object", R"({"name": "A", "rect": [0, 0]})", "A", "rect"},
        {"unknown rect field", R"({"name": "A", "rect": {"size": [1, 2]}})", "A", "rect.size"},
        {"rect field of the wrong kind", R"({"name": "A", "rect": {"pivot": [1]}})", "A", "rect.pivot"},
        {"a plain transform as a rectangle",
         R"({"name": "A", "components": [{"type": "Turret", "panel": {"ref": "A", "component": "RectTransform"}}]})",
         "A/Turret", "panel"},
        {"a second transform", R"({"name": "A", "components": [{"type": "Transform"}]})", "A", "type"},
        {"a second rectangle", R"({"name": "A", "rect": {}, "components": [{"type": "RectTransform"}]})", "A",
         "type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows fail after a Turret was already made. Comparing the count before and after
        // shows that the half-built tree was destroyed.
        const int before = Turret::live;
        try {
            Engine::ObjectTree::BuildPrefab(c.json, context);
            ADD_FAILURE() << "loaded";
        } catch (const Engine::ObjectTreeError& e) {
            EXPECT_EQ(e.document(), "test.prefab");
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_THAT(e.what(), HasSubstr("test.prefab"));
        }
        EXPECT_EQ(Turret::live, before); // nothing built is left behind
    }
    // Text that does not parse must come out as the same error type, so callers need a single
    // handler for bad documents.
    EXPECT_THROW(Engine::ObjectTree::BuildPrefab("{not json", context), Engine::ObjectTreeError);
    // Builds 300 objects, each the child of the one before, and then closes them again from the
    // inside out. The result is correct JSON, so the depth limit is the reason it is refused and
    // not the syntax.
    std::string deep = R"({"name": "A")";
    for (int i = 0; i < 300; ++i)
        deep += R"(, "children": [{"name": "A")";
    for (int i = 0; i < 300; ++i)
        deep += "}]";
    deep += "}";
    try {
        Engine::ObjectTree::BuildPrefab(deep, context);
        ADD_FAILURE() << "loaded";
    } catch (const Engine::ObjectTreeError& e) {
        EXPECT_THAT(e.what(), HasSubstr("nested deeper"));
    }
}

TEST_F(ObjectTreeTest, SceneFilesReplaceTheSceneAndBrokenOnesLeaveItAlone) {
    const fs::path dir = UniqueTempDir("tree");
    fs::create_directories(dir);
    // Returns the path so that a file can be written and named in one expression. The stream is
    // closed before the return.
    auto write = [&](const char* name, const char* json) {
        std::ofstream(dir / name) << json;
        return (dir / name).string();
    };
    Engine::GameObject* keeper = Engine::GameObject::Create("Keeper");
    // Marks the object that has to survive the change of scene, in contrast to "Old", which must
    // go.
    Engine::GameObject::DontDestroyOnLoad(keeper);
    Engine::GameObject::Create("Old");
    // Root refers to Other, a separate root that follows it in the file. References therefore
    // reach across the whole scene and not just within one tree.
    const std::string good = write("good.scene", R"({"objects": [
        {"name": "Root", "components": [{"type": "Turret", "speed": 3, "target": {"ref": "Other"}}]},
        {"name": "Other"}]})");
    const std::string broken =
        write("broken.scene", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");

    auto roots = Engine::SceneLoader::LoadSceneFile(good, Engine::LoadSceneMode::Single);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(Engine::GameObject::Find("Old"), nullptr);
    EXPECT_NE(Engine::GameObject::Find("Keeper"), nullptr);
    auto* t = Engine::GameObject::Find("Root")->GetComponent<Turret>();
    EXPECT_EQ(t->awakes, 1);
    EXPECT_TRUE(t->readyAtAwake); // fields and references were set before Awake
    EXPECT_EQ(t->target.get(), Engine::GameObject::Find("Other"));

    // Taken after the good scene was loaded, so the count includes Root's Turret, which has to
    // outlive the failed load.
    const int live = Turret::live;
    // The mode is Single, which replaces the scene when it succeeds. The new objects must be built
    // without error before the old ones are removed, or this failure would leave an empty scene.
    EXPECT_THROW(Engine::SceneLoader::LoadSceneFile(broken, Engine::LoadSceneMode::Single),
                 Engine::ObjectTreeError);
    EXPECT_NE(Engine::GameObject::Find("Root"), nullptr);
    EXPECT_EQ(Turret::live, live);
    EXPECT_EQ(t->awakes, 1);

    Engine::SceneLoader::LoadSceneFile(good, Engine::LoadSceneMode::Additive);
    std::vector<Engine::GameObject*> all;
    Engine::SceneManager::GetActiveScene().GetRootGameObjects(all);
    // Two roots from the first load and two from the second. Keeper is not counted, because it is
    // no longer a root of the active scene.
    EXPECT_EQ(all.size(), 4u);
    // A file that does not exist and a scene name that is unknown are both reported by an
    // exception, not by an empty list of roots.
    EXPECT_THROW(
        Engine::SceneLoader::LoadSceneFile((dir / "none.scene").string(), Engine::LoadSceneMode::Single),
        std::runtime_error);
    EXPECT_THROW(Engine::SceneLoader::LoadScene("nowhere", Engine::LoadSceneMode::Single),
                 std::runtime_error);
}

TEST_F(ObjectTreeTest, APrefabEntryOfAnArchiveReferencesAssetsOfTheArchive) {
    const fs::path dir = UniqueTempDir("tree-archive");
    fs::remove_all(dir);
    fs::create_directories(dir / "tree/prefabs");
    std::ofstream(dir / "tree/prefabs/Tank.prefab") << PREFAB;
    // This text differs from the fixture's note of the same name, which makes it visible below
    // where the reference was resolved.
    std::ofstream(dir / "tree/readme.txt") << "archive note";
    ASSERT_EQ(std::system(("cd '" + (dir / "tree").string() + "' && zip -q -r ../t.zip .").c_str()), 0);
    {
        std::ifstream zip(dir / "t.zip", std::ios::binary);
        // The same layout as in the archive tests, with 18 bytes before the zip, which is why the
        // bundle is opened at offset 18. The scope closes the zip before the bundle is opened.
        std::ofstream(dir / "t.ab", std::ios::binary) << std::string(18, '#') << zip.rdbuf();
    }
    Engine::AssetBundle* bundle = Engine::AssetBundle::LoadFromFile((dir / "t.ab").string(), 18);
    ASSERT_NE(bundle, nullptr);
    auto* prefab = bundle->LoadAsset<Engine::GameObject>("Tank");
    ASSERT_NE(prefab, nullptr);
    ASSERT_NE(prefab->GetComponent<Turret>()->note.get(), nullptr);
    // The prefab asks for "readme" and gets readme.txt from its own archive. The fixture's
    // resolver is not involved, or the text would be "read me".
    EXPECT_EQ(prefab->GetComponent<Turret>()->note->text(), "archive note");
    Engine::Ref<Engine::GameObject> handle(prefab);
    // A prefab loaded from an archive belongs to it like other assets, so unloading with the
    // objects destroys it and the handle turns false.
    bundle->Unload(true);
    EXPECT_FALSE(handle);
}

} // namespace
