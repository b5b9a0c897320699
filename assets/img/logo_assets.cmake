# The product's logo, drawn at build time into the bundle's data folder.
add_executable(make_logo "${CMAKE_CURRENT_LIST_DIR}/make_logo.cpp")
target_link_libraries(make_logo PRIVATE PkgConfig::GTK3 talvero_warnings m)
add_custom_command(
  OUTPUT "${TALVERO_BUNDLE_DATA}/logo.png"
  COMMAND make_logo "${TALVERO_BUNDLE_DATA}/logo.png" 512
  DEPENDS make_logo
  COMMENT "Drawing data/logo.png")
add_custom_target(app_logo ALL DEPENDS "${TALVERO_BUNDLE_DATA}/logo.png")
install(FILES "${TALVERO_BUNDLE_DATA}/logo.png" DESTINATION ${TALVERO_INSTALL_DIR}/data)
