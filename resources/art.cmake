# Our own drawings (art/*.svg) rendered at build time into art.qrc, the spinner animation assembled from
# rendered frames, and the bundled fonts in fonts.qrc.
find_program(IMAGEMAGICK_CONVERT NAMES convert-im6.q16 convert REQUIRED)

set(ART_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/art)
set(ART_BINARY ${CMAKE_CURRENT_BINARY_DIR}/art)
file(MAKE_DIRECTORY ${ART_BINARY})
set(ART_LOGO_ENTRIES "")

# travine_picture(<svg> <name> <width> <height>): the picture ":/logo/resources/<name>".
function(travine_picture svg name width height)
    travine_render_svg(${ART_SOURCE}/${svg} "${ART_BINARY}/${name}" ${width} ${height})
    set(ART_LOGO_ENTRIES "${ART_LOGO_ENTRIES}    <file alias=\"resources/${name}\">art/${name}</file>\n"
        PARENT_SCOPE)
endfunction()

# travine_picture_variant(<template> <name> <width> <height> [<FIELD> <value>]...): the same for a
# drawing template whose @FIELD@ markers are filled in at configure time.
function(travine_picture_variant template name width height)
    set(fields ${ARGN})
    while(fields)
        list(POP_FRONT fields field value)
        set(${field} "${value}")
    endwhile()
    string(MAKE_C_IDENTIFIER "${name}" stem)
    configure_file(${ART_SOURCE}/${template} ${ART_BINARY}/${stem}.svg @ONLY)
    travine_render_svg(${ART_BINARY}/${stem}.svg "${ART_BINARY}/${name}" ${width} ${height})
    set(ART_LOGO_ENTRIES "${ART_LOGO_ENTRIES}    <file alias=\"resources/${name}\">art/${name}</file>\n"
        PARENT_SCOPE)
endfunction()

# Sizes: about twice the size shown; pictures a label shows unscaled or a style sheet uses as
# background are drawn at their shown size.
travine_picture(logo.svg "TravineVPNlogo.png.png" 462 262)
travine_picture(final-logo.svg "travine_vpn_final_logo.png" 251 271)
travine_picture_variant(shield-mark.svg.in "redFinalLogo.png" 302 182 COLOR "#A8053D")
travine_picture_variant(shield-mark.svg.in "greenFinalLogo.png" 282 182 COLOR "#2E9E4F")
travine_picture(background.svg "backround.png" 401 371)
travine_picture(eye-closed.svg "hide.png" 40 40)
travine_picture(eye-open.svg "view.png" 40 40)
travine_picture(menu.svg "checklist_list_menu_icon.png" 48 48)
travine_picture(search.svg "search icon.png" 50 50)
travine_picture(back.svg "back.png" 40 40)
travine_picture(profile.svg "profile icon.png" 62 62)
travine_picture(copy.svg "copy icon.png" 32 32)
travine_picture(logout.svg "logout.png" 40 40)
travine_picture(privacy.svg "privecy policy.png" 40 40)
travine_picture(delete.svg "deleteButton.png" 40 40)
travine_picture(tick.svg "tick icon.png" 122 122)
travine_picture_variant(envelope.svg.in "email icon.png" 140 80 COLOR "#A8053D" VIEWBOX "-3 0 42 24")
travine_picture_variant(envelope.svg.in "email.png" 36 24 COLOR "#7A7A7A" VIEWBOX "0 0 36 24")
travine_picture_variant(power.svg.in "power button.png" 40 40 COLOR "#FFFFFF")
travine_picture_variant(power.svg.in "power button black.png" 40 40 COLOR "#000000")
travine_picture(user.svg "user icon.png" 20 30)
travine_picture(padlock.svg "password.png" 20 30)

travine_render_svg(${ART_SOURCE}/location.svg "${ART_BINARY}/location icon.png" 42 42)

# The busy spinner: 20 frames of 50 ms, one turn per second, looping.
set(SPINNER_FRAMES)
foreach(frame RANGE 19)
    math(EXPR ANGLE "${frame} * 18")
    set(frame_stem ${ART_BINARY}/spinner/frame-${frame})
    configure_file(${ART_SOURCE}/spinner.svg.in ${frame_stem}.svg @ONLY)
    travine_render_svg(${frame_stem}.svg ${frame_stem}.png 50 50)
    list(APPEND SPINNER_FRAMES ${frame_stem}.png)
endforeach()
add_custom_command(OUTPUT ${ART_BINARY}/Spinner-1s-50px.gif
    COMMAND ${IMAGEMAGICK_CONVERT} -delay 5 -loop 0 -dispose Background ${SPINNER_FRAMES}
            ${ART_BINARY}/Spinner-1s-50px.gif
    DEPENDS ${SPINNER_FRAMES} VERBATIM)

# Open Sans stands in for Segoe UI, which cannot be shipped.
set(FONT_ENTRIES "")
foreach(pair "Segoe-UI.ttf=OpenSans-Regular.ttf" "Segoe-UI-Bold.ttf=OpenSans-Bold.ttf"
             "Segoe-UI-Bold-Italic.ttf=OpenSans-BoldItalic.ttf" "Segoe-UI-Italic.ttf=OpenSans-Italic.ttf")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 alias)
    list(GET pair 1 file)
    string(MAKE_C_IDENTIFIER "OPEN_SANS_${file}" found)
    find_file(${found} ${file} PATHS /usr/share/fonts/truetype/open-sans NO_DEFAULT_PATH)
    if(NOT ${found})
        message(FATAL_ERROR "${file} not found: install the package fonts-open-sans")
    endif()
    string(APPEND FONT_ENTRIES "    <file alias=\"resources/fonts/${alias}\">${${found}}</file>\n")
endforeach()

# The .qrc files are rewritten only when their content changes, so rcc does not rerun on every configure.
function(travine_write_qrc name content)
    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
    file(WRITE ${qrc}.in "${content}")
    configure_file(${qrc}.in ${qrc} COPYONLY)
endfunction()

set(SPINNER_ENTRY
    "<file alias=\"resources/Splash and login/Spinner-1s-50px.gif\">art/Spinner-1s-50px.gif</file>")
travine_write_qrc(art "<RCC>
  <qresource prefix=\"/logo\">
${ART_LOGO_ENTRIES}    ${SPINNER_ENTRY}
  </qresource>
  <qresource prefix=\"/\">
    <file alias=\"resources/location icon.png\">art/location icon.png</file>
  </qresource>
</RCC>
")
travine_write_qrc(fonts "<RCC>
  <qresource prefix=\"/fonts\">
${FONT_ENTRIES}  </qresource>
</RCC>
")

qt5_add_resources(TRAVINE_QRC_FILES ${CMAKE_CURRENT_BINARY_DIR}/art.qrc ${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc)
