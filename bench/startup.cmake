# Baseline window for bench/startup.sh, built with the same compiler and flags as travinevpn.
add_executable(travine_minimal_window minimal_window.cpp)
target_link_libraries(travine_minimal_window PRIVATE Qt5::Widgets)
