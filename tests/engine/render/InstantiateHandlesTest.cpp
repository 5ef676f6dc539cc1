// Instantiate copies the engine's components that hold handles (render types) through their declarations:
// each copy points into itself, and at what lies outside (assets, outside objects) as the original did.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <functional>
#include <memory>

using namespace Engine;

namespace {

// Makes a new object and hangs it under the parent; the parent's first child is later found by
// index in the copy.
GameObject* Child(GameObject* parent, const char* name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

class InstantiateHandlesTest : public PlayerFixture {};

TEST_F(InstantiateHandlesTest, EveryEngineTypeWithHandlesPointsIntoItsCopy) {
    // One component type per row. build and check are separate, so the copying between them is the
    // same code for all rows; check gets the original root as well, for rows that compare the copy
    // with it.
    struct Row {
        const char* type;
        // Sets up the component on `root` (with the child `inner` and the object `outer`).
        std::function<void(GameObject* root, GameObject* inner, GameObject* outer)> build;
        std::function<void(GameObject* copy, GameObject* copyInner, GameObject* outer, GameObject* root)>
            check;
    };
    // These assets live outside the copied hierarchy and outlast the whole loop. The lambdas
    // capture them by reference, so they must be declared before the table and stay alive until
    // the last row is checked.
    auto shader = std::make_shared<Shader>("Standard");
    auto material = std::make_shared<Material>(shader);
    auto mesh = std::make_shared<Mesh>("hull");
    auto clip = std::make_unique<AudioClip>("boom", 1, 8000, 800);
    const Row rows[] = {
        {"SkinnedMeshRenderer",
         [&](GameObject* root, GameObject* inner, GameObject* outer) {
             auto* skin = root->AddComponent<SkinnedMeshRenderer>();
             skin->sharedMesh = mesh;
             // One bone of each kind, in a fixed order: a child of the root, an object outside the
             // hierarchy, and the root itself. The copy must redirect the first and last and leave
             // the middle one.
             skin->SetBones({inner->transform(), outer->transform(), root->transform()});
             skin->rootBone = inner->transform();
         },
         [&](GameObject* copy, GameObject* copyInner, GameObject* outer, GameObject*) {
             auto* skin = copy->GetComponent<SkinnedMeshRenderer>();
             // A failed ASSERT inside a lambda leaves just the lambda, so the row's objects are
             // still destroyed by the loop.
             ASSERT_EQ(skin->bones().size(), 3u);
             // Order counts: skin weights name bones by index, so a copy with the right bones in
             // another order would deform wrongly.
             EXPECT_EQ(skin->bones()[0].get(), copyInner->transform());
             EXPECT_EQ(skin->bones()[1].get(), outer->transform());
             EXPECT_EQ(skin->bones()[2].get(), copy->transform());
             EXPECT_EQ(skin->rootBone.get(), copyInner->transform());
             EXPECT_EQ(skin->sharedMesh, mesh) << "the mesh is shared";
         }},
        {"Camera",
         [&](GameObject* root, GameObject* inner, GameObject* outer) {
             auto* base = root->AddComponent<Camera>();
             // The stack gets one camera inside the hierarchy and one outside, so both kinds of
             // handle go through the same list.
             auto* mine = inner->AddComponent<Camera>();
             mine->renderType = CameraRenderType::Overlay;
             auto* theirs = outer->AddComponent<Camera>();
             theirs->renderType = CameraRenderType::Overlay;
             base->AddToStack(mine);
             base->AddToStack(theirs);
             base->SetFarClipPlane(5000);
             base->SetNearClipPlane(2000); // beyond the default far plane: set after it on the copy
         },
         [&](GameObject* copy, GameObject* copyInner, GameObject* outer, GameObject*) {
             auto* base = copy->GetComponent<Camera>();
             ASSERT_EQ(base->cameraStack().size(), 2u);
             // The inner camera is itself copied, and the stack must name that copy. A stack still
             // naming the original would lose its camera once the original is destroyed.
             EXPECT_EQ(base->cameraStack()[0].get(), copyInner->GetComponent<Camera>());
             EXPECT_EQ(base->cameraStack()[1].get(), outer->GetComponent<Camera>());
             // Had the near plane been copied first, it would have met the default far plane, and
             // 2000 might not have survived.
             EXPECT_FLOAT_EQ(base->nearClipPlane(), 2000);
             EXPECT_FLOAT_EQ(base->farClipPlane(), 5000);
         }},
        {"MeshRenderer and MeshFilter",
         [&](GameObject* root, GameObject*, GameObject*) {
             root->AddComponent<MeshFilter>()->sharedMesh = mesh;
             // The empty slot in the middle and the repeated material check that slots are copied
             // by position, neither dropped nor merged.
             root->AddComponent<MeshRenderer>()->SetSharedMaterials({material, nullptr, material});
         },
         [&](GameObject* copy, GameObject*, GameObject*, GameObject* root) {
             auto* renderer = copy->GetComponent<MeshRenderer>();
             ASSERT_EQ(renderer->sharedMaterials().size(), 3u);
             EXPECT_EQ(renderer->sharedMaterials()[0], material) << "assets are shared, not copied";
             EXPECT_EQ(renderer->sharedMaterials()[1], nullptr);
             // Copying must not go through material(), which would give the copy a private
             // instance and cut it off from the asset.
             EXPECT_FALSE(renderer->HasInstance(0));
             EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh, mesh);
             // Done after the sharedMesh check on purpose: mesh() makes a private mesh and puts it
             // into sharedMesh. Asked in turn, the two filters must each end up with their own.
             EXPECT_NE(copy->GetComponent<MeshFilter>()->mesh(), root->GetComponent<MeshFilter>()->mesh());
         }},
        {"AudioSource",
         [&](GameObject* root, GameObject*, GameObject*) {
             auto* source = root->AddComponent<AudioSource>();
             // The source is given a plain pointer; the unique_ptr above remains the owner, so the
             // clip must outlive each source that uses it.
             source->clip = clip.get();
             source->SetVolume(0.25f);
         },
         [&](GameObject* copy, GameObject*, GameObject*, GameObject*) {
             auto* source = copy->GetComponent<AudioSource>();
             // Compares addresses: the copy plays the very same clip object, not an equal one.
             EXPECT_EQ(source->clip.get(), clip.get());
             EXPECT_FLOAT_EQ(source->volume(), 0.25f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        GameObject* root = GameObject::Create("Root");
        GameObject* inner = Child(root, "Inner");
        GameObject* outer = GameObject::Create("Outer");
        row.build(root, inner, outer);
        // Copied straight after the build with no frame run in between, so the result depends on
        // the declared members alone.
        GameObject* copy = GameObject::Instantiate(*root);
        ASSERT_NE(copy, nullptr);
        // Inner is the root's one child, so child 0 of the copy is its counterpart.
        row.check(copy, copy->transform()->GetChild(0)->gameObject(), outer, root);
        // Destroyed at once, not at the end of a frame, since no frame runs here. Otherwise
        // cameras and sources of one row would still exist in the next.
        Object::DestroyImmediate(copy);
        Object::DestroyImmediate(root);
        Object::DestroyImmediate(outer);
    }
}

} // namespace
