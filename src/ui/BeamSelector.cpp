/*
 * Keeps one live copy of a chosen beam template and plays animator states on it. CreateBeam checks
 * the index and template, destroys the old copy and makes the new one; Show and Hide then act on
 * whatever copy is current.
 */
#include "ui/BeamSelector.h"

#include "engine/anim/Animator.h"
#include "engine/scene/GameObject.h"

#include <stdexcept>
#include <string>

namespace Game {

void BeamSelector::CreateBeam(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= beams.size()) {
        throw std::out_of_range("BeamSelector.CreateBeam: index " + std::to_string(index) +
                                " is outside the " + std::to_string(beams.size()) + " beams of '" +
                                gameObject()->name() + "'");
    }
    Engine::GameObject* original = beams[static_cast<std::size_t>(index)].get();
    if (!original) {
        throw std::invalid_argument("BeamSelector.CreateBeam: beam " + std::to_string(index) + " of '" +
                                    gameObject()->name() + "' is missing");
    }
    if (Engine::GameObject* old = beam.get()) Engine::Object::Destroy(old);
    // The copy's hooks may destroy this selector.
    const Engine::Ref<BeamSelector> self(this);
    Engine::GameObject* copy = Engine::GameObject::Instantiate(*original, transform());
    // The reference is a member, so it may be written only if the selector survived Instantiate.
    if (self) beam = copy;
}

namespace {

// A beam without an animator is passed over silently, just like a missing beam, so Show and Hide
// may come before the first CreateBeam.
void Play(Engine::GameObject* beam, std::string_view state) {
    if (!beam) return;
    if (Engine::Animator* animator = beam->GetComponentInChildren<Engine::Animator>(true))
        animator->Play(state);
}

} // namespace

void BeamSelector::Show() {
    Play(beam.get(), "Show");
}

void BeamSelector::Hide() {
    Play(beam.get(), "Hide");
}

} // namespace Game
