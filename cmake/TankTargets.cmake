# Warnings for our own code only; third-party headers come in as system includes. CI turns them into errors.
option(TANK_WERROR "Treat warnings in our own code as errors" OFF)
add_library(tank_warnings INTERFACE)
target_compile_options(tank_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${TANK_WERROR}>:-Werror>)

# A folder with a CMakeLists.txt of its own builds its own target, so its sources are left out of the
# folder above it. tank_sources(OUT DIR) lists the .cpp files below DIR that belong to DIR's target.
function(tank_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(kept)
  foreach(source ${found})
    set(own TRUE)
    foreach(list ${lists})
      get_filename_component(sub ${list} DIRECTORY)
      string(FIND "${source}" "${sub}/" at)
      if(at EQUAL 0)
        set(own FALSE)
        break()
      endif()
    endforeach()
    if(own)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tank_subdirectories(DIR): adds every folder below DIR that has a CMakeLists.txt, the nearest ones only.
function(tank_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      if(EXISTS ${child}/CMakeLists.txt)
        add_subdirectory(${child})
      else()
        tank_subdirectories(${child})
      endif()
    endif()
  endforeach()
endfunction()

# tank_library(NAME DIR [DEPS ...]): a static library from the .cpp files of DIR.
function(tank_library name dir)
  tank_sources(sources ${dir})
  if(NOT sources)
    # Header-only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE tank_warnings)
  # Types declare themselves from static initialisers (engine/reflect); whoever links the library gets
  # every object file of it, so no declaration is dropped for lack of a reference.
  target_link_options(${name} INTERFACE
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:${name}> -Wl,--no-whole-archive")
endfunction()

# tank_test(NAME DIR [DEPS ...]): one GoogleTest program from the .cpp files of DIR.
function(tank_test name dir)
  tank_sources(sources ${dir})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock tank_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# tank_fuzz(NAME SOURCE [LIBS ...]): the libFuzzer program fuzz_NAME (fuzz preset only). The preset builds
# everything with coverage and sanitizers; this adds libFuzzer's main.
function(tank_fuzz name source)
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN} tank_warnings)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
