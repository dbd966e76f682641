# cmake -DOUT=<header> -DNAME=<macro> [-DFORMAT=+<format>] -P build_date.cmake
# Writes the build date as `date` prints it (C locale), or in FORMAT. With
# SOURCE_DATE_EPOCH set the date is that instant in UTC, so that a build
# can be repeated byte for byte. The header is rewritten only when its text
# changes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_args -u -d "@$ENV{SOURCE_DATE_EPOCH}")
else()
  set(_args)
endif()
if(DEFINED FORMAT)
  list(APPEND _args "${FORMAT}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date ${_args}
  OUTPUT_VARIABLE _date OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR _date STREQUAL "")
  message(FATAL_ERROR "build_date.cmake: `date` failed (${_rc})")
endif()
string(REPLACE "\\" "\\\\" _date "${_date}")
string(REPLACE "\"" "\\\"" _date "${_date}")
set(_text "#define ${NAME} \"${_date}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
else()
  set(_old "")
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUT}" "${_text}")
endif()
