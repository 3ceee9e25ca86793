# Finding the libraries the build needs. A missing one stops the configure
# step with one line that names the Debian package to install (tools/setup
# installs them all), instead of CMake's page about package search paths.
# The message starts with a space so that CMake prints it unwrapped.

# kerol_require_package(<find_package name> <Debian package> [find_package args...])
macro(kerol_require_package name debian)
  find_package(${name} QUIET ${ARGN})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR " kerol needs ${name}: install the Debian package ${debian} (tools/setup installs what is missing)")
  endif()
endmacro()

# CaDiCaL ships neither a CMake package nor a pkg-config file: look for its
# header and library and wrap them in an imported target.
function(kerol_require_cadical)
  if(TARGET kerol::cadical)
    return()
  endif()
  find_path(KEROL_CADICAL_INCLUDE_DIR cadical.hpp)
  find_library(KEROL_CADICAL_LIBRARY cadical)
  if(NOT KEROL_CADICAL_INCLUDE_DIR OR NOT KEROL_CADICAL_LIBRARY)
    message(FATAL_ERROR " kerol needs CaDiCaL: install the Debian package libcadical-dev (tools/setup installs what is missing)")
  endif()
  add_library(kerol::cadical UNKNOWN IMPORTED GLOBAL)
  set_target_properties(kerol::cadical PROPERTIES
    IMPORTED_LOCATION "${KEROL_CADICAL_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KEROL_CADICAL_INCLUDE_DIR}")
endfunction()
