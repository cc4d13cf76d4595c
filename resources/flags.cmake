# flags.qrc: the country flags of the flag table (catalogue/flagtable.def), the tag
# icons and the other pictures of the server list, all under the prefix "/logo".
# travine-flagtool scales Debian's flags to the largest size they are shown at
# (45 x 35), doubled for high-density screens, and fails the build when a code of
# the table has no image. The qrc is written at build time, so rcc is run here.
find_file(TRAVINE_ISO_3166_JSON iso_3166-1.json PATHS /usr/share/iso-codes/json NO_DEFAULT_PATH)
find_path(TRAVINE_FLAG_PNG_DIR de.png PATHS /usr/share/iso-flags-png-320x240 NO_DEFAULT_PATH)
if(NOT TRAVINE_ISO_3166_JSON OR NOT TRAVINE_FLAG_PNG_DIR)
    message(FATAL_ERROR "iso_3166-1.json or the flag images are missing: install iso-codes and iso-flags-png-320x240")
endif()

add_executable(travine-flagtool flagtool/flagtool.cpp)
target_include_directories(travine-flagtool PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(travine-flagtool PRIVATE Qt5::Gui)
set_target_properties(travine-flagtool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/flagtool)

# Our own pictures: <alias>=<png> arguments of the tool, each rendered at twice its shown size.
set(catalogue_picture_dir ${CMAKE_CURRENT_BINARY_DIR}/catalogue)
file(MAKE_DIRECTORY ${catalogue_picture_dir})
set(catalogue_pictures)
set(catalogue_picture_files)
foreach(picture
        "icon_free|resources/flags/icon_free.png|70|50"
        "icon_high_speed|resources/flags/icon_high_speed.png|70|50"
        "icon_gaming|resources/flags/icon_gaming.png|70|50"
        "icon_streaming|resources/flags/icon_streaming.png|70|50"
        "location|resources/location.png|30|30"
        "lock_server_icon|resources/lock_server_icon.png|30|30"
        "arrow_up|resources/arrow up.png|20|20"
        "arrow_down|resources/arrow down.png|20|20")
    string(REPLACE "|" ";" fields "${picture}")
    list(GET fields 0 name)
    list(GET fields 1 alias)
    list(GET fields 2 width)
    list(GET fields 3 height)
    set(png ${catalogue_picture_dir}/${name}.png)
    travine_render_svg(${CMAKE_CURRENT_SOURCE_DIR}/catalogue/${name}.svg ${png} ${width} ${height})
    list(APPEND catalogue_pictures "${alias}=${png}")
    list(APPEND catalogue_picture_files ${png})
endforeach()

set(flags_qrc ${CMAKE_CURRENT_BINARY_DIR}/flags.qrc)
set(flags_qrc_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_flags.cpp)
add_custom_command(OUTPUT ${flags_qrc}
    COMMAND travine-flagtool ${TRAVINE_ISO_3166_JSON} ${TRAVINE_FLAG_PNG_DIR} ${CMAKE_CURRENT_BINARY_DIR}/flags
            ${flags_qrc} 90 70 ${catalogue_pictures}
    DEPENDS travine-flagtool ${CMAKE_SOURCE_DIR}/catalogue/flagtable.def ${TRAVINE_ISO_3166_JSON}
            ${catalogue_picture_files}
    COMMENT "Scaling the flags and writing flags.qrc"
    VERBATIM)
add_custom_command(OUTPUT ${flags_qrc_cpp}
    COMMAND ${Qt5Core_RCC_EXECUTABLE} --name flags --output ${flags_qrc_cpp} ${flags_qrc}
    DEPENDS ${flags_qrc} ${catalogue_picture_files}
    COMMENT "Compiling flags.qrc"
    VERBATIM)
set_source_files_properties(${flags_qrc_cpp} PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
list(APPEND TRAVINE_QRC_FILES ${flags_qrc_cpp})
