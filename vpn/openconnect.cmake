list(APPEND TRAVINE_VPN_SOURCES
    openconnectsession.cpp
    openconnectauth.cpp
    vpnscriptlog.cpp
)
