#pragma once

#include <memory>
#include <utility>

namespace Engine {

// Shared assets (materials, shaders, meshes, animation clips) are made with std::make_shared, so renderers
// and scripts can share them. One that an archive owns also holds itself, until it is destroyed as archive
// objects are when their archive unloads with its objects. A copy of the asset is not the archive's: the hold
// is not copied.
template <class T> class ArchiveHold {
public:
    ArchiveHold() = default;
    ArchiveHold(const ArchiveHold&) {}
    ArchiveHold& operator=(const ArchiveHold&) { return *this; }

    // Returns the asset as the plain pointer an archive keeps.
    static T* Own(const std::shared_ptr<T>& asset) {
        asset->_archiveHold._self = asset;
        return asset.get();
    }
    // Hands the hold to the caller, which lets it go when it is done with the object.
    std::shared_ptr<T> Release() { return std::exchange(_self, nullptr); }

private:
    std::shared_ptr<T> _self;
};

} // namespace Engine
