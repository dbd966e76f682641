# Sources of the command-line program, one list for the Linux build (cli/)
# and the Windows build (windows/).
set(VEXA_CLI_DIR ${CMAKE_CURRENT_LIST_DIR})

# Driver, option table, text and directory runs, reports, merge questions
# and the version line.
set(VEXA_CLI_SOURCES
  ${VEXA_CLI_DIR}/vexa_diff_main.cpp
  ${VEXA_CLI_DIR}/diff_msg_table.cpp
  ${VEXA_CLI_DIR}/diff_report.cpp
  ${VEXA_CLI_DIR}/diff_text_run.cpp
  ${VEXA_CLI_DIR}/tbs_version_id.cpp
  ${VEXA_CLI_DIR}/diff_report_dir.cpp
  ${VEXA_CLI_DIR}/diff_merge_procs.cpp
  ${VEXA_CLI_DIR}/diff_dir_run.cpp)
set(VEXA_CLI_MAIN ${VEXA_CLI_DIR}/main.cpp)
# The window mode, which has no Windows form.
set(VEXA_CLI_WINDOW_SOURCES ${VEXA_CLI_DIR}/vexa_diff_window.cpp)

# vexa_cli_version(<target> [FORMAT <date format>] [ONCE]): the program's
# version line in <target> gets the release label and the date of each
# build (of the configuration with ONCE; see vexa_build_date).
function(vexa_cli_version target)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  vexa_build_date(${target} VEXA_KESTRIN_BUILD_DATE ${_dir}/vexa_kestrin_build_date.h ${ARGN})
  target_include_directories(${target} PRIVATE ${_dir})
  target_compile_definitions(${target} PRIVATE VEXA_RELEASE_LABEL="${VEXA_RELEASE_LABEL}")
endfunction()
