# Sources of the engine, one list each for the Linux libraries (engine/) and
# the Windows program (windows/), which links them in.
set(VEXA_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Text-delta engine and text merge.
set(VEXA_QMR_SOURCES
  ${VEXA_ENGINE_DIR}/qmr/qmr_compare.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_match.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_merge.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_merge_points.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_middle.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_msg_table.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_session.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_stream.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_text.cpp
  ${VEXA_ENGINE_DIR}/qmr/qmr_verid.cpp)

# Directory engine: coded directory files, directory comparison and merge.
set(VEXA_DDIFF_SOURCES
  ${VEXA_ENGINE_DIR}/ddiff/ddiff_coded_file.cpp
  ${VEXA_ENGINE_DIR}/ddiff/ddiff_session.cpp
  ${VEXA_ENGINE_DIR}/ddiff/ddiff_merge.cpp
  ${VEXA_ENGINE_DIR}/ddiff/ddiff_msg_print.cpp
  ${VEXA_ENGINE_DIR}/ddiff/ddiff_msg_table.cpp)

# Codeset detection and conversion. The conversion backend is the one
# platform difference: iconv here, the MLang code-page converter on Windows.
set(VEXA_CODESET_SOURCES
  ${VEXA_ENGINE_DIR}/codeset/ks_codeset_detect.cpp
  ${VEXA_ENGINE_DIR}/codeset/ks_codeset_msg_table.cpp)
if(WIN32)
  list(APPEND VEXA_CODESET_SOURCES ${VEXA_ENGINE_DIR}/codeset/ks_codeset_mlang.cpp)
else()
  list(APPEND VEXA_CODESET_SOURCES ${VEXA_ENGINE_DIR}/codeset/ks_codeset_iconv.cpp)
endif()

# vexa_qmr_version(<target> [FORMAT <date format>] [ONCE]): the text
# engine's version line, compiled into <target>, gets the release label and
# the date of each build (of the configuration with ONCE; see
# vexa_build_date).
function(vexa_qmr_version target)
  set(_header ${CMAKE_CURRENT_BINARY_DIR}/generated/qmr_build_date.h)
  vexa_build_date(${target} QMR_BUILD_DATE ${_header} ${ARGN})
  set_source_files_properties(${VEXA_ENGINE_DIR}/qmr/qmr_verid.cpp PROPERTIES
    COMPILE_DEFINITIONS "QMR_RELEASE_LABEL=\"${VEXA_RELEASE_LABEL}\""
    COMPILE_OPTIONS "-include;${_header}")
endfunction()
