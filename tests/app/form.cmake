travine_add_test(test_form SOURCES test_form.cpp LIBS travine_app LABELS app)
# The test builds the window's own form: uic finds it beside the window's sources.
set_property(TARGET test_form PROPERTY AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/app)
