# Build helpers shared by every target: one set of warnings and sanitizer flags,
# and one function that makes a saver program from the host and an effect.

if(SAVERS_SANITIZE AND SAVERS_TSAN)
  message(FATAL_ERROR "SAVERS_SANITIZE and SAVERS_TSAN cannot be combined")
endif()
if(SAVERS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SAVERS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# saver_find_opengl(): GL, GLX and GLU found as the programs use them. GL's
# functions are reached through the GL loader at run time, so nothing links
# libGL: OpenGL::GLU is GLU alone (CMake's would bring libGL, which the
# programs would then record without calling it; libGLU needs none of it).
macro(saver_find_opengl)
  set(OpenGL_GL_PREFERENCE LEGACY)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
  set_target_properties(OpenGL::GLU PROPERTIES INTERFACE_LINK_LIBRARIES "")
endmacro()

# saver_find_dependencies(): every library the programs build against, looked
# up alike by the main build and the fuzzing build (tests/fuzz/project).
macro(saver_find_dependencies)
  find_package(X11 REQUIRED)
  saver_find_opengl()
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  # One GL loader for every context: GL, GLX and EGL functions are resolved
  # at run time.
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
  pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl xkbcommon)
  pkg_check_modules(MAGICKWAND REQUIRED IMPORTED_TARGET MagickWand)
endmacro()

# saver_warnings(target): the warnings every target of the project is built with.
function(saver_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SAVERS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# saver_library(name SOURCES...): a static library with the project's warnings,
# headers found from the source root ("host/effect.h", "util/colour/colour.h").
function(saver_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  saver_warnings(${name})
endfunction()

# saver_add_program(name effect_library): a saver program, the host's main
# linked with one effect.
function(saver_add_program name effect_library)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/host/main.cpp)
  saver_warnings(${name})
  target_link_libraries(${name} PRIVATE host ${effect_library})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# saver_subdirectories(folder...): adds the folders of the current directory,
# in this order; a folder with a CMakeLists.txt that is not listed would never
# be built, so it stops the configure.
function(saver_subdirectories)
  foreach(folder IN LISTS ARGN)
    add_subdirectory(${folder})
  endforeach()
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(file IN LISTS present)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder} is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()

# saver_test(name SOURCES... LIBS libs... LABELS labels...): a GoogleTest
# binary, each case registered with CTest. Tests run with the environment of
# tests/CMakeLists.txt (SAVERS_BIN_DIR, SAVERS_SOURCE_DIR, ...).
function(saver_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  saver_warnings(${name})
  # scratch_folder: every test's scratch files in a folder of its own.
  target_link_libraries(${name} PRIVATE ${T_LIBS} scratch_folder GTest::gtest_main GTest::gmock)
  set(properties "")
  if(T_LABELS)
    set(properties PROPERTIES LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${properties})
endfunction()
