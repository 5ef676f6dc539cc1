/*
 * Turns type_info into readable names with the C++ ABI demangler, falling back to the raw name on
 * failure.
 */
#include "engine/core/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Engine {

std::string QualifiedTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so std::free must release it.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return (status == 0 && demangled) ? demangled.get() : type.name();
}

std::string SimpleTypeName(const std::type_info& type) {
    std::string name = QualifiedTypeName(type);
    std::size_t cut = name.rfind("::");
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

} // namespace Engine
