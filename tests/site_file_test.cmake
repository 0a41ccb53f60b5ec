# A user's edits to a site settings file survive every later build; a changed template reaches an
# unedited file and stands beside an edited one, said once. Builds a small project that writes
# its site file as the program's build does (cmake/site_file.cmake), again and again.
#   -D SOURCE_DIR=<repository> -D WORK=<scratch folder> -D GENERATOR=<generator> -P site_file_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src")
file(WRITE "${WORK}/src/CMakeLists.txt"
  "cmake_minimum_required(VERSION 3.25)\nproject(site_file_check NONE)\n"
  "include(\"${SOURCE_DIR}/cmake/site_file.cmake\")\n"
  "tavix_site_file(site \"\${CMAKE_CURRENT_SOURCE_DIR}/site.ini.in\" \"\${CMAKE_CURRENT_BINARY_DIR}/program/site.ini\")\n"
  "add_custom_target(program ALL)\nadd_dependencies(program site)\n")
set(site "${WORK}/build/program/site.ini")

function(build)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The build failed:\n${out}${err}")
  endif()
  set(build_output "${out}${err}" PARENT_SCOPE)
endfunction()
function(expect_content file expected what)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${what}: ${file} is missing")
  endif()
  file(READ "${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: ${file} holds\n${actual}\ninstead of\n${expected}")
  endif()
endfunction()
function(expect_said said what)
  string(FIND "${build_output}" "has edits of its own" at)
  if(said AND at EQUAL -1)
    message(FATAL_ERROR "${what}: the build did not say so:\n${build_output}")
  elseif(NOT said AND NOT at EQUAL -1)
    message(FATAL_ERROR "${what}: the build said so again:\n${build_output}")
  endif()
endfunction()

file(WRITE "${WORK}/src/site.ini.in" "A=1\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${WORK}/src" -B "${WORK}/build"
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The configure step failed:\n${err}")
endif()
build()
expect_content("${site}" "A=1\n" "a missing site file is written")

file(APPEND "${site}" "DAEMON=ON\n")
build()
expect_content("${site}" "A=1\nDAEMON=ON\n" "an edited site file survives the next build")
expect_said(FALSE "an unchanged template")

file(WRITE "${WORK}/src/site.ini.in" "A=2\n")
build()
expect_content("${site}" "A=1\nDAEMON=ON\n" "an edited site file survives a changed template")
expect_content("${site}.new" "A=2\n" "the changed template stands beside the edited file")
expect_said(TRUE "a changed template beside an edited file")
build()
expect_said(FALSE "the same changed template")
expect_content("${site}" "A=1\nDAEMON=ON\n" "an edited site file survives another build")

file(REMOVE "${site}")
build()
expect_content("${site}" "A=2\n" "a removed site file is written again")
if(EXISTS "${site}.new")
  message(FATAL_ERROR "a site file written afresh leaves no stale ${site}.new")
endif()
file(WRITE "${WORK}/src/site.ini.in" "A=3\n")
build()
expect_content("${site}" "A=3\n" "an unedited site file follows its template")
file(REMOVE_RECURSE "${WORK}")
