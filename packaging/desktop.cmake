# What makes the program a desktop application, beside its icons (icons.cmake): the launcher
# entry, the AppStream metainfo, where `cmake --install` puts them all, and the Debian package
# that CPack builds from the same install rules.

configure_file(${CMAKE_SOURCE_DIR}/packaging/${LUMICRATE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${LUMICRATE_APP_ID}.metainfo.xml @ONLY)

include(GNUInstallDirs)
install(TARGETS lumicrate lumicrate-cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${LUMICRATE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${LUMICRATE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ICONS_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_PACKAGE_NAME lumicrate)
set(CPACK_PACKAGE_VENDOR "The Lumicrate developers")
set(CPACK_PACKAGE_CONTACT "The Lumicrate developers <lumicrate@quillbin.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Library of prompts for AI image and video generators")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Keeps a personal library of prompts for AI image and video generators, with their "
       "pictures, tags, notes, ratings, folders, templates, style presets and version history, "
       "on this computer only.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lumicrate)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LUMICRATE_HOMEPAGE})
# The libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
