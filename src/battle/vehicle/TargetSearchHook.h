#pragma once

namespace Game {

class TurretBase;

// The battle interface hears about every finished target search of the local player's turrets without the
// vehicles knowing the interface: the battle panel sets the listener when it wakes and clears it when it
// goes, and the searches call it only while it is set.
class TargetSearchHook {
public:
    using Listener = void (*)(TurretBase& turret);

    static void SetListener(Listener listener) { s_listener = listener; }
    static Listener GetListener() { return s_listener; }
    // Called at the end of each search; the listener may destroy anything, the turret included.
    static void SearchDone(TurretBase& turret) {
        if (s_listener) s_listener(turret);
    }

private:
    static inline Listener s_listener = nullptr;
};

} // namespace Game
