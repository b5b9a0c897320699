talvero_add_test(NAME test_ui_theme_logic SOURCES theme_logic_test.cpp LIBS ui_theme_logic)
talvero_add_test(NAME test_ui_theme_install SOURCES theme_install_test.cpp LIBS ui_theme test_ui_support GTK)
# Needs the system's emoji font (fonts-noto-color-emoji).
talvero_add_test(NAME test_ui_emoji_glyphs SOURCES emoji_glyph_test.cpp LIBS ui_theme test_ui_support GTK)
talvero_add_test(NAME test_ui_focus_ring SOURCES focus_ring_test.cpp LIBS shell_panel_ui store_wallet_ui test_ui_support GTK)
talvero_add_test(NAME test_ui_text_scale SOURCES text_scale_test.cpp
  LIBS account_login_ui shell_panel_ui shell_root_ui test_panel_world test_ui_support GTK TIMEOUT 180)
add_dependencies(test_ui_text_scale app_logo)
talvero_add_test(NAME test_ui_card_shadow SOURCES card_shadow_test.cpp LIBS ui_theme test_ui_support GTK)
