# OpenVPN set-up time through the window against the openvpn command
# (root; namespaces from scripts/openvpn-gateway.sh): cmake --build . --target run_bench_openvpn
add_executable(bench_openvpn openvpn.cpp)
target_link_libraries(bench_openvpn PRIVATE travine_app travine_test_support)
add_custom_target(run_bench_openvpn
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen TRAVINE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tests/vpn/run-with-openvpn-gateway.sh $<TARGET_FILE:bench_openvpn>
    DEPENDS bench_openvpn travine-devservice
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    USES_TERMINAL)
