list(APPEND TRAVINE_VPN_SOURCES
    openvpnrunner.h openvpnrunner.cpp
    openvpnmanagement.h openvpnmanagement.cpp
)

# The runner starts the OpenVPN program found beside the executable; here that is a
# link to the system's program, placed beside the client and the test binaries.
if(NOT WIN32)
    find_program(TRAVINE_SYSTEM_OPENVPN openvpn PATHS /usr/sbin /sbin REQUIRED)
    add_custom_target(travine_openvpn_link
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${TRAVINE_SYSTEM_OPENVPN}
                ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/openvpn
        VERBATIM)
endif()
