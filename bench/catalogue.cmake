# Server list: building the tree and one search keystroke at 100, 1,000 and 10,000 servers.
add_executable(bench_catalogue bench_catalogue.cpp)
target_link_libraries(bench_catalogue PRIVATE travine_app travine_test_support benchmark::benchmark)
