/*
 * Checks reviews from the text rules up to a stored review. Plain tests cover counting and cutting
 * a comment by visible characters, and the reading of a stored review into the form's starting
 * values. The fixture tests then drive ReviewForm and ReviewsRepository through an ApiClient
 * against a fake panel: each answer is registered before the call that needs it, and the recorded
 * requests are read afterwards. The last test puts the demo panel behind the same client, so a
 * submitted review has to come back through the repository.
 */
#include <gtest/gtest.h>

#include "app/core/records/type_error.h"
#include "app/store/reviews/grapheme_limit.h"
#include "app/store/reviews/review_form.h"
#include "app/store/reviews/reviews_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero {
namespace {

using std::chrono::milliseconds;
using testsupport::Answer;
using testsupport::waitFor;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The counts are of clusters, not bytes or code points: the family emoji is five code points
// (three people, two joiners) and counts as 1.
TEST(GraphemeLimit, CountsWhatTheReaderSeesAsOneCharacter) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"سلام", 4},
      {"می\u200cشود", 5},                                  // the non-joiner joins the cluster before it
      {"e\u0301", 1},                                      // a letter and its accent
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},   // a family emoji sequence
      {"\U0001F1EE\U0001F1F7", 1},                         // a flag
      {"\U0001F44D\U0001F3FD", 1},                         // a skin tone
      {"\r\n", 1},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(graphemeCount(text), count) << text;
}

TEST(GraphemeLimit, APasteIsCutAtTheLimitWithoutSplittingACluster) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // 999 letters, two families and four letters make 1005 clusters. The first family is the
  // thousandth, so it is kept whole and the rest goes; a cut by code points would end inside it.
  std::string pasted = repeat("a", 999) + family + family + "tail";
  std::string kept = limitReviewComment(pasted);
  EXPECT_EQ(kept, repeat("a", 999) + family);
  EXPECT_EQ(graphemeCount(kept), kReviewCommentLimit);

  // The letter takes two bytes in UTF-8, so a limit applied to bytes would keep 500 letters here,
  // not 1000.
  std::string persian = repeat("خ", 1500);
  EXPECT_EQ(limitReviewComment(persian), repeat("خ", 1000));
  EXPECT_EQ(limitReviewComment("کوتاه"), "کوتاه");
  EXPECT_EQ(truncateGraphemes("abc", 0), "");
  EXPECT_EQ(truncateGraphemes("e\u0301x", 1), "e\u0301");
}

TEST(ReviewPrefill, StoredReviewTable) {
  struct Case {
    const char* body;  // nullptr: no stored review
    std::int64_t rating;
    const char* comment;
  };
  // The rating loses its fraction (4.7 gives 4) but is not forced into 1 to 5: 0 and 7 stay. A
  // null rating gives the default 5 and the comment is still read, while a text rating or one too
  // large for the integer ends the reading with an empty comment.
  const Case cases[] = {
      {R"({"rating": 3, "comment": "خوب بود"})", 3, "خوب بود"},
      {R"({"rating": 4.7})", 4, ""},
      {R"({"rating": 0, "comment": null})", 0, ""},
      {R"({"rating": 7})", 7, ""},
      {R"({"rating": null, "comment": 12})", 5, "12"},
      {R"({"rating": "4", "comment": "خوانده نمی‌شود"})", 5, ""},  // the prefill stops at the rating
      {R"({"rating": 1e300, "comment": "x"})", 5, ""},
      {R"({})", 5, ""},
      {nullptr, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body ? c.body : "none");
    auto prefill = reviewPrefill(c.body ? std::optional(Json::parse(c.body)) : std::nullopt);
    EXPECT_EQ(prefill.rating, c.rating);
    EXPECT_EQ(prefill.comment, c.comment);
  }
}

class ReviewsTest : public apitest::PanelFixture {
 protected:
  ReviewsTest() : client_(config()), repository_(client_) {}
  // The client is declared before the repository because members are built in declaration order
  // and the repository is built from the client.
  ApiClient client_;
  ReviewsRepository repository_;
};

TEST_F(ReviewsTest, StarsAndTitle) {
  // Stars are numbered from 0, so rating 3 fills stars 0 to 2, and tapping star 4 gives rating 5.
  ReviewForm form(repository_, "p", ReviewPrefill{3, "x"});
  EXPECT_TRUE(form.starFilled(2));
  EXPECT_FALSE(form.starFilled(3));
  form.tapStar(4);
  EXPECT_EQ(form.rating(), 5);
  form.tapStar(9);  // no such star
  EXPECT_EQ(form.rating(), 5);
  Product product = parseProduct(Json::parse(R"({"id": "p", "name": "دستیار"})"));
  EXPECT_EQ(reviewDialogTitle(product), "نظر دربارهٔ دستیار");
  EXPECT_EQ(storetest::withoutZwnj(reviews_text::kCommentHint), "تجربهات را بنویس… (اختیاری)");
}

TEST_F(ReviewsTest, ReviewedIdsAndTheStoredReview) {
  // Ids that are not text are turned into text, so 12 and "p-2" can share one set. An object in
  // place of the list is a TypeError, not an empty set.
  panel_.onApi("GET", "/reviews/mine/all", Answer::raw(200, R"([12, "p-2", 12.5, true])", "application/json"));
  EXPECT_EQ(runUntilComplete(repository_.fetchReviewedProductIds()), (std::set<std::string>{"12", "p-2", "12.5", "true"}));
  panel_.onApi("GET", "/reviews/mine/all", Answer::raw(200, R"({"ids": []})", "application/json"));
  EXPECT_THROW(runUntilComplete(repository_.fetchReviewedProductIds()), TypeError);

  panel_.onApi("GET", "/reviews/mine", Answer::raw(200, R"({"rating": 4.7, "comment": "عالی"})", "application/json"));
  // The space and the ampersand have to be escaped on the way out; a bare ampersand would end the
  // productId value early.
  auto prefill = runUntilComplete(loadReviewPrefill(repository_, "p & q"));
  EXPECT_EQ(prefill.rating, 4);
  EXPECT_EQ(prefill.comment, "عالی");
  EXPECT_EQ(panel_.requestsTo("/api/app/reviews/mine").at(0).query.at("productId"), "p & q");
  for (const char* body : {"null", "[]", "\"text\""}) {
    panel_.onApi("GET", "/reviews/mine", Answer::raw(200, body, "application/json"));
    EXPECT_EQ(runUntilComplete(repository_.fetchMyReview("p")), std::nullopt) << body;
  }
  // A failed load does not reach the caller as an exception: the form starts from the default
  // rating instead.
  panel_.onApi("GET", "/reviews/mine", Answer::json(500, {{"error", "x"}}));
  EXPECT_EQ(runUntilComplete(loadReviewPrefill(repository_, "p")).rating, 5);
}

TEST_F(ReviewsTest, SubmitSendsTrimmedValuesAndKeepsThemOnFailure) {
  int changes = 0;
  ReviewForm form(repository_, "p-1", ReviewPrefill{3, "  خوب بود  "}, [&] { ++changes; });
  panel_.onApi("POST", "/reviews", Answer::json(422, {{"error", "امتیاز باید بین ۱ تا ۵ باشد."}}));
  // A refusal makes submit() return false and leaves the form as it was. The comment is trimmed
  // only in the request body, so the user's own text, spaces included, is still there for another
  // try.
  EXPECT_FALSE(runUntilComplete(form.submit()));
  EXPECT_EQ(form.error(), "امتیاز باید بین ۱ تا ۵ باشد.");
  EXPECT_FALSE(form.submitting());
  EXPECT_EQ(form.rating(), 3);
  EXPECT_EQ(form.comment(), "  خوب بود  ");
  EXPECT_EQ(panel_.requestsTo("/api/app/reviews").at(0).body, R"({"productId":"p-1","rating":3,"comment":"خوب بود"})");

  form.setComment(" \n\t ");
  // The 40 ms delay keeps this submission in flight while the second press is tried.
  panel_.onApi("POST", "/reviews", Answer::json(200, {{"ok", true}}).after(milliseconds(40)));
  // The form is passed as a parameter, not captured: the closure is a temporary that is gone after
  // this statement, while the coroutine keeps its parameters. The wait below keeps the form alive
  // until the task has finished with it.
  spawn([](ReviewForm& f) -> Task<void> { co_await f.submit(); }(form));
  EXPECT_TRUE(form.submitting());
  EXPECT_FALSE(runUntilComplete(form.submit()));  // a second press sends nothing
  ASSERT_TRUE(waitFor([&] { return !form.submitting(); }));
  auto sent = panel_.requestsTo("/api/app/reviews");
  // One request is the refused submission and one the delayed one; a third would mean the second
  // press got through.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, R"({"productId":"p-1","rating":3,"comment":""})");
  EXPECT_GE(changes, 4);
}

TEST_F(ReviewsTest, TheDemoPanelKeepsReviewsPerAccount) {
  testsupport::DemoPanel demo;
  // The demo answers have to be in place before the login, which is already a request to the
  // panel.
  demo.install(panel_);
  storetest::loginToDemoPanel(client_, *settings_);
  EXPECT_EQ(runUntilComplete(repository_.fetchReviewedProductIds()), std::set<std::string>{"p-assistant-plus"});
  EXPECT_EQ(runUntilComplete(loadReviewPrefill(repository_, "p-assistant-plus")).rating, 4);
  EXPECT_EQ(runUntilComplete(loadReviewPrefill(repository_, "p-code-helper")).rating, 5);

  ReviewForm form(repository_, "p-code-helper");
  // Star 2 means rating 3, which differs from the default 5, so the value read back below can only
  // come from the submission.
  form.tapStar(2);
  form.setComment("خوب");
  EXPECT_TRUE(runUntilComplete(form.submit()));
  EXPECT_EQ(runUntilComplete(repository_.fetchReviewedProductIds()),
            (std::set<std::string>{"p-assistant-plus", "p-code-helper"}));
  auto stored = runUntilComplete(loadReviewPrefill(repository_, "p-code-helper"));
  EXPECT_EQ(stored.rating, 3);
  EXPECT_EQ(stored.comment, "خوب");
}

}  // namespace
}  // namespace talvero
