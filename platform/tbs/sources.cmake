# Sources of the tool services, shared by the Linux library (platform/tbs)
# and the Windows program (windows/), which takes the first list only.
set(VEXA_TBS_DIR ${CMAKE_CURRENT_LIST_DIR})
# The shared message table and system error texts (tbs.h).
set(VEXA_TBS_SOURCES
  ${VEXA_TBS_DIR}/src/tbs_msg_table.cpp
  ${VEXA_TBS_DIR}/src/tbs_strerror.cpp)
# Version-extended path names and a watched web browser (tbs_gui.h), for
# the graphical program.
set(VEXA_TBS_GUI_SOURCES
  ${VEXA_TBS_DIR}/src/tbs_pname.cpp
  ${VEXA_TBS_DIR}/src/tbs_web.cpp)
