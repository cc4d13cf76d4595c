list(APPEND TRAVINE_VPN_SOURCES
    openconnectsession.cpp
    openconnectauth.cpp
    vpnscriptlog.cpp
)

# The routing script libopenconnect runs sits beside the program and the test binaries.
set(TRAVINE_SYSTEM_VPNC_SCRIPT /usr/share/vpnc-scripts/vpnc-script CACHE FILEPATH
    "vpnc-script that configures the tunnel device")
if(NOT WIN32)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/vpnc-script.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vpnc-script @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
