# The program's icon, drawn at build time into the bundle's data folder.
add_executable(make_app_icon "${CMAKE_CURRENT_LIST_DIR}/img/make_app_icon.cpp")
target_link_libraries(make_app_icon PRIVATE PkgConfig::GTK3 talvero_warnings m)
add_custom_command(
  OUTPUT "${TALVERO_BUNDLE_DATA}/app_icon.png"
  COMMAND make_app_icon "${TALVERO_BUNDLE_DATA}/app_icon.png" 256
  DEPENDS make_app_icon
  COMMENT "Drawing data/app_icon.png")
add_custom_target(app_icon ALL DEPENDS "${TALVERO_BUNDLE_DATA}/app_icon.png")
install(FILES "${TALVERO_BUNDLE_DATA}/app_icon.png" DESTINATION ${TALVERO_INSTALL_DIR}/data)
install(FILES "${TALVERO_BUNDLE_DATA}/app_icon.png"
  DESTINATION usr/share/icons/hicolor/256x256/apps
  RENAME com.velmarosh.quorvane.png)
