set(VEXA_HELPERS_DIR ${CMAKE_CURRENT_LIST_DIR})

# vexa_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds])
# One GoogleTest executable, registered with CTest test by test, each test
# labelled with the executable's name (ctest -L qmr_test). A test that
# needs an environment sets it itself (setenv before it starts a program).
function(vexa_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VEXA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VEXA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_NAME})
endfunction()

# A program (or a test executable) that loads the text engine carries the
# codeset functions and exports them, so that the engine library resolves
# them from the program. Extra dynamic lists (message tables) may follow.
function(vexa_link_codeset target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:vexa_codeset>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/include)
  target_link_options(${target} PRIVATE
    -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/engine/codeset/ks_codeset_exports.list)
  foreach(_list IN LISTS ARGN)
    target_link_options(${target} PRIVATE -Wl,--dynamic-list=${_list})
  endforeach()
endfunction()

# vexa_build_date(<target> <macro> <header> [FORMAT <date format>] [ONCE]):
# before each build of <target>, <header> defines <macro> as the build date
# in the form `date` prints (or in FORMAT; SOURCE_DATE_EPOCH fixes the date).
# The header changes only when the date does. ONCE takes the date when the
# tree is configured instead, so that building again relinks nothing.
function(vexa_build_date target macro header)
  cmake_parse_arguments(D "ONCE" "FORMAT" "" ${ARGN})
  set(_command ${CMAKE_COMMAND} -DOUT=${header} -DNAME=${macro})
  if(D_FORMAT)
    list(APPEND _command -DFORMAT=${D_FORMAT})
  endif()
  list(APPEND _command -P ${VEXA_HELPERS_DIR}/build_date.cmake)
  if(D_ONCE)
    execute_process(COMMAND ${_command} COMMAND_ERROR_IS_FATAL ANY)
    return()
  endif()
  add_custom_target(${target}_${macro}
    COMMAND ${_command}
    BYPRODUCTS ${header}
    COMMENT "Build date of ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_${macro})
endfunction()
