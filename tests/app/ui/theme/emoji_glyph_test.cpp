// Emoji in texts (the payment notices' "✅", a gift's message) draw with a
// real glyph, not the missing-glyph box: the bundle's fonts are added to the
// process's configuration without hiding the system's emoji font (Debian's
// fonts-noto-color-emoji, which scripts/install-deps installs).
#include <gtest/gtest.h>
#include <pango/pango.h>

#include "tests/support/main_loop.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

TEST(EmojiGlyphs, DrawWithTheAppFontAndTheSystemEmojiFont) {
  ASSERT_TRUE(uitest::initUi().empty());
  const char* texts[] = {
      "✅",
      "پرداخت انجام شد ✅ هدیه ثبت شد.",
      "تولدت مبارک 🎁🎉",
      "با عشق ❤️",
      "👍🏽",
  };
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  window.add(box);
  std::vector<std::unique_ptr<Gtk::Label>> labels;
  for (const char* text : texts) {
    labels.push_back(std::make_unique<Gtk::Label>(text));
    box.add(*labels.back());
  }
  window.show_all();
  testsupport::waitFor([&] { return labels.back()->get_mapped(); });
  for (const auto& label : labels) {
    SCOPED_TRACE(label->get_text().raw());
    Glib::RefPtr<Pango::Layout> layout = label->get_layout();
    ASSERT_TRUE(layout);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout->gobj()), 0)
        << "drawn as a missing-glyph box (is fonts-noto-color-emoji installed?)";
  }
}

}  // namespace
}  // namespace talvero
