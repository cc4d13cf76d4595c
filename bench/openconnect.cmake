# AnyConnect set-up time through the window against the openconnect command
# (root; namespaces from scripts/ocserv-gateway.sh): cmake --build . --target run_bench_openconnect
add_executable(bench_openconnect openconnect.cpp)
target_link_libraries(bench_openconnect PRIVATE travine_openconnect_gatewaywindow)
add_custom_target(run_bench_openconnect
    COMMAND ${CMAKE_SOURCE_DIR}/tests/vpn/run-with-ocserv-gateway.sh ${CMAKE_SOURCE_DIR}/scripts/ocserv-gateway.sh
            $<TARGET_FILE:bench_openconnect>
    DEPENDS bench_openconnect travine-devservice
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    USES_TERMINAL)
