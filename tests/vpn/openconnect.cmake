travine_add_test(test_openconnect_callbacks SOURCES test_openconnect_callbacks.cpp LIBS travine_vpn LABELS vpn)

# Attempts against a real ocserv gateway in network namespaces (root; skipped otherwise).
add_executable(openconnect_exit_helper test_openconnect_exithelper.cpp)
target_link_libraries(openconnect_exit_helper PRIVATE travine_vpn)
travine_add_test(test_openconnect_session SOURCES test_openconnect_session.cpp LIBS travine_vpn
    LABELS vpn gateway
    WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/run-with-ocserv-gateway.sh
    WRAPPER_ARGS ${CMAKE_SOURCE_DIR}/scripts/ocserv-gateway.sh
    TIMEOUT 180)
add_dependencies(test_openconnect_session openconnect_exit_helper)
# One gateway at a time: the namespaces carry fixed names.
set_tests_properties(test_openconnect_session PROPERTIES RESOURCE_LOCK tvc-gateway)

add_library(travine_openconnect_gatewaywindow STATIC test_openconnect_gatewaywindow.h
    test_openconnect_gatewaywindow.cpp)
target_link_libraries(travine_openconnect_gatewaywindow PUBLIC travine_app travine_test_support Qt5::Test)
travine_add_test(test_openconnect_window SOURCES test_openconnect_window.cpp
    LIBS travine_openconnect_gatewaywindow
    LABELS vpn gateway app
    WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/run-with-ocserv-gateway.sh
    WRAPPER_ARGS ${CMAKE_SOURCE_DIR}/scripts/ocserv-gateway.sh
    TIMEOUT 120)
add_dependencies(test_openconnect_window travine-devservice)
set_tests_properties(test_openconnect_window PROPERTIES RESOURCE_LOCK tvc-gateway)
