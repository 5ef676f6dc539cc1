#pragma once

#include <map>
#include <string>
#include <vector>

namespace Tools {

// One bundle as it will be written: its archive bytes and where its entries came from.
struct CheckedBundle {
    std::string name;
    std::string sourceFolder;       // for messages: "<folder>/<entry>" names the source file
    std::string archive;            // the archive file's bytes (prefix and ZIP)
    std::vector<std::string> loads; // its dependencies, in load order
};

// Opens every archive as the client does and decodes every entry through the client's own decoders:
// textures, clips, atlases, materials, shaders, meshes, animations, settings, prefabs (with their
// component types and fields) and scenes, resolving asset references in the bundle and its dependencies.
// Script bytecode is not decoded here (it is compiled when packed). Throws PackError naming the source
// file and the fault.
void CheckContent(const std::vector<CheckedBundle>& bundles);

} // namespace Tools
