// The audio listener as scripts and content see it.
#include "engine/audio/AudioListener.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

namespace Engine {

ENGINE_DECLARE(AudioListener) {
    Reflect::Class<AudioListener>("Engine.AudioListener")
        .Base<Behaviour>()
        .Factory([](void* gameObject) -> void* {
            return static_cast<GameObject*>(gameObject)->AddComponent<AudioListener>();
        })
        // Declared again here so that content may set it.
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .StaticProperty<&AudioListener::volume, &AudioListener::SetVolume>("volume")
        .StaticProperty<&AudioListener::pause, &AudioListener::SetPause>("pause");
}

} // namespace Engine
