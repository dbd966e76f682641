# FindXbae: the Xbae matrix widget (Debian's libxbae-dev ships no
# pkg-config file). Defines Xbae_FOUND, Xbae_INCLUDE_DIR, Xbae_LIBRARY and
# the imported target Xbae::Xbae, which brings Motif and Xt along.
find_package(Motif REQUIRED)
find_package(X11 REQUIRED)
find_path(Xbae_INCLUDE_DIR NAMES Xbae/Matrix.h)
find_library(Xbae_LIBRARY NAMES Xbae)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Xbae REQUIRED_VARS Xbae_LIBRARY Xbae_INCLUDE_DIR)
mark_as_advanced(Xbae_INCLUDE_DIR Xbae_LIBRARY)

if(Xbae_FOUND AND NOT TARGET Xbae::Xbae)
  add_library(Xbae::Xbae UNKNOWN IMPORTED)
  set_target_properties(Xbae::Xbae PROPERTIES
    IMPORTED_LOCATION "${Xbae_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Xbae_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${MOTIF_LIBRARIES};${X11_Xt_LIB};${X11_X11_LIB}")
endif()
