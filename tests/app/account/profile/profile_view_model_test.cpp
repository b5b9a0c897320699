/*
 * Drives the profile-completion form's logic and the account page's display texts without any
 * widgets. Each form test puts a Form on its own World, fills the fields through the setters and
 * runs saveProfile() against the fake panel. The outcome is then read from the model's own state,
 * the texts collected in Form::errors and, where requests matter, the panel's log. The last test
 * calls accountView() alone, with no world or panel.
 */
#include "app/account/profile/profile_view_model.h"

#include <gtest/gtest.h>

#include "app/core/records/date_time.h"
#include "tests/app/account/login/login_world.h"

using namespace talvero;
using namespace talvero::logintest;

namespace {
// errors stands before vm so that it is made first and destroyed last, as the callback appends to
// it. That callback holds this Form's address, so a Form must stay where it was made.
struct Form {
  std::vector<std::string> errors;
  ProfileCompletionViewModel vm;
  explicit Form(World& w) : vm(*w.auth, [this](const std::string& t) { errors.push_back(t); }) {}
};
}  // namespace

TEST(ProfileForm, BlankFieldsAreRefusedBeforeAnyCall) {
  World w("form_blank");
  Form form(w);
  form.vm.setFirstName("سارا");
  form.vm.setLastName("   ");
  form.vm.setContactId("@sara");
  runUntilComplete(form.vm.saveProfile());
  EXPECT_EQ(form.vm.errors().lastName, "نام خانوادگی را وارد کنید");
  EXPECT_FALSE(form.vm.errors().firstName);
  EXPECT_FALSE(form.vm.errors().contactId);
  EXPECT_FALSE(form.vm.busy());
  w.roundTrip();
  EXPECT_EQ(w.panel.requestCount(), 1u);  // the round trip alone
}

TEST(ProfileForm, SavesTrimmedFieldsThenReloadsTheProfile) {
  World w("form_save");
  w.panel.onApi("PATCH", "/profile", Answer::json(200, nlohmann::ordered_json::object()).after(40ms));
  w.panel.clearRequests();
  Form form(w);
  EXPECT_EQ(form.vm.messenger(), "telegram");
  EXPECT_EQ(form.vm.contactLabel(), "آیدی تلگرام");
  form.vm.setFirstName("  سارا ");
  form.vm.setLastName("رضایی");
  form.vm.setContactId(" @sara_r ");
  form.vm.setMessenger("bale");
  EXPECT_EQ(form.vm.contactLabel(), "آیدی بله");
  EXPECT_EQ(form.vm.contactId(), " @sara_r ");  // kept across the switch
  spawn(form.vm.saveProfile());
  // The first save is still waiting for its 40 ms answer here. The second must send nothing, which
  // the count of two requests below (one PATCH, one GET) shows.
  spawn(form.vm.saveProfile());  // a double press
  EXPECT_TRUE(form.vm.busy());
  ASSERT_TRUE(waitFor([&] { return !form.vm.busy(); }));
  EXPECT_TRUE(form.errors.empty());
  auto requests = w.panel.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PATCH");
  auto body = requests[0].json();
  EXPECT_EQ(body["firstName"], "سارا");
  EXPECT_EQ(body["contactId"], "@sara_r");
  EXPECT_EQ(body["contactType"], "bale");
  EXPECT_EQ(requests[1].method, "GET");  // the profile reload
  EXPECT_TRUE(w.auth->profile().has_value());
}

TEST(ProfileForm, SaveFailuresShowTheirText) {
  World w("form_fail");
  // Queued answers are used up in order: the first save gets the 422, the second the dropped
  // connection.
  w.panel.queueApi("PATCH", "/profile", Answer::json(422, {{"message", "آیدی تکراری است"}}));
  w.panel.queueApi("PATCH", "/profile", Answer::dropConnection());
  Form form(w);
  form.vm.setFirstName("a");
  form.vm.setLastName("b");
  form.vm.setContactId("c");
  runUntilComplete(form.vm.saveProfile());
  runUntilComplete(form.vm.saveProfile());
  ASSERT_EQ(form.errors.size(), 2u);
  EXPECT_EQ(form.errors[0], "آیدی تکراری است");
  EXPECT_EQ(form.errors[1], kApiConnectionErrorText);  // the client's own text for no answer
  EXPECT_EQ(form.vm.firstName(), "a");
  EXPECT_FALSE(form.vm.busy());
}

TEST(ProfileForm, ASessionEndedBySaveShowsNoSnack) {
  World w("form_401");
  w.panel.onApi("PATCH", "/profile", Answer::json(401, {{"message", "توکن نامعتبر"}}));
  Form form(w);
  form.vm.setFirstName("a");
  form.vm.setLastName("b");
  form.vm.setContactId("c");
  runUntilComplete(form.vm.saveProfile());
  EXPECT_EQ(w.auth->status(), AuthStatus::unauthenticated);
  // front() is not reached on an empty vector: the streamed part runs only when the check fails,
  // and then there is a text.
  EXPECT_TRUE(form.errors.empty()) << form.errors.front();
  EXPECT_FALSE(form.vm.busy());
}

TEST(AccountView, Texts) {
  UserProfile p;
  p.createdAt = *parseIsoDateTime("2024-03-20T12:00:00");
  p.totalSpent = 1250000;
  p.purchaseCount = 12;
  auto v = accountView(p);
  EXPECT_EQ(v.displayName, "کاربر تالورو");
  EXPECT_EQ(v.phone, "—");
  EXPECT_EQ(v.contactId, "—");
  EXPECT_EQ(v.messengerLabel, "تلگرام");
  EXPECT_EQ(v.totalSpent, "۱٬۲۵۰٬۰۰۰ تومان");
  EXPECT_EQ(v.purchaseCount, "۱۲");
  EXPECT_EQ(v.joinedDate, "۱ فروردین ۱۴۰۳");
  EXPECT_EQ(v.memberSince, "عضو از ۱ فروردین ۱۴۰۳");
  p.lastName = "رضایی";
  // A messenger the view does not know gets the same label as the untouched profile above.
  p.contactType = "whatsapp";
  p.phone = "09121234567";
  v = accountView(p);
  EXPECT_EQ(v.displayName, "رضایی");
  EXPECT_EQ(v.messengerLabel, "تلگرام");
  EXPECT_EQ(v.phone, "09121234567");
  p.contactType = "bale";
  EXPECT_EQ(accountView(p).messengerLabel, "بله");
}
