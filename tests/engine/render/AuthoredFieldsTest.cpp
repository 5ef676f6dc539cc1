/*
 * Checks that components can be filled in by name alone, as content does it, and that the results
 * match what the typed accessors report. Each component is made through the type registry's
 * factory, turned into the pointer form its type info expects, written through its property
 * declarations and then read back through the C++ class. The helpers hand back the type along with
 * the component because every later write needs both. A second test looks names up in the registry
 * and requires each one to be declared.
 */
#include "engine/audio/AudioSource.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

using AuthoredFieldsTest = PlayerFixture;

// What a prefab loader does: find the type by the name in the content, make the component through the
// factory, and set each field through its declaration.
Component* Make(const char* typeName, GameObject* go, const R::TypeInfo*& type) {
    type = R::Registry::Find(typeName);
    // An EXPECT is used because gtest's ASSERT macros return without a value and so can't be used
    // in a function that returns a pointer. The null return below lets the caller's own ASSERT
    // stop the test.
    EXPECT_NE(nullptr, type) << typeName;
    if (!type) return nullptr;
    return static_cast<Component*>(type->toObject(type->create(go)));
}

// A reference can't stand for a missing property, so an unknown name throws, and gtest reports the
// exception as a failure of the running test.
const R::PropertyInfo& Field(const R::TypeInfo& type, const char* name) {
    const R::PropertyInfo* p = type.FindProperty(name);
    if (!p) throw std::runtime_error(std::string("no property ") + name);
    EXPECT_TRUE(p->authored) << name;
    return *p;
}

TEST_F(AuthoredFieldsTest, ComponentsTakeTheirAuthoredFieldsThroughTheirDeclaration) {
    GameObject* go = GameObject::Create("Speaker");
    const R::TypeInfo* type = nullptr;
    auto* source = dynamic_cast<AudioSource*>(Make("AudioSource", go, type));
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(source, go->GetComponent<AudioSource>());
    // The property setters take an untyped pointer, so it must come from fromObject on the same
    // type that declares the property. Passing the component pointer directly would bypass that
    // conversion.
    void* self = type->fromObject(source);
    Field(*type, "volume").SetNumber(self, 0.8);
    Field(*type, "loop").SetBool(self, true);
    auto clip = std::make_unique<AudioClip>("click", 1, 1000, 250);
    // The property receives a raw pointer while the unique_ptr stays the owner. Resetting it below
    // therefore destroys the clip while the source still refers to it.
    Field(*type, "clip").SetObject(self, clip.get());
    EXPECT_FLOAT_EQ(0.8f, source->volume());
    EXPECT_TRUE(source->loop);
    EXPECT_EQ(clip.get(), source->clip.get()) << "the asset itself, not a copy";
    clip.reset();
    EXPECT_EQ(nullptr, Field(*type, "clip").GetObject(self)) << "an unloaded clip reads as absent";

    auto* cam = dynamic_cast<Camera*>(Make("Camera", GameObject::Create("Cam"), type));
    ASSERT_NE(nullptr, cam);
    self = type->fromObject(cam);
    Field(*type, "fieldOfView").SetNumber(self, 45);
    Field(*type, "cullingMask").SetInteger(self, 5);
    Field(*type, "enabled").SetBool(self, false);
    EXPECT_FALSE(cam->enabled());
    EXPECT_EQ(45.0f, cam->fieldOfView());
    EXPECT_EQ(5, cam->cullingMask);
    EXPECT_THROW(Field(*type, "fieldOfView").SetNumber(self, 0), std::invalid_argument)
        << "the setter's checks hold";

    auto* renderer = dynamic_cast<MeshRenderer*>(Make("MeshRenderer", GameObject::Create("Box"), type));
    ASSERT_NE(nullptr, renderer);
    auto material = std::make_shared<Material>(std::make_shared<Shader>("Standard"));
    // The property may be declared on a base of the renderer, so the pointer is first cast from
    // the renderer's type to the property's owner. Without that step the setter could be handed a
    // pointer to the wrong subobject.
    Field(*type, "sharedMaterial")
        .SetObject(type->Cast(type->fromObject(renderer), *Field(*type, "sharedMaterial").owner),
                   material.get());
    EXPECT_EQ(material, renderer->sharedMaterial());
}

TEST_F(AuthoredFieldsTest, EveryServiceTypeIsDeclared) {
    const char* names[] = {"Camera",
                           "MeshRenderer",
                           "SkinnedMeshRenderer",
                           "LineRenderer",
                           "TrailRenderer",
                           "ParticleSystemRenderer",
                           "ParticleSystem",
                           "Material",
                           "Shader",

                           "RenderTexture",
                           "Mesh",
                           "Light",
                           "Animator",
                           "Animation",
                           "AnimationClip",
                           "AudioSource",
                           "AudioClip",
                           "AudioListener",
                           "Canvas",
                           "CanvasScaler",
                           "Image",
                           "Text",
                           "Button",
                           "EventTrigger",
                           "Sprite",
                           "SpriteAtlas",
                           "TouchStickControl",
                           "TouchTrackControl",
                           "TouchManager",
                           "InputLayerManager",
                           "EventSystem",
                           "EventTriggerType",
                           "AnimatorControllerParameterType"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const R::TypeInfo* type = R::Registry::Find(name);
        // The assertion ends the whole test at the first missing name, since the next line
        // dereferences the type. The trace above says which name it was.
        ASSERT_NE(nullptr, type);
        EXPECT_TRUE(type->declared);
    }
    const R::EnumValue* escape = R::Registry::Find("KeyCode")->FindEnumValue("Escape");
    ASSERT_NE(nullptr, escape);
    EXPECT_EQ(27, escape->value);
}

} // namespace
