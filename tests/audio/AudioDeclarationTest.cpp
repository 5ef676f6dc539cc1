/*
 * Checks how the audio components appear through reflection, where everything is looked up by
 * string. One test walks a table of type names with the properties and methods each must expose.
 * The other builds components through the create function of the type record and writes an object
 * reference through a property, then reads it back as plain C++.
 */
#include "AudioFixture.h"
#include "audio/AudioSrc.h"
#include "engine/reflect/TypeInfo.h"

#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

using AudioDeclarationTest = AudioFixture;

TEST_F(AudioDeclarationTest, ScriptsAndPrefabsSeeTheMembers) {
    struct Row {
        const char* type;
        std::vector<std::string> authored, fields, methods;
    };
    const Row rows[] = {
        {"Game.AudioManager",
         {"AudioClips"},
         {},
         {"GetAudioClip", "GetAudioNames", "AddAudioSource", "GetAudioSource", "AudioSetting", "PlaySound",
          "PlayEx", "StopSound", "StopAllSound", "RemoveAudioSource", "DestroyAll"}},
        {"Game.AudioSrc",
         {"source"},
         {"overcallback", "duration", "time"},
         {"Init", "PlaySound", "StopSound"}},
        {"Game.AudioConfig", {}, {"name", "source", "fromvolume", "tovolume", "lerp", "lerptime"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const R::TypeInfo* type = R::Registry::Find(row.type);
        // The asserts end the test at once, because the lines after them use the pointer.
        ASSERT_NE(nullptr, type);
        // Authored members must carry the authored flag and be writable. The fields loop below
        // asks only for writable, so it says nothing about whether those members are authored.
        for (const auto& name : row.authored) {
            const R::PropertyInfo* p = type->FindProperty(name);
            ASSERT_NE(nullptr, p) << name;
            EXPECT_TRUE(p->authored) << name;
            EXPECT_FALSE(p->readOnly) << name;
        }
        for (const auto& name : row.fields) {
            const R::PropertyInfo* p = type->FindProperty(name);
            ASSERT_NE(nullptr, p) << name;
            EXPECT_FALSE(p->readOnly) << name;
        }
        for (const auto& name : row.methods)
            EXPECT_NE(nullptr, type->FindMethod(name)) << name;
    }
}

TEST_F(AudioDeclarationTest, TheFactoriesAttachAndAuthoredFieldsLoad) {
    const R::TypeInfo* src = R::Registry::Find("Game.AudioSrc");
    ASSERT_NE(nullptr, src);
    auto* speaker = holder->AddComponent<AudioSource>();
    // The cast is confirmed by the next assert, which compares the pointer with the component the
    // object itself reports.
    auto* emitter = static_cast<Game::AudioSrc*>(src->create(holder));
    ASSERT_EQ(emitter, holder->GetComponent<Game::AudioSrc>());
    src->FindProperty("source")->SetObject(emitter, speaker);
    EXPECT_EQ(speaker, emitter->source);
    EXPECT_NE(nullptr, R::Registry::Find("Game.AudioManager")->create(holder));
    EXPECT_NE(nullptr, holder->GetComponent<Game::AudioManager>());
}

} // namespace
