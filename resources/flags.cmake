# (placeholder: flags and catalogue pictures come here)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/flags.qrc "<RCC><qresource prefix=\"/logo\"></qresource></RCC>\n")
qt5_add_resources(TRAVINE_QRC_FILES ${CMAKE_CURRENT_BINARY_DIR}/flags.qrc)
