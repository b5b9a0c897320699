/*
 * Runs the login calls and the profile update against a World, whose panel gives prepared answers,
 * and checks both the requests that went out and the results that came back. Calls given
 * authRepository() only return what the answer holds, while calls given the auth object itself may
 * also change the login status and the stored token. A test sets its answers first, drives the
 * task with runUntilComplete, then looks at the last request to that path.
 */
#include "app/core/session/login_calls.h"

#include <gtest/gtest.h>

#include "app/core/records/type_error.h"
#include "app/core/session/profile_update.h"
#include "tests/app/account/login/login_world.h"

using namespace talvero;
using namespace talvero::logintest;

// A valid phone is 11 ASCII digits starting with 09 once outer white space is dropped, so the rows
// with 10 and 12 digits fail. The row in Persian digits also has 11 and still fails: digits are
// not converted here.
TEST(Phone, Validation) {
  struct Case {
    const char* phone;
    bool valid;
  } cases[] = {
      {"09121234567", true},   {"  09121234567\n", true}, {"0912123456", false},  {"091212345678", false},
      {"9121234567", false},   {"+989121234567", false},  {"08121234567", false}, {"0912123456a", false},
      {"۰۹۱۲۱۲۳۴۵۶۷", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidPhone(c.phone), c.valid) << c.phone;
}

TEST(LoginCalls, RequestCodeSendsThePhoneAloneAndReadsTheTtl) {
  World w("request_code");
  // The queued answers are used up in order, one for each call below. 90.7 is cut to 90, not
  // rounded to 91; an object without ttl gives the default; an array is not an object and raises
  // TypeError.
  w.panel.queueApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 90.7}}));
  w.panel.queueApi("POST", "/auth/request-code", Answer::json(200, {{"ok", true}}));
  w.panel.queueApi("POST", "/auth/request-code", Answer::json(200, nlohmann::ordered_json::array()));
  EXPECT_EQ(runUntilComplete(requestCode(w.auth->authRepository(), "09121234567")), 90);
  EXPECT_EQ(runUntilComplete(requestCode(w.auth->authRepository(), "09121234567")), kDefaultCodeTtlSeconds);
  EXPECT_THROW(runUntilComplete(requestCode(w.auth->authRepository(), "09121234567")), TypeError);
  // Comparing the whole body, not just the phone, makes an extra field fail the test.
  EXPECT_EQ(w.lastTo("/auth/request-code").json(), (nlohmann::ordered_json{{"phone", "09121234567"}}));
}

TEST(LoginCalls, LoginBodiesCarryTheKeyOnlyWhenThereIsOne) {
  World w("bodies");
  w.panel.onApi("POST", "/auth/verify-code", Answer::json(200, kSessionAnswer));
  w.panel.onApi("POST", "/auth/password-login", Answer::json(200, kSessionAnswer));
  auto result = runUntilComplete(verifyCode(w.auth->authRepository(), w.keySource(), "09121234567", "12345"));
  ASSERT_TRUE(std::holds_alternative<LoginSuccess>(result));
  EXPECT_EQ(std::get<LoginSuccess>(result).session.accessToken, "fresh-token");
  auto body = w.lastTo("/auth/verify-code").json();
  EXPECT_EQ(body["phone"], "09121234567");
  EXPECT_EQ(body["code"], "12345");
  EXPECT_EQ(body["devicePublicKey"], "PUBKEY");

  w.publicKey.reset();  // the runner could not give a key
  runUntilComplete(passwordLogin(w.auth->authRepository(), w.keySource(), "09121234567", " "));
  body = w.lastTo("/auth/password-login").json();
  // A single space must arrive as typed; trimming the password would send an empty one.
  EXPECT_EQ(body["password"], " ");
  EXPECT_FALSE(body.contains("devicePublicKey"));
  EXPECT_EQ(w.keyRequests, 2);  // asked afresh for each call
  // The repository call alone does not log in.
  EXPECT_EQ(w.auth->status(), AuthStatus::unknown);
}

TEST(LoginCalls, AnAuthRejectionIsAnOrdinaryError) {
  World w("auth401");
  w.panel.onApi("POST", "/auth/password-login", Answer::json(401, {{"error", "رمز اشتباه است"}}));
  try {
    runUntilComplete(passwordLogin(*w.auth, w.keySource(), "09121234567", "x"));
    FAIL() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message, "رمز اشتباه است");
    EXPECT_EQ(e.status, 401);
  }
  // The 401 reaches the caller only as the exception. It must not also leave a message on the auth
  // object, even though that object was passed in.
  EXPECT_FALSE(w.auth->message().has_value());
  EXPECT_NE(w.auth->status(), AuthStatus::authenticated);
}

TEST(LoginCalls, FreeDeviceSendsThePendingTokenNeverTheStoredOne) {
  World w("free_device");
  // A different token is stored beforehand, so a request that used it would show up in the bearer
  // check below.
  w.secure.items[kAccessTokenKey] = "stored-token";
  w.panel.onApi("POST", "/auth/free-device", Answer::json(200, kSessionAnswer));
  runUntilComplete(freeDeviceAndLogin(*w.auth, w.keySource(), "pending-1", "dev-2"));
  auto request = w.lastTo("/auth/free-device");
  EXPECT_EQ(request.bearerToken(), "pending-1");
  EXPECT_EQ(request.json(), (nlohmann::ordered_json{{"deviceId", "dev-2"}, {"devicePublicKey", "PUBKEY"}}));
  EXPECT_EQ(w.auth->status(), AuthStatus::authenticated);
  EXPECT_EQ(w.secure.items[kAccessTokenKey], "fresh-token");

  // An answer without a pending token must not fall back to the stored one.
  EXPECT_ANY_THROW(runUntilComplete(freeDevice(w.auth->authRepository(), w.keySource(), "", "dev-2")));
  // The count is still 1 from the first call, so the empty token was refused before a request went
  // out. The throw alone would not prove that.
  EXPECT_EQ(w.callsTo("/auth/free-device"), 1u);
}

TEST(ProfileUpdate, PatchesTheFourFieldsAsStrings) {
  World w("patch");
  w.panel.onApi("PATCH", "/profile", Answer::json(200, {{"ignored", 1}}));
  // The arguments are contact id, contact type, first name, last name. All four are text, so
  // swapping two would still compile; the distinct values below catch it.
  runUntilComplete(updateProfile(*w.api, "@sara", "bale", "سارا", "رضایی"));
  auto request = w.lastTo("/profile");
  EXPECT_EQ(request.method, "PATCH");
  auto body = request.json();
  EXPECT_EQ(body.size(), 4u);
  EXPECT_EQ(body["firstName"], "سارا");
  EXPECT_EQ(body["lastName"], "رضایی");
  EXPECT_EQ(body["contactType"], "bale");
  EXPECT_EQ(body["contactId"], "@sara");
}

TEST(ProfileUpdate, Validators) {
  EXPECT_EQ(validateFirstName(""), "نام را وارد کنید");
  EXPECT_EQ(validateLastName("   "), "نام خانوادگی را وارد کنید");
  // A no-break space and a tab count as blank too, not only the plain spaces of the row above.
  EXPECT_EQ(validateContactId("\u00a0\t"), "آیدی را وارد کنید");
  EXPECT_EQ(validateFirstName(" سارا "), std::nullopt);
  EXPECT_EQ(validateContactId("@x"), std::nullopt);
}
