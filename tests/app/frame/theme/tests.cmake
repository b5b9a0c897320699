talvero_add_test(NAME test_frame_theme_logic SOURCES theme_logic_test.cpp LIBS frame_theme_logic)
talvero_add_test(NAME test_frame_theme_install SOURCES theme_install_test.cpp LIBS frame_theme test_ui_support GTK)
# Needs the system's emoji font (fonts-noto-color-emoji).
talvero_add_test(NAME test_frame_emoji_glyphs SOURCES emoji_glyph_test.cpp LIBS frame_theme test_ui_support GTK)
