#include "engine/scene/ComponentType.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Engine {

std::string ComponentTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Scripts and content name types without their namespace.
    std::size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

} // namespace Engine
