# Sources of the kernel services, one list for the Linux library
# (platform/ks) and the Windows program (windows/).
set(VEXA_KS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VEXA_KS_SOURCES
  ${VEXA_KS_DIR}/src/ks_imsg.cpp
  ${VEXA_KS_DIR}/src/ks_imsg_text.cpp
  ${VEXA_KS_DIR}/src/ks_prompt.cpp
  ${VEXA_KS_DIR}/src/ks_pfm.cpp
  ${VEXA_KS_DIR}/src/ks_stg.cpp
  ${VEXA_KS_DIR}/src/ks_hash.cpp
  ${VEXA_KS_DIR}/src/ks_strutl.cpp
  ${VEXA_KS_DIR}/src/ks_thr.cpp
  ${VEXA_KS_DIR}/src/ks_fileutl.cpp
  ${VEXA_KS_DIR}/src/ks_fileutl_bw.cpp
  ${VEXA_KS_DIR}/src/ks_fileutl_new.cpp
  ${VEXA_KS_DIR}/src/ks_clp.cpp
  ${VEXA_KS_DIR}/src/ks_date.cpp)
