# The application's icons, made at build time from the logo's SVG source with Debian's tools:
# build/icons/ holds the bundle icons (32x32.png, 128x128.png, 128x128@2x.png, icon.icns,
# icon.ico) and hicolor/, the sizes a Linux desktop looks for.

set(LUMICRATE_APP_ID com.quillbin.desktop)
set(LUMICRATE_HOMEPAGE "https://quillbin.com/lumicrate"
    CACHE STRING "The product's web page, named in the AppStream metainfo")
set(LUMICRATE_SCREENSHOT_URL "https://quillbin.com/lumicrate/screenshot.png"
    CACHE STRING "Where the metainfo's screenshot (docs/screenshot.png) is published")

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
find_program(PNG2ICNS png2icns REQUIRED)

set(ICONS_DIR ${CMAKE_BINARY_DIR}/icons)
set(ICON_SIZES 16 24 32 48 64 128 256 512)
set(ICON_FILES ${ICONS_DIR}/32x32.png ${ICONS_DIR}/128x128.png ${ICONS_DIR}/128x128@2x.png
               ${ICONS_DIR}/icon.icns ${ICONS_DIR}/icon.ico
               ${ICONS_DIR}/hicolor/scalable/apps/${LUMICRATE_APP_ID}.svg)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${ICONS_DIR}/hicolor/${size}x${size}/apps/${LUMICRATE_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${ICON_FILES}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-icons ${CMAKE_SOURCE_DIR}/ui/assets/logo.svg ${ICONS_DIR}
          ${LUMICRATE_APP_ID}
  DEPENDS ${CMAKE_SOURCE_DIR}/ui/assets/logo.svg ${CMAKE_SOURCE_DIR}/scripts/make-icons
  COMMENT "Making the application icons"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${ICON_FILES})

