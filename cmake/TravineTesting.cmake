# travine_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [WRAPPER <script> [WRAPPER_ARGS <args...>]] [TIMEOUT <seconds>])
# Builds one QtTest executable and registers it with CTest. WRAPPER runs the
# test binary through a script (network namespaces, Xvfb) that receives the
# binary path as its last argument.
function(travine_add_test name)
    cmake_parse_arguments(T "" "WRAPPER;TIMEOUT" "SOURCES;LIBS;LABELS;WRAPPER_ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test travine_test_support ${T_LIBS})
    if(T_WRAPPER)
        add_test(NAME ${name} COMMAND ${T_WRAPPER} ${T_WRAPPER_ARGS} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TRAVINE_SOURCE_DIR=${CMAKE_SOURCE_DIR};TRAVINE_BINARY_DIR=${CMAKE_BINARY_DIR}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
endfunction()
