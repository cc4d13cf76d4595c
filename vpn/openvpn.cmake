list(APPEND TRAVINE_VPN_SOURCES
    openvpnrunner.h openvpnrunner.cpp
)
