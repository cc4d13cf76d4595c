# (placeholder: pictures, spinner and fonts come here)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/art.qrc "<RCC><qresource prefix=\"/logo\"></qresource></RCC>\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc "<RCC><qresource prefix=\"/fonts\"></qresource></RCC>\n")
qt5_add_resources(TRAVINE_QRC_FILES ${CMAKE_CURRENT_BINARY_DIR}/art.qrc ${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc)
