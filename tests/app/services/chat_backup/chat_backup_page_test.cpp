// The chat-backup reader under a display: what only its widgets show.
#include "app/services/chat_backup/chat_backup_page.h"

#include <gtest/gtest.h>

#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// The tappable card around a label.
Gtk::Widget& cardOf(Gtk::Label* label) {
  EXPECT_TRUE(label);
  // Climbs from the label to the nearest button above it; a label with no button above it comes
  // back itself.
  Gtk::Widget* w = label;
  while (w && !dynamic_cast<Gtk::Button*>(w)) w = w->get_parent();
  return w ? *w : *label;
}

Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// A and B share a product, so the title is what tells A apart; its outer spaces are there to be
// trimmed. A's 12 days are expected as a day count, B's 9500 as "no end date".
const char* kSubscriptions = R"([
  {"id": "A", "product": {"id": "p1", "name": "دستیار پلاس"}, "isActive": true, "daysRemaining": 12,
   "title": "  دستیار من  "},
  {"id": "B", "product": {"id": "p1", "name": "دستیار پلاس"}, "isActive": true, "daysRemaining": 9500}])";
// The second conversation has neither title nor count, so its card must fall back to "گفتگو" and
// "۰ پیام".
const char* kList = R"([
  {"conversationId": "0b6e2f4a-1c3d-4e5f-8a9b-0c1d2e3f4a5b", "title": "برنامهٔ سفر به شیراز", "messageCount": 12},
  {"conversationId": "c2"}])";

class ChatBackupPageTest : public PageTest<> {
 protected:
  // No page is made yet, so a test can still replace one of these answers, such as the status,
  // before it opens its page.
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_chat_backup");
    world->panel.onApi("GET", "/chat-backup/status", body(R"({"entitled": true})"));
    world->panel.onApi("GET", "/subscriptions/me", body(kSubscriptions));
    world->panel.onApi("GET", "/chat-backup/me", body(kList));
    openWindow(900, 900);
  }
  ChatBackupPage& open(bool embedded) {
    // The products callback only counts its calls, while the route callback pushes onto the real
    // host, so tests can check routeCount() and currentRoute().
    page = Gtk::make_managed<ChatBackupPage>(*world->api, [this] { ++products; },
                                             [this](Gtk::Widget& route) { host->pushRoute(route); });
    pageWindow->show(*page, embedded);
    return *page;
  }
  void shots(const std::string& name) { pageWindow->shots(name); }

  ChatBackupPage* page = nullptr;
  int products = 0;
};

}  // namespace

TEST_F(ChatBackupPageTest, ChooseAListThenReadAConversation) {
  open(true);
  // The wait ends when the model has the status; the widgets may follow in queued work, so the
  // queue is run before labels are looked up.
  ASSERT_TRUE(waitFor([&] { return page->model().entitled().has_value(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "گفتگوهای کدام اشتراک؟"));
  EXPECT_TRUE(findLabel(*page, "دستیار من"));
  EXPECT_TRUE(findLabel(*page, "۱۲ روز مانده"));
  EXPECT_TRUE(findLabel(*page, "بدون تاریخ پایان"));
  // Nothing is chosen yet, so there is nothing to change; the action appears once A's list is
  // open.
  EXPECT_FALSE(isShown(page->changeAction()));

  click(cardOf(findLabel(*page, "دستیار من")));
  ASSERT_TRUE(waitFor([&] { return page->model().conversations().has_value(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "برنامهٔ سفر به شیراز"));
  EXPECT_TRUE(findLabel(*page, "۱۲ پیام"));
  EXPECT_TRUE(findLabel(*page, "گفتگو"));
  EXPECT_TRUE(findLabel(*page, "۰ پیام"));
  EXPECT_TRUE(isShown(page->changeAction()));
  shots("chat_backup_list");

  // The change action brings the chooser back.
  click(page->changeAction());
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "گفتگوهای کدام اشتراک؟"));
  click(cardOf(findLabel(*page, "دستیار من")));
  ASSERT_TRUE(waitFor([&] { return page->model().conversations().has_value(); }));
  testsupport::runQueued();

  // Open one: its own route; the text is shown as written, never as markup.
  std::string big = "آغاز ";
  while (big.size() < 200 * 1024) big += "word" + std::to_string(big.size() % 97) + (big.size() % 13 ? " " : "\n");
  // The loop above stops once the text reaches 200 * 1024 = 204800 bytes, with a newline instead
  // of a space wherever the size was a multiple of 13. The message that carries it has no role,
  // which must read as the assistant's.
  nlohmann::json conversation = {
      {"messages",
       {{{"role", "user"}, {"text", "برای سفر به شیراز برنامه بده. <b>سه روز</b> & <i>ارزان</i>"}},
        {{"role", "assistant"}, {"text", "روز اول: حافظیه و باغ ارم. روز دوم: تخت جمشید."}},
        {{"text", big}}}}};
  // Registered before the tap, because opening the reader is what sends this request.
  world->panel.onApi("GET", "/chat-backup/0b6e2f4a-1c3d-4e5f-8a9b-0c1d2e3f4a5b", Answer::json(200, conversation));
  const std::size_t routes = host->routeCount();
  click(cardOf(findLabel(*page, "برنامهٔ سفر به شیراز")));
  // Checked without waiting: the tap itself must push the route, before the messages have arrived.
  ASSERT_EQ(host->routeCount(), routes + 1);
  auto* reader = dynamic_cast<ChatConversationPage*>(host->currentRoute());
  ASSERT_TRUE(reader);
  ASSERT_TRUE(waitFor([&] { return reader->model().messages().has_value(); }));
  testsupport::runQueued();
  // The subscription chosen in the list has to travel with the conversation's own request.
  EXPECT_EQ(world->lastTo("/chat-backup/0b6e2f4a-1c3d-4e5f-8a9b-0c1d2e3f4a5b").query.at("subscriptionId"), "A");
  auto bubbles = reader->bubbles();
  ASSERT_EQ(bubbles.size(), 3u);
  EXPECT_TRUE(bubbles[0]->fromUser());
  EXPECT_FALSE(bubbles[2]->fromUser());
  EXPECT_EQ(bubbles[0]->text(), "برای سفر به شیراز برنامه بده. <b>سه روز</b> & <i>ارزان</i>");
  EXPECT_FALSE(bubbles[0]->usesMarkup());
  EXPECT_FALSE(bubbles[0]->isLong());
  EXPECT_TRUE(bubbles[2]->isLong());
  EXPECT_EQ(bubbles[2]->text(), big);
  EXPECT_TRUE(findLabel(*bubbles[0], "شما"));
  EXPECT_TRUE(findLabel(*bubbles[1], "ChatGPT"));
  // The user's bubble on the left, the assistant's on the right, within 82 % of the window.
  int ux = 0, uy = 0, ax = 0, ay = 0;
  // Each bubble's origin is translated into window coordinates, since positions relative to
  // different parents could not be compared.
  bubbles[0]->translate_coordinates(*window, 0, 0, ux, uy);
  bubbles[1]->translate_coordinates(*window, 0, 0, ax, ay);
  EXPECT_LT(ux, ax);
  // The long message is measured because its text would fill whatever width it got. In a window
  // 900 wide the limit is 900 * 82 / 100 = 738.
  EXPECT_LE(bubbles[2]->get_allocated_width(), window->get_allocated_width() * 82 / 100);
  shots("chat_backup_reader");
}

// Each message reads in its own direction: an English question (or a text
// whose first letter is Latin) ends on the right of where it starts, with its
// "?" last; a Persian one ends on the left.
TEST_F(ChatBackupPageTest, MessagesReadInTheirOwnDirection) {
  struct Case {
    std::string text;
    bool endsRight;
  };
  // In the third text the Persian word runs right to left, but it is placed after "GPT-4", so its
  // "؟" still lies to the right of the "G".
  const Case cases[] = {{"Why does it fail?", true}, {"چرا کار نمی‌کند؟", false}, {"GPT-4 چیست؟", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ChatMessage message;
    message.text = c.text;
    message.fromUser = true;
    auto* bubble = Gtk::make_managed<ChatBubble>(message);
    // A window per case, destroyed at the end of the pass, so that each bubble is laid out alone;
    // without being shown it would have no real allocation to measure.
    Gtk::Window shown;
    shown.set_default_size(500, 200);
    shown.add(*bubble);
    shown.show_all();
    testsupport::runQueued();
    Gtk::Label* text = findLabel(*bubble, c.text);
    ASSERT_NE(text, nullptr);
    auto layout = text->get_layout();
    // Pango indexes by byte, so this steps back one whole UTF-8 character from the end. "Why does
    // it fail?" has 17 bytes and gives 16; a closing "؟" takes two bytes and gives the size minus
    // 2.
    const int last = static_cast<int>(g_utf8_prev_char(c.text.c_str() + c.text.size()) - c.text.c_str());
    // Both values are in Pango units; only their order matters, so they are not converted to
    // pixels.
    const int start = layout->index_to_pos(0).get_x(), end = layout->index_to_pos(last).get_x();
    EXPECT_EQ(end > start, c.endsRight) << "first at " << start << ", last at " << end;
  }
  ChatMessage english;
  // With the "?" this is 11 bytes over the limit, enough to get the long form, whose text view
  // must also take its direction from the text.
  english.text = std::string(kLongMessageBytes + 10, 'a') + "?";
  ChatBubble longOne(english);
  ASSERT_TRUE(longOne.isLong());
  EXPECT_EQ(findAll<Gtk::TextView>(longOne).front()->get_direction(), Gtk::TEXT_DIR_LTR);
}

TEST_F(ChatBackupPageTest, NotEntitledLeadsToTheProducts) {
  world->panel.onApi("GET", "/chat-backup/status", body(R"({"entitled": false})"));
  open(true);
  // Comparing the optional with false holds only once an answer is in; an empty optional does not
  // equal false.
  ASSERT_TRUE(waitFor([&] { return page->model().entitled() == false; }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "قابلیت پشتیبان چت"));
  auto* go = findButton(*page, "رفتن به محصولات");
  ASSERT_TRUE(go);
  screenshot(*window, "chat_backup_promo_light");
  click(*go);
  EXPECT_EQ(products, 1);
  EXPECT_FALSE(findLabel(*page, "گفتگوهای کدام اشتراک؟"));
  // The refusal must end the load at the status, before any subscription is asked for.
  EXPECT_EQ(world->callsTo("/subscriptions/me"), 0u);
}

// Pushed over the panel (the phone): the change action sits in the page's
// app bar, and "رفتن به محصولات" closes this page and does nothing else.
TEST_F(ChatBackupPageTest, PushedThePageKeepsItsActionInTheAppBarAndGoingToProductsOnlyPops) {
  auto* panel = Gtk::make_managed<Gtk::Label>("پنل");
  pageWindow->show(*panel);
  // Used twice: each call makes a new page and points the fixture's page at it, so later lines
  // read the page pushed last.
  const auto pushed = [&] {
    page = Gtk::make_managed<ChatBackupPage>(*world->api, [this] { ++products; },
                                             [this](Gtk::Widget& route) { host->pushRoute(route); });
    pushPage(*panel, *page);
    testsupport::runQueued();
  };
  pushed();
  ASSERT_TRUE(waitFor([&] { return page->model().entitled().has_value(); }));
  // A subscription has to be chosen first, since the change action is shown only then.
  click(cardOf(findLabel(*page, "دستیار من")));
  ASSERT_TRUE(waitFor([&] { return page->model().conversations().has_value(); }));
  testsupport::runQueued();
  ASSERT_TRUE(page->frame().showsAppBar());
  Gtk::Widget& change = page->changeAction();
  EXPECT_TRUE(isShown(change));
  EXPECT_TRUE(change.is_ancestor(page->frame().appBar()));
  int shownChangeActions = 0;
  for (auto* button : findAll<Gtk::Button>(*page)) {
    // Each comparison adds 0 or 1, counting the visible buttons with this tooltip. A second one in
    // the page's body would make it 2.
    shownChangeActions += button->get_tooltip_text() == "تغییر اشتراک" && isShown(*button);
  }
  EXPECT_EQ(shownChangeActions, 1);
  screenshot(*window, "chat_backup_pushed_light");
  host->popRoute();
  testsupport::runQueued();

  // Replaced between the two pages, so the second one opens as not entitled. Until pushed() runs
  // again, page still points at the popped page and must not be read.
  world->panel.onApi("GET", "/chat-backup/status", body(R"({"entitled": false})"));
  pushed();
  ASSERT_TRUE(waitFor([&] { return page->model().entitled() == false; }));
  testsupport::runQueued();
  // The panel and the pushed page; after the button only the panel may be left.
  ASSERT_EQ(host->routeCount(), 2u);
  click(*findButton(*page, "رفتن به محصولات"));
  testsupport::runQueued();
  EXPECT_EQ(host->routeCount(), 1u);
  EXPECT_EQ(host->currentRoute(), static_cast<Gtk::Widget*>(panel));
  EXPECT_EQ(products, 0) << "a pushed page only closes its route";
}
