// The profile-completion and account pages driven against the fake panel.
#include "app/account/profile/account_page.h"
#include "app/account/profile/profile_page.h"

#include <gtest/gtest.h>

#include "app/ui/kit/states.h"
#include "tests/app/account/login/login_world.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::logintest;
using namespace talvero::uitest;

namespace {

// The panel's profile of the sample account, by first name.
Answer profileAnswer(const char* firstName) {
  // Only the first name varies, so the answers for two names differ in that one field. The other
  // values return as display texts in AccountPageShowsTheProfile: 2024-03-20 as 1 Farvardin 1403,
  // 1250000 grouped in threes with Persian digits.
  return Answer::json(200, {{"firstName", firstName},
                            {"lastName", "رضایی"},
                            {"phone", "09121234567"},
                            {"contactType", "bale"},
                            {"contactId", "@sara"},
                            {"createdAt", "2024-03-20T12:00:00"},
                            {"profileComplete", true},
                            {"stats", {{"purchaseCount", 12}, {"totalSpent", 1250000}}}});
}

// Each test makes its own world under its own name, and does so before the page, because both
// pages are built on world->auth.
class ProfilePagesTest : public PageTest<World> {
 protected:
  void SetUp() override { openWindow(480, 860); }
  void show(Gtk::Widget& page) {
    pageWindow->show(page);
    testsupport::runQueued();
  }
  void type(Gtk::Entry& entry, const std::string& text) {
    entry.set_text(text);
    testsupport::runQueued();
  }
};

}  // namespace

TEST_F(ProfilePagesTest, CompletionValidatesOnSaveThenSaves) {
  world = std::make_unique<World>("ui_profile");
  // The one-second delay holds the save in flight long enough for the button's loading state to be
  // seen. The reload that follows is answered by the GET route the world sets up itself.
  world->panel.onApi("PATCH", "/profile", Answer::json(200, nlohmann::ordered_json::object()).after(1000ms));
  auto* page = Gtk::make_managed<ProfileCompletionPage>(
      *world->auth, [](int size) -> Gtk::Widget* { return Gtk::make_managed<IconBadge>(icons::panel, size); });
  show(*page);
  EXPECT_TRUE(findLabel(*window, "تکمیل پروفایل"));
  EXPECT_TRUE(findLabel(*window, "آیدی تلگرام"));
  EXPECT_TRUE(page->selector().segment(0).get_active());
  pageWindow->shots("profile_completion");

  type(page->firstNameField(), "سارا");
  // Three spaces are not empty but must count as blank, so this field and the untouched contact
  // field should both fail.
  type(page->lastNameField(), "   ");
  // Nothing is validated while typing.
  EXPECT_FALSE(findLabel(*window, "نام خانوادگی را وارد کنید"));
  click(page->saveButton());
  auto* lastError = findLabel(*window, "نام خانوادگی را وارد کنید");
  ASSERT_TRUE(lastError);
  EXPECT_TRUE(lastError->get_visible());
  auto* contactError = findLabel(*window, "آیدی را وارد کنید");
  ASSERT_TRUE(contactError);
  EXPECT_TRUE(contactError->get_visible());
  auto* firstError = findLabel(*window, "نام را وارد کنید");
  EXPECT_TRUE(!firstError || !firstError->get_visible());
  screenshot(*window, "profile_completion_errors");
  // A PATCH sent by the refused save would be logged before this request and make the count 2.
  world->roundTrip();
  EXPECT_EQ(world->panel.requestCount(), 1u);  // the round trip alone
  world->panel.clearRequests();

  type(page->lastNameField(), "رضایی");
  type(page->contactField(), "@sara");
  click(page->selector().segment(1));
  EXPECT_EQ(page->contactLabel().get_text(), "آیدی بله");
  EXPECT_TRUE(page->selector().segment(1).get_active());
  EXPECT_FALSE(page->selector().segment(0).get_active());
  click(page->selector().segment(1));  // tapping the selected one keeps it selected
  EXPECT_TRUE(page->selector().segment(1).get_active());
  EXPECT_EQ(page->contactField().get_text(), "@sara");
  click(page->saveButton());
  EXPECT_TRUE(page->saveButton().loading());
  // Busy must last through the reload as well, or the log read below could hold one request
  // instead of two.
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  // The pointer comes from the first save, so this also relies on the page hiding its error label
  // rather than replacing it.
  EXPECT_FALSE(lastError->get_visible());  // the next save validated again
  EXPECT_FALSE(page->lastNameField().get_style_context()->has_class("error"));
  auto requests = world->panel.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PATCH");
  auto body = requests[0].json();
  EXPECT_EQ(body["contactType"], "bale");
  EXPECT_EQ(body["lastName"], "رضایی");
  EXPECT_TRUE(world->auth->profile().has_value());
}

TEST_F(ProfilePagesTest, AccountPageShowsTheProfile) {
  world = std::make_unique<World>("ui_account");
  world->panel.onApi("GET", "/profile", profileAnswer("سارا"));
  auto* page = Gtk::make_managed<AccountPage>(*world->auth);
  show(*page);
  // Looked up afresh on each call, since the page swaps its first child when the profile arrives.
  auto top = [&] { return page->get_children().front(); };
  EXPECT_TRUE(dynamic_cast<Loader*>(top()));
  runUntilComplete(world->auth->loadProfile());
  testsupport::runQueued();
  EXPECT_FALSE(dynamic_cast<Loader*>(top()));
  for (const char* text : {"سارا رضایی", "عضو از ۱ فروردین ۱۴۰۳", "09121234567", "بله", "@sara", "۱۲",
                           "۱٬۲۵۰٬۰۰۰ تومان"}) {
    EXPECT_TRUE(findLabel(*page, text)) << text;
  }
  pageWindow->shots("account_page");
}

// Selecting the section reloads the profile: the same profile leaves the
// page's widgets as they are, a changed one is shown.
TEST_F(ProfilePagesTest, AccountPageRebuildsOnlyForAChangedProfile) {
  world = std::make_unique<World>("ui_account_reload");
  world->panel.onApi("GET", "/profile", profileAnswer("سارا"));
  auto* page = Gtk::make_managed<AccountPage>(*world->auth);
  show(*page);
  runUntilComplete(world->auth->loadProfile());
  // The address marks this build of the page: finding it again means nothing was rebuilt. After
  // the changed profile it is compared but not dereferenced, as that widget may be gone by then.
  Gtk::Widget* built = page->get_children().front();
  ASSERT_FALSE(dynamic_cast<Loader*>(built));
  ASSERT_TRUE(findLabel(*page, "سارا رضایی"));

  runUntilComplete(world->auth->loadProfile());
  // Both loads reached the panel, so the unchanged widget below comes from an equal profile and
  // not from a skipped request.
  EXPECT_EQ(world->panel.requestsTo("/api/app/profile").size(), 2u);
  EXPECT_EQ(page->get_children().front(), built);

  world->panel.onApi("GET", "/profile", profileAnswer("مینا"));
  runUntilComplete(world->auth->loadProfile());
  EXPECT_NE(page->get_children().front(), built);
  EXPECT_TRUE(findLabel(*page, "مینا رضایی"));
  EXPECT_FALSE(findLabel(*page, "سارا رضایی"));
}

// Where an entry draws its text: the gaps between the text and the entry's
// left and right edges.
static std::pair<int, int> textGaps(Gtk::Entry& entry) {
  int x = 0, y = 0;
  entry.get_layout_offsets(x, y);
  int w = 0, h = 0;
  entry.get_layout()->get_pixel_size(w, h);
  // With an entry 300 wide and text 50 wide drawn at x = 240, this gives {240, 10}: right-aligned
  // text has the smaller second number.
  return {x, entry.get_allocated_width() - (x + w)};
}

TEST_F(ProfilePagesTest, NameFieldsKeepLatinTextRightAlignedAndSegmentsCentred) {
  world = std::make_unique<World>("ui_profile_align");
  auto* page = Gtk::make_managed<ProfileCompletionPage>(
      *world->auth, [](int size) -> Gtk::Widget* { return Gtk::make_managed<IconBadge>(icons::panel, size); });
  show(*page);
  // Latin letters run left to right and Persian ones right to left; the side the text sits on must
  // not follow the script.
  for (Gtk::Entry* field : {&page->firstNameField(), &page->lastNameField()}) {
    for (const char* text : {"Sara", "سارا"}) {
      SCOPED_TRACE(text);
      type(*field, text);
      const auto [left, right] = textGaps(*field);
      EXPECT_LT(right, left) << "the text sits at the right edge";
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    auto* label = dynamic_cast<Gtk::Label*>(page->selector().segment(i).get_child());
    ASSERT_TRUE(label);
    // This centres the text inside the label; the gaps below centre the label inside the segment.
    // A label as wide as its segment would give equal gaps at any xalign, so both checks are
    // needed.
    EXPECT_FLOAT_EQ(label->get_xalign(), 0.5f);
    Gtk::Allocation segment = page->selector().segment(i).get_allocation();
    Gtk::Allocation text = label->get_allocation();
    const int leftGap = text.get_x() - segment.get_x();
    // A segment at x = 100, 200 wide, with a label at x = 160, 80 wide, leaves 60 on the left and
    // 300 - 240 = 60 on the right.
    const int rightGap = segment.get_x() + segment.get_width() - (text.get_x() + text.get_width());
    EXPECT_NEAR(leftGap, rightGap, 2);
  }
}

// Every field is read by its label, the contact field by the messenger's
// label of the moment; a field's error is read out as it shows.
TEST_F(ProfilePagesTest, FieldsAreNamedByTheirLabelsAndErrorsAreAlerts) {
  world = std::make_unique<World>("ui_profile_names");
  auto* page = Gtk::make_managed<ProfileCompletionPage>(
      *world->auth, [](int size) -> Gtk::Widget* { return Gtk::make_managed<IconBadge>(icons::panel, size); });
  show(*page);
  EXPECT_EQ(fieldFaults(*window), std::vector<std::string>{});
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& field : accessibleFields(*window)) out.push_back(field.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"نام", "نام خانوادگی", "آیدی تلگرام"}));
  click(page->selector().segment(1));
  EXPECT_EQ(names(), (std::vector<std::string>{"نام", "نام خانوادگی", "آیدی بله"}));
  EXPECT_EQ(fieldFaults(*window), std::vector<std::string>{});

  // The error label was made before it shows: its showing is the announcement.
  int announced = 0;
  // The handlers go on before the first save, so a label created only by that save would go
  // unwatched and leave the count at 0.
  for (auto* label : findAll<Gtk::Label>(*page)) {
    if (roleOf(*label) != "alert") continue;
    // The signal comes for hiding too, with on false, so just the changes to showing are counted.
    g_signal_connect(gtk_widget_get_accessible(GTK_WIDGET(label->gobj())), "state-change::showing",
                     G_CALLBACK(+[](AtkObject*, gchar*, gboolean on, gpointer count) {
                       if (on) ++*static_cast<int*>(count);
                     }),
                     &announced);
  }
  // With both names filled, the contact field is the one fault left, which makes the expected
  // count exactly 1.
  type(page->firstNameField(), "سارا");
  type(page->lastNameField(), "رضایی");
  click(page->saveButton());
  auto* error = findLabel(*window, "آیدی را وارد کنید");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->get_mapped());
  EXPECT_EQ(roleOf(*error), "alert");
  EXPECT_EQ(announced, 1);
  // For the count to reach 2 the label has to be reported as showing anew; leaving it up unchanged
  // would give no signal.
  click(page->saveButton());  // the same fault again is read again
  EXPECT_EQ(announced, 2);
}
