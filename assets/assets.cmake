# The program's icon and the product's logo, drawn at build time into the
# bundle's data folder by one small generator.
add_executable(make_brand_image "${CMAKE_CURRENT_LIST_DIR}/img/make_brand_image.cpp")
target_link_libraries(make_brand_image PRIVATE PkgConfig::GTK3 talvero_warnings m)

add_custom_command(
  OUTPUT "${TALVERO_BUNDLE_DATA}/app_icon.png"
  COMMAND make_brand_image icon "${TALVERO_BUNDLE_DATA}/app_icon.png" 256
  DEPENDS make_brand_image
  COMMENT "Drawing data/app_icon.png")
add_custom_target(app_icon ALL DEPENDS "${TALVERO_BUNDLE_DATA}/app_icon.png")
install(FILES "${TALVERO_BUNDLE_DATA}/app_icon.png" DESTINATION ${TALVERO_INSTALL_DIR}/data)
install(FILES "${TALVERO_BUNDLE_DATA}/app_icon.png"
  DESTINATION usr/share/icons/hicolor/256x256/apps
  RENAME com.velmarosh.quorvane.png)

add_custom_command(
  OUTPUT "${TALVERO_BUNDLE_DATA}/logo.png"
  COMMAND make_brand_image logo "${TALVERO_BUNDLE_DATA}/logo.png" 512
  DEPENDS make_brand_image
  COMMENT "Drawing data/logo.png")
add_custom_target(app_logo ALL DEPENDS "${TALVERO_BUNDLE_DATA}/logo.png")
install(FILES "${TALVERO_BUNDLE_DATA}/logo.png" DESTINATION ${TALVERO_INSTALL_DIR}/data)
