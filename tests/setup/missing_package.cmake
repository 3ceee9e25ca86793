# Configures the project with one library hidden from find_package and
# expects the configure step to fail with a one-line message naming the
# Debian package to install. Run as: cmake -DSOURCE=... -DWORK=... -P this
foreach(hidden IN ITEMS "pugixml;libpugixml-dev" "PNG;libpng-dev")
  list(GET hidden 0 name)
  list(GET hidden 1 package)
  file(REMOVE_RECURSE "${WORK}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G Ninja
            -DKEROL_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_${name}=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE "${WORK}")
  if(status EQUAL 0)
    message(FATAL_ERROR "configure succeeded without ${name}")
  endif()
  string(REGEX MATCH "[^\n]*needs ${name}[^\n]*" line "${err}")
  if(NOT line MATCHES "install the Debian package ${package}")
    message(FATAL_ERROR "no one-line message naming ${package}:\n${err}")
  endif()
endforeach()
