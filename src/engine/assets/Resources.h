#pragma once

#include "engine/core/Object.h"

#include <string>
#include <string_view>

namespace Engine {

// Built-in resources: the files under <data>/Resources/, decoded like archive entries.
class Resources {
public:
    Resources() = delete;

    // `path` is relative to the Resources folder, "/"-separated, with or without the file's extension
    // ("ui/icon" finds "ui/icon.png"). The same object on later calls while it lives. Null when there is
    // no such file, for a path leaving the folder, or (with an error logged) when the file does not decode.
    static Object* Load(std::string_view path);
    template <class T> static T* Load(std::string_view path) { return dynamic_cast<T*>(Load(path)); }
    // Forgets the cache (the objects live on); for tests that change the data folder.
    static void ClearCache();
};

} // namespace Engine
