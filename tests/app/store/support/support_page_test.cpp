// The support page under a display: what only its widgets show.
#include "app/store/support/support_page.h"

#include <gtest/gtest.h>

#include "app/ui/nav/modal_host.h"
#include "engine/plugins.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

const char* kContacts = R"({
  "contacts": [
    {"label": "تلفن پشتیبانی", "value": "021-91001234", "kind": "phone", "url": "tel:+982191001234"},
    {"label": "بله", "handle": "@talvero_support"},
    {"url": ""}
  ],
  "social": [
    {"href": "https://t.me/talvero_support"},
    {"label": "اینستاگرام", "value": "@talvero", "url": "https://instagram.com/talvero"},
    {"label": "یوتیوب", "url": "https://youtube.com/@talvero"}
  ]})";

// Records the addresses handed to the desktop.
struct RecordingLauncher : engine::UrlLauncher {
  std::vector<std::string> opened;
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    opened.push_back(uri);
    done(true);
  }
};

class SupportPageTest : public PageTest<> {
 protected:
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_support");
    launcher = std::make_shared<RecordingLauncher>();
    openWindow(900, 760);
  }
  SupportPage& open() {
    page = Gtk::make_managed<SupportPage>(*world->api, linkOpener(launcher.get()));
    host->pushRoute(*page);
    window->show_all();
    testsupport::runQueued();
    return *page;
  }
  bool loaded() { return !page->model().loading(); }
  std::string snack() {
    Gtk::Widget* current = host->currentSnack();
    if (!current) return {};
    auto labels = findAll<Gtk::Label>(*current);
    return labels.empty() ? std::string() : testsupport::withoutZwnj(labels.front()->get_text().raw());
  }
  // A pointer press and release at the middle of the widget.
  void pointerClick(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*window, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2, x, y);
    clickWindowAt(*window, x, y);
    testsupport::runQueued();
  }
  std::string clipboard() { return Gtk::Clipboard::get()->wait_for_text(); }
  void setClipboard(const std::string& text) {
    Gtk::Clipboard::get()->set_text(text);
    testsupport::runQueued();
  }

  std::shared_ptr<RecordingLauncher> launcher;
  SupportPage* page = nullptr;
};

}  // namespace

TEST_F(SupportPageTest, CardsOpenLinksCopyValuesAndOfferCopyOnlyWithAValue) {
  world->panel.onApi("GET", "/support", Answer::raw(200, kContacts, "application/json"));
  open();
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  ASSERT_TRUE(waitForFrame(*window));  // laid out: a pointer click lands where the card shows
  EXPECT_TRUE(findLabel(*page, "برای هر سؤال یا مشکلی از یکی از راههای زیر با ما در تماس باشید."));
  EXPECT_TRUE(findLabel(*page, "راههای ارتباطی"));
  auto cards = page->cards();
  ASSERT_EQ(cards.size(), 6u);
  auto& phone = *cards[0];
  auto& bale = *cards[1];
  auto& blank = *cards[2];
  auto& telegram = *cards[3];
  EXPECT_TRUE(findLabel(telegram, "https://t.me/talvero_support"));  // the value stands in for the empty label
  EXPECT_FALSE(blank.copyButton());  // no value: no value line and no copy button
  EXPECT_EQ(findAll<Gtk::Label>(blank).size(), 1u);
  ASSERT_TRUE(phone.copyButton());
  EXPECT_EQ(phone.copyButton()->get_tooltip_text(), "کپی");
  auto* value = findLabel(phone, "021-91001234");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->get_direction(), Gtk::TEXT_DIR_LTR);
  screenshot(*window, "support_light");
  setDark(*window, true);
  testsupport::runQueued();
  screenshot(*window, "support_dark");

  // A web address opens outside; the launcher gets it as it is.
  pointerClick(telegram);
  ASSERT_TRUE(waitFor([&] { return launcher->opened.size() == 1; }));
  EXPECT_EQ(launcher->opened[0], "https://t.me/talvero_support");

  // A phone address cannot be opened: the snack says so and nothing launches.
  click(phone.pressTarget());
  ASSERT_TRUE(waitFor([&] { return snack() == "باز کردن این لینک ممکن نشد."; }));
  EXPECT_EQ(launcher->opened.size(), 1u);

  // Its copy button copies the value without opening anything.
  setClipboard("before");
  click(*phone.copyButton());
  testsupport::runQueued();
  EXPECT_EQ(clipboard(), "021-91001234");
  EXPECT_EQ(snack(), "کپی شد");
  EXPECT_EQ(launcher->opened.size(), 1u);

  // A pointer on the copy button of a card with a web address copies only.
  auto& instagram = *cards[4];
  setClipboard("before");
  pointerClick(*instagram.copyButton());
  EXPECT_EQ(clipboard(), "@talvero");
  EXPECT_EQ(launcher->opened.size(), 1u);

  // Without an address the card copies: the handle, or the empty text.
  setClipboard("before");
  click(bale.pressTarget());
  testsupport::runQueued();
  EXPECT_EQ(clipboard(), "@talvero_support");
  setClipboard("before");
  pointerClick(blank);
  testsupport::runQueued();
  EXPECT_EQ(clipboard(), "");
  EXPECT_EQ(snack(), "کپی شد");
  EXPECT_EQ(launcher->opened.size(), 1u);
}

TEST_F(SupportPageTest, LoaderAloneThenErrorRetryAndEmpty) {
  world->panel.onApi("GET", "/support", Answer::json(503, {{"message", "بعداً تلاش کنید"}}).after(150ms));
  open();
  EXPECT_FALSE(page->list().get_visible());  // the loader alone while loading
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(page->list().get_visible());
  EXPECT_TRUE(findLabel(*page, "بعداً تلاش کنید"));
  screenshot(*window, "support_error_light");

  world->panel.onApi("GET", "/support", Answer::raw(200, R"({"contacts": null})", "application/json"));
  auto* retry = findButton(*page, "تلاش مجدد");
  ASSERT_TRUE(retry);
  click(*retry);
  ASSERT_TRUE(waitFor([&] { return loaded() && world->callsTo("/support") == 2; }));
  testsupport::runQueued();
  EXPECT_FALSE(findLabel(*page, "بعداً تلاش کنید"));
  EXPECT_TRUE(findLabel(*page, "راه ارتباطی ثبت نشده"));
  EXPECT_TRUE(findLabel(*page, "بهزودی راههای تماس با پشتیبانی در این صفحه نمایش داده میشوند."));
  setDark(*window, true);
  screenshot(*window, "support_empty_dark");

  world->panel.onApi("GET", "/support", Answer::raw(200, kContacts, "application/json"));
  page->list().refresh();
  ASSERT_TRUE(waitFor([&] { return page->cards().size() == 6u; }));
}
