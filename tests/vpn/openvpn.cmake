travine_add_test(test_openvpnmanagement SOURCES test_openvpnmanagement.cpp LIBS travine_vpn LABELS vpn)
travine_add_test(test_openvpnconnection SOURCES test_openvpnconnection.cpp LIBS travine_vpn LABELS vpn)
# Kept away from the OpenVPN link in bin/, so that a start finds no program.
set_target_properties(test_openvpnconnection PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/without-openvpn)
travine_add_test(test_openvpnrunner SOURCES test_openvpnrunner.cpp test_openvpngateway.h LIBS travine_vpn
    LABELS vpn root WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/run-with-openvpn-gateway.sh TIMEOUT 300)
travine_add_test(test_openvpnwindow SOURCES test_openvpnwindow.cpp test_openvpngateway.h LIBS travine_app
    LABELS vpn root xvfb WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/run-with-openvpn-gateway.sh WRAPPER_ARGS --x11
    TIMEOUT 400)
add_dependencies(test_openvpnwindow travine-devservice)
