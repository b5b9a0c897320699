# Fonts in the bundle's data/fonts: Vazirmatn (vendored here, OFL, weights
# 400 to 900), Material Icons and the brand-logo font from the Debian
# packages fonts-material-design-icons-iconfont and fonts-font-awesome, each
# with its licence, so the bundle needs no system font.
set(_fonts_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_fonts_out "${TALVERO_BUNDLE_DATA}/fonts")
set(_fonts_files
  "${_fonts_dir}/Vazirmatn-Regular.ttf"
  "${_fonts_dir}/Vazirmatn-Medium.ttf"
  "${_fonts_dir}/Vazirmatn-SemiBold.ttf"
  "${_fonts_dir}/Vazirmatn-Bold.ttf"
  "${_fonts_dir}/Vazirmatn-ExtraBold.ttf"
  "${_fonts_dir}/Vazirmatn-Black.ttf"
  "${_fonts_dir}/OFL.txt")
set(_material_ttf "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")
set(_material_copyright "/usr/share/doc/fonts-material-design-icons-iconfont/copyright")
set(_brands_ttf "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf")
set(_brands_copyright "/usr/share/doc/fonts-font-awesome/copyright")
foreach(_f ${_material_ttf} ${_brands_ttf})
  if(NOT EXISTS "${_f}")
    message(FATAL_ERROR "Missing ${_f}: install fonts-material-design-icons-iconfont and fonts-font-awesome (scripts/install-deps)")
  endif()
endforeach()

file(MAKE_DIRECTORY "${_fonts_out}")
set(_fonts_installed)
foreach(_f ${_fonts_files} ${_material_ttf} ${_brands_ttf})
  get_filename_component(_name "${_f}" NAME)
  configure_file("${_f}" "${_fonts_out}/${_name}" COPYONLY)
  list(APPEND _fonts_installed "${_fonts_out}/${_name}")
endforeach()
if(EXISTS "${_material_copyright}")
  configure_file("${_material_copyright}" "${_fonts_out}/MaterialIcons-LICENSE.txt" COPYONLY)
  list(APPEND _fonts_installed "${_fonts_out}/MaterialIcons-LICENSE.txt")
endif()
if(EXISTS "${_brands_copyright}")
  configure_file("${_brands_copyright}" "${_fonts_out}/FontAwesome-LICENSE.txt" COPYONLY)
  list(APPEND _fonts_installed "${_fonts_out}/FontAwesome-LICENSE.txt")
endif()
install(FILES ${_fonts_installed} DESTINATION ${TALVERO_INSTALL_DIR}/data/fonts)
