/*
 * Runs SubscriptionsRepository on an ApiClient against the fixture's scripted panel, so the
 * request path, the decoding and the passing on of errors are checked together. A test sets the
 * panel's answer with onApi, runs the fetch to its end, then looks at the records, the recorded
 * request or the error.
 */
#include "app/core/subscriptions/subscriptions_repository.h"

#include <gtest/gtest.h>

#include "app/core/records/type_error.h"
#include "tests/app/core/api/api_test_support.h"

namespace talvero {
namespace {

using testsupport::Answer;

class SubscriptionsRepositoryTest : public apitest::PanelFixture {};

nlohmann::ordered_json subscription(const char* id, const char* product) {
  return {{"id", id}, {"product", {{"id", std::string("p-") + id}, {"name", product}}}, {"status", "active"},
          {"isActive", true}};
}

// The ids arrive as s2, s1, so a repository that sorted them would fail here.
TEST_F(SubscriptionsRepositoryTest, ReadsTheListInOrder) {
  panel_.onApi("GET", "/subscriptions/me",
               Answer::json(200, {subscription("s2", "سرویس دوم"), subscription("s1", "سرویس اول")}));
  ApiClient client(config());
  SubscriptionsRepository repository(client);
  auto list = runUntilComplete(repository.fetchMySubscriptions());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "s2");
  EXPECT_EQ(list[0].product.name, "سرویس دوم");
  EXPECT_EQ(list[1].id, "s1");
  // onApi takes the path without /api/app, while the recorded request is looked up by its full
  // path.
  auto requests = panel_.requestsTo("/api/app/subscriptions/me");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].rawQuery, "");
}

TEST_F(SubscriptionsRepositoryTest, WrongShapesFailWithTypeErrorAndApiErrorsPass) {
  ApiClient client(config());
  SubscriptionsRepository repository(client);
  // An object in place of the list, then a list holding one good record and a number: the whole
  // fetch fails, and the good record is not returned alone.
  for (const auto& body : {nlohmann::ordered_json{{"items", nlohmann::ordered_json::array()}},
                           nlohmann::ordered_json{subscription("s1", "x"), 5}}) {
    SCOPED_TRACE(body.dump());
    panel_.onApi("GET", "/subscriptions/me", Answer::json(200, body));
    EXPECT_THROW(runUntilComplete(repository.fetchMySubscriptions()), TypeError);
  }

  panel_.onApi("GET", "/subscriptions/me", Answer::json(503, {{"error", "در دسترس نیست"}}));
  auto error = apitest::errorOf(repository.fetchMySubscriptions());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "در دسترس نیست");
  EXPECT_EQ(error->status, 503);
}

}  // namespace
}  // namespace talvero
