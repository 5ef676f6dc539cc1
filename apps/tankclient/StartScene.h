#pragma once

#include <string>

// Loads <data>/Start.scene into the active scene. Throws std::runtime_error naming the file and the fault
// when it is missing or does not load; the client then fails to boot.
void LoadStartScene(const std::string& dataDir);
