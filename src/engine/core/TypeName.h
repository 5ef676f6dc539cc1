#pragma once

#include <string>
#include <typeinfo>

namespace Engine {

// The readable name of a C++ type, with its namespaces ("Engine::GameObject").
std::string QualifiedTypeName(const std::type_info& type);
// The same without namespaces ("GameObject"): how scripts and content name types.
std::string SimpleTypeName(const std::type_info& type);

} // namespace Engine
