# cmake --install: the program with its deployment file, the OpenVPN link and the routing
# script in <prefix>/lib/travinevpn (it finds them beside its executable), a command link in
# <prefix>/bin, and a desktop entry with its icon where Linux desktops look for them.
if(WIN32)
    return()
endif()

set(TRAVINE_INSTALL_DIR lib/travinevpn)
set(TRAVINE_DEPLOYMENT_FILE ${CMAKE_SOURCE_DIR}/resources/travinevpn.ini CACHE FILEPATH
    "Deployment file installed beside the program as travinevpn.ini")

install(TARGETS travinevpn RUNTIME DESTINATION ${TRAVINE_INSTALL_DIR})
install(FILES ${TRAVINE_DEPLOYMENT_FILE} DESTINATION ${TRAVINE_INSTALL_DIR} RENAME travinevpn.ini)
install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vpnc-script DESTINATION ${TRAVINE_INSTALL_DIR})
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    message(STATUS \"Installing: \${root}/${TRAVINE_INSTALL_DIR}/openvpn -> ${TRAVINE_SYSTEM_OPENVPN}\")
    file(CREATE_LINK \"${TRAVINE_SYSTEM_OPENVPN}\" \"\${root}/${TRAVINE_INSTALL_DIR}/openvpn\" SYMBOLIC)
    file(MAKE_DIRECTORY \"\${root}/bin\")
    message(STATUS \"Installing: \${root}/bin/travinevpn -> ../${TRAVINE_INSTALL_DIR}/travinevpn\")
    file(CREATE_LINK \"../${TRAVINE_INSTALL_DIR}/travinevpn\" \"\${root}/bin/travinevpn\" SYMBOLIC)
")

install(FILES ${CMAKE_SOURCE_DIR}/resources/install/travinevpn.desktop DESTINATION share/applications)

# The icon is the brand shield of the window's art, framed square.
file(READ ${CMAKE_SOURCE_DIR}/resources/art/shield-mark.svg.in TRAVINE_ICON_SVG)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/art/shield-mark.svg.in)
string(REGEX REPLACE "viewBox=\"[^\"]*\"" "viewBox=\"-10 0 120 120\"" TRAVINE_ICON_SVG "${TRAVINE_ICON_SVG}")
string(REPLACE "@COLOR@" "#A8053D" TRAVINE_ICON_SVG "${TRAVINE_ICON_SVG}")
set(TRAVINE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
file(MAKE_DIRECTORY ${TRAVINE_ICON_DIR})
file(GENERATE OUTPUT ${TRAVINE_ICON_DIR}/travinevpn.svg CONTENT "${TRAVINE_ICON_SVG}")
set(TRAVINE_ICON_PNGS)
foreach(size 48 128 256)
    travine_render_svg(${TRAVINE_ICON_DIR}/travinevpn.svg ${TRAVINE_ICON_DIR}/travinevpn-${size}.png ${size} ${size})
    list(APPEND TRAVINE_ICON_PNGS ${TRAVINE_ICON_DIR}/travinevpn-${size}.png)
    install(FILES ${TRAVINE_ICON_DIR}/travinevpn-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME travinevpn.png)
endforeach()
add_custom_target(travine_icons ALL DEPENDS ${TRAVINE_ICON_PNGS})
install(FILES ${TRAVINE_ICON_DIR}/travinevpn.svg DESTINATION share/icons/hicolor/scalable/apps)
