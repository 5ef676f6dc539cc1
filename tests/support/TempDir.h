#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

// A scratch folder of this test process: ctest runs test cases in parallel processes.
inline std::filesystem::path UniqueTempDir(std::string_view name) {
    return std::filesystem::path(::testing::TempDir()) /
           (std::string(name) + "-" + std::to_string(::getpid()));
}
