# Fails when a library's source includes a header of a library it may not use:
# arrows point down only (core <- net <- playback, core <- desktop <- ui,
# net <- ui).
# Linking catches most such includes already; this also catches those of
# header-only parts. Run as: cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(allowed_core core)
set(allowed_net core net)
set(allowed_playback core net playback)
set(allowed_desktop core desktop)
set(allowed_ui core net desktop ui)
set(layers core net playback desktop ui)

set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
      if(used IN_LIST layers AND NOT used IN_LIST allowed_${layer})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND failures "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "includes that point up the library order:\n${failures}")
endif()
