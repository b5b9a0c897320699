// The review dialog under a display.
#include "app/store/reviews/review_dialog.h"

#include <gtest/gtest.h>

#include "app/ui/kit/components.h"
#include "app/ui/nav/modal_host.h"
#include "app/store/reviews/grapheme_limit.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// Sends the text exactly as written, which lets a test answer with a bare null or an empty object.
Answer body(const char* text) { return Answer::raw(200, text, "application/json"); }

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs the real dialog and repository against a scripted panel server. A test changes an answer
// with onApi() before the request it concerns is made, then reads the requests back from the
// server's log.
class ReviewDialogTest : public PageTest<> {
 public:
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_reviews");
    // Default answers: an earlier review with three stars, and a submit that succeeds. Tests
    // replace them where they need something else.
    world->panel.onApi("GET", "/reviews/mine", body(R"({"rating": 3, "comment": "سرعت خوبی دارد"})"));
    world->panel.onApi("POST", "/reviews", Answer::json(200, {{"ok", true}}));
    openWindow(560, 640);
    page = Gtk::make_managed<Gtk::Box>();
    host->pushRoute(*page);
    window->show_all();
    ASSERT_TRUE(waitFor([&] { return page->get_mapped(); }));
    testsupport::runQueued();
    product.id = "p1";
    product.name = "دستیار هوشمند";
  }
  // Opens the dialog and waits until it shows.
  ReviewDialogContent& open() {
    // The fixture is passed as a parameter and not captured, because the lambda object is gone
    // once spawn() returns while the coroutine still waits for the dialog.
    spawn([](ReviewDialogTest* self) -> Task<void> {
      co_await openReviewDialog(*self->page, self->screen.token(), self->product, ReviewsRepository(*self->world->api),
                                [self] { ++self->reviewed; });
      // Reached only when openReviewDialog() has finished, so closed counts finished dialogs,
      // while reviewed counts calls of the callback. The two can change at different times.
      ++self->closed;
    }(this));
    EXPECT_TRUE(waitFor([&] { return host->modalCount() == 1u; }));
    testsupport::runQueued();
    auto contents = findAll<ReviewDialogContent>(*window);
    EXPECT_EQ(contents.size(), 1u);
    return *contents.front();
  }
  std::string text(ReviewDialogContent& dialog) { return dialog.commentField().get_buffer()->get_text(); }

  Gtk::Box* page = nullptr;
  Product product;
  // Its token stands for the screen that asked for the dialog; ending it tells a pending open that
  // the screen has gone.
  Lifetime screen;
  int reviewed = 0, closed = 0;
};

}  // namespace

TEST_F(ReviewDialogTest, PrefilledStarsAndCommentAreSentBack) {
  ReviewDialogContent& dialog = open();
  EXPECT_TRUE(findLabel(*window, "نظر دربارهٔ دستیار هوشمند"));
  EXPECT_EQ(text(dialog), "سرعت خوبی دارد");
  auto stars = dialog.stars();
  ASSERT_EQ(stars.size(), 5u);
  for (int j = 0; j < 5; ++j) {
    auto* icon = dynamic_cast<Icon*>(stars[j]->get_child());
    ASSERT_TRUE(icon);
    // The prefilled rating is 3, so indexes 0 to 2 show the chosen icon and 3 and 4 the other one.
    EXPECT_EQ(icon->icon(), j < 3 ? 0xE838u : 0xE83Au) << j;
  }
  // The actions: a quiet "انصراف" first (at the start), then "ثبت".
  std::vector<std::string> actions;
  for (auto* button : findAll<PanelButton>(dialog)) {
    actions.push_back(button->label().get_text());
    if (actions.size() == 1) EXPECT_TRUE(button->get_style_context()->has_class("quiet"));
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"انصراف", "ثبت"}));
  screenshot(*window, "review_dialog_light");
  setDark(*window, true);
  screenshot(*window, "review_dialog_dark");

  // Index 3 is the fourth star, so the rating sent below must be 4 and not the prefilled 3.
  click(*stars[3]);
  EXPECT_EQ(dynamic_cast<Icon*>(stars[3]->get_child())->icon(), 0xE838u);
  // A comment of spaces alone must be sent as an empty string.
  dialog.commentField().get_buffer()->set_text("   ");
  click(*findButton(*window, "ثبت"));
  ASSERT_TRUE(waitFor([&] { return closed == 1; }));
  EXPECT_EQ(reviewed, 1);
  EXPECT_EQ(host->modalCount(), 0u);
  // Parsed before comparing, so the order of the keys in the request doesn't matter.
  EXPECT_EQ(nlohmann::json::parse(world->lastTo("/reviews").body),
            (nlohmann::json{{"productId", "p1"}, {"rating", 4}, {"comment", ""}}));
}

TEST_F(ReviewDialogTest, TypingAndPastingStopAtTheLimit) {
  // A null answer means there is no earlier review, so the field must start empty.
  world->panel.onApi("GET", "/reviews/mine", body("null"));
  ReviewDialogContent& dialog = open();
  auto buffer = dialog.commentField().get_buffer();
  EXPECT_EQ(text(dialog), "");
  screenshot(*window, "review_dialog_empty_light");

  // A paste longer than the limit keeps its first thousand characters.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  auto clipboard = Gtk::Clipboard::get();
  // 998 letters and two families make exactly 1000 characters, though 1008 code points, so only
  // "tail" is cut off. A limit counted in code points would cut into the families.
  clipboard->set_text(repeat("ب", 998) + family + family + "tail");
  testsupport::runQueued();
  dialog.commentField().grab_focus();
  // Emits the signal that the paste key binding uses. The clipboard's text arrives later through
  // the main loop, hence the wait.
  g_signal_emit_by_name(dialog.commentField().gobj(), "paste-clipboard");
  ASSERT_TRUE(waitFor([&] { return !text(dialog).empty(); }));
  EXPECT_EQ(text(dialog), repeat("ب", 998) + family + family);
  EXPECT_EQ(graphemeCount(text(dialog)), 1000u);

  // At the limit, typing in the middle adds nothing.
  auto middle = buffer->get_iter_at_offset(10);
  buffer->place_cursor(middle);
  buffer->insert_at_cursor("x");
  EXPECT_EQ(text(dialog), repeat("ب", 998) + family + family);

  // Below it, a typed character goes where the cursor is.
  buffer->set_text("سلام");
  buffer->place_cursor(buffer->get_iter_at_offset(2));
  buffer->insert_at_cursor("!");
  EXPECT_EQ(text(dialog), "سل!ام");

  click(*findButton(*window, "ثبت"));
  ASSERT_TRUE(waitFor([&] { return closed == 1; }));
  EXPECT_EQ(nlohmann::json::parse(world->lastTo("/reviews").body)["comment"], "سل!ام");
}

TEST_F(ReviewDialogTest, FailureShowsInTheDialogAndClosingDuringASubmitIsSafe) {
  // Replaces the successful answer, so the first submit is refused with the server's own message.
  world->panel.onApi("POST", "/reviews", Answer::json(422, {{"error", "امتیاز نامعتبر است"}}));
  ReviewDialogContent& dialog = open();
  click(*findButton(*window, "ثبت"));
  ASSERT_TRUE(waitFor([&] { return !findAll<Notice>(*window).empty(); }));
  EXPECT_EQ(findAll<Notice>(*window)[0]->paragraph().get_text(), "امتیاز نامعتبر است");
  EXPECT_EQ(roleOf(findAll<Notice>(*window)[0]->paragraph()), "alert");  // read out as it shows
  EXPECT_EQ(fieldFaults(dialog, false), std::vector<std::string>{});    // the comment is named by its hint
  // A refused submit keeps the dialog and the typed comment, so the user can try again, and the
  // callback isn't run.
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_EQ(text(dialog), "سرعت خوبی دارد");
  EXPECT_EQ(reviewed, 0);

  // Pressed again, then the dialog is closed while the request runs.
  world->panel.onApi("POST", "/reviews", Answer::json(200, {{"ok", true}}).after(250ms));
  auto* submit = dynamic_cast<PanelButton*>(findButton(*window, "ثبت"));
  ASSERT_TRUE(submit);
  click(*submit);
  testsupport::runQueued();
  // While a request runs the button is insensitive, so a second click can't send the review twice.
  EXPECT_TRUE(submit->loading());
  EXPECT_FALSE(submit->is_sensitive());
  click(*findButton(*window, "انصراف"));
  // The dialog closes without waiting for the answer. The callback comes later, so it must not
  // depend on the dialog's widgets still being there.
  ASSERT_TRUE(waitFor([&] { return closed == 1; }));
  EXPECT_EQ(host->modalCount(), 0u);
  ASSERT_TRUE(waitFor([&] { return reviewed == 1; }));  // the page still learns of it
  storetest::roundTrip(*world->api);  // a further submit, had one started, would be in the log before this
  testsupport::runQueued();
  // Two submits: the refused one and the delayed one. The prefill request to /reviews/mine isn't
  // counted here.
  EXPECT_EQ(world->callsTo("/reviews"), 2u);
  EXPECT_EQ(host->modalCount(), 0u);
}

TEST_F(ReviewDialogTest, AScreenGoneDuringThePrefillShowsNoDialog) {
  world->panel.onApi("GET", "/reviews/mine", body("{}").after(150ms));
  // Spawned directly, since open() waits for a dialog that must never appear here. No callback is
  // passed because nothing is submitted.
  spawn([](ReviewDialogTest* self) -> Task<void> {
    co_await openReviewDialog(*self->page, self->screen.token(), self->product, ReviewsRepository(*self->world->api),
                              {});
    ++self->closed;
  }(this));
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/reviews/mine") == 1u; }));  // the prefill is on its way
  // Ended only after the request has been seen, so the screen goes away during the prefill and not
  // before it. The page widget itself still exists.
  screen.end();
  // The task must still run to its end, so that whoever awaits it isn't left hanging.
  ASSERT_TRUE(waitFor([&] { return closed == 1; }));
  EXPECT_EQ(host->modalCount(), 0u);
}
