# Window tests run offscreen; the shell and notice tests run once more under Xvfb,
# where the clipboard, modality and window flags meet a real X server.
set(TRAVINE_WITH_XVFB ${CMAKE_CURRENT_SOURCE_DIR}/with-xvfb.sh)

travine_add_test(test_mainwindow_shell SOURCES test_mainwindow_shell.cpp LIBS travine_app)
travine_add_test(test_notices SOURCES test_notices.cpp LIBS travine_app)
foreach(window_test test_mainwindow_shell test_notices)
    add_test(NAME ${window_test}_xvfb COMMAND ${TRAVINE_WITH_XVFB} $<TARGET_FILE:${window_test}>)
    get_test_property(${window_test} ENVIRONMENT window_test_environment)
    set_tests_properties(${window_test}_xvfb PROPERTIES
        ENVIRONMENT "${window_test_environment}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin LABELS xvfb TIMEOUT 300)
endforeach()

# Starts the real program (single instance, fixed size, start-up failures).
find_package(X11 REQUIRED)
travine_add_test(test_launch SOURCES test_launch.cpp x11windows.h x11windows.cpp LIBS X11::X11
    WRAPPER ${TRAVINE_WITH_XVFB} LABELS xvfb TIMEOUT 300)
add_dependencies(test_launch travinevpn)
