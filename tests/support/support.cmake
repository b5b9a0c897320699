# Test support: every tests/support/**/support_sources.cmake declares its own
# targets (fake panel, test CA, stand-in core, UI helpers).
file(GLOB_RECURSE _support_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*support_sources.cmake")
list(SORT _support_fragments)
foreach(_fragment ${_support_fragments})
  include(${_fragment})
endforeach()
