talvero_add_test(NAME test_frame_theme_logic SOURCES theme_logic_test.cpp LIBS frame_theme_logic)
talvero_add_test(NAME test_frame_theme_install SOURCES theme_install_test.cpp LIBS frame_theme test_ui_support GTK)
# Needs the system's emoji font (fonts-noto-color-emoji).
talvero_add_test(NAME test_frame_emoji_glyphs SOURCES emoji_glyph_test.cpp LIBS frame_theme test_ui_support GTK)
talvero_add_test(NAME test_frame_focus_ring SOURCES focus_ring_test.cpp LIBS frame_shell_ui store_wallet_ui test_ui_support GTK)
talvero_add_test(NAME test_frame_text_scale SOURCES text_scale_test.cpp
  LIBS frame_login_ui frame_shell_ui frame_root_ui test_panel_world test_ui_support GTK TIMEOUT 180)
add_dependencies(test_frame_text_scale app_logo)
