/*
 * Pins how gift JSON turns into records, how records turn into display text, and which request
 * bodies the repository sends. The first tests hand literal JSON to the parsers and check
 * defaults, dropped values and the shapes that throw TypeError. The look tests pass parsed gifts
 * on to the row, card and history functions, so a parser change can break them too. The repository
 * tests run each coroutine to completion against a fake panel, whose answer for a route must be
 * registered before the call that uses it.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/format/persian_format.h"
#include "app/core/records/type_error.h"
#include "app/store/gifts/gift_look.h"
#include "app/store/gifts/gifts_records.h"
#include "app/store/gifts/gifts_repository.h"
#include "app/store/gifts/gifts_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/text/without_zwnj.h"

namespace talvero {
namespace {

using nlohmann::json;
using testsupport::Answer;
using testsupport::withoutZwnj;

TEST(GiftRecords, OverviewReadsEveryKeyWithItsDefault) {
  // Plans and received each pair a fuller entry with a sparse or oddly typed one, so values that
  // are read and values that fall back are checked in the same parse.
  auto overview = parseGiftsOverview(json::parse(R"({
    "wallet": 120000.9, "myName": "سارا",
    "plans": [
      {"id": "gp-1", "productName": "دستیار", "type": "assistant", "icon": "a.svg", "price": 450000.7,
       "durationDays": 30, "preorder": true},
      {"id": 7, "preorder": "true"}
    ],
    "received": [
      {"id": "g-1", "fromName": "علی", "status": "sent", "message": "  سلام  ", "claimBy": "2024-03-25",
       "canExtend": true, "durationDays": 30.5},
      {"id": "g-2", "status": "claimed", "message": "   ", "claimedAt": "2024-03-20T05:35:00Z", "canExtend": 1}
    ],
    "sent": [
      {"id": "g-3", "phone": "۰۹۱۲ 123 4567", "status": "refunded", "closeReason": "expired", "amount": 380000,
       "sentAt": "yesterday"}
    ]
  })"));
  // Fractions are cut off, not rounded: 120000.9 gives 120000, the price 450000.7 gives 450000,
  // and 30.5 days further down gives 30.
  EXPECT_EQ(overview.wallet, 120000);
  EXPECT_EQ(overview.myName, "سارا");
  ASSERT_EQ(overview.plans.size(), 2u);
  EXPECT_EQ(overview.plans[0].icon, "a.svg");
  EXPECT_EQ(overview.plans[0].price, 450000);
  EXPECT_TRUE(overview.plans[0].preorder);
  // A numeric id is accepted and becomes text, while the missing name and duration fall back to an
  // empty string and 0 instead of failing.
  EXPECT_EQ(overview.plans[1].id, "7");
  EXPECT_EQ(overview.plans[1].productName, "");
  EXPECT_EQ(overview.plans[1].durationDays, 0);
  EXPECT_FALSE(overview.plans[1].preorder);  // only JSON true
  ASSERT_EQ(overview.received.size(), 2u);
  EXPECT_EQ(overview.received[0].message, "سلام");
  EXPECT_EQ(overview.received[0].durationDays, 30);
  EXPECT_TRUE(overview.received[0].canExtend);
  // The next line dereferences the optional, so the test has to stop here if the date was not
  // read.
  ASSERT_TRUE(overview.received[0].claimBy);
  EXPECT_EQ(formatJalaliDate(*overview.received[0].claimBy), "۶ فروردین ۱۴۰۳");  // no zone: local time
  EXPECT_EQ(overview.received[1].message, "");  // all blanks: empty, not none
  EXPECT_FALSE(overview.received[1].canExtend);
  // 05:35 UTC is expected as 09:05, so this check holds only while formatting applies an offset of
  // +03:30.
  EXPECT_EQ(formatDateTime(*overview.received[1].claimedAt), "۱ فروردین ۱۴۰۳، ۰۹:۰۵");
  ASSERT_EQ(overview.sent.size(), 1u);
  // The phone keeps its mixed digit sets and its spaces; parsing does not normalise it.
  EXPECT_EQ(overview.sent[0].phone, "۰۹۱۲ 123 4567");
  EXPECT_EQ(overview.sent[0].closeReason, "expired");
  EXPECT_FALSE(overview.sent[0].sentAt);  // unparsable
  // An absent message gives no value, whereas the all-blank one of g-2 gives an empty string. Code
  // that reads messages has to cope with both.
  EXPECT_FALSE(overview.sent[0].message);
  EXPECT_FALSE(overview.sent[0].isPaid());
}

// Absent and null keys are tolerated, but a wrong type throws for the whole overview, even when it
// sits in a single entry of one list. Text is not converted to a number, so an amount of "10"
// fails. The flags are laxer: in the test above, preorder "true" and canExtend 1 simply read as
// false.
TEST(GiftRecords, ShapesThatFailTheWholeParse) {
  struct Case {
    const char* body;
    bool fails;
  };
  const Case cases[] = {
      {R"({})", false},
      {R"({"plans": null, "received": null, "sent": null, "wallet": null})", false},
      {R"({"wallet": "1000"})", true},
      {R"({"plans": {"id": "x"}})", true},
      {R"({"sent": [{"id": "g", "amount": "10"}]})", true},
      {R"({"sent": [{"id": "g", "message": 5}]})", true},
      {R"({"plans": [{"id": "p", "icon": 3}]})", true},
      {R"({"received": [{"id": "g", "closeReason": false}]})", true},
      {R"({"received": [4]})", true},
      {R"([])", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    if (c.fails) {
      EXPECT_THROW(parseGiftsOverview(json::parse(c.body)), TypeError);
    } else {
      EXPECT_NO_THROW(parseGiftsOverview(json::parse(c.body)));
    }
  }
}

TEST(GiftRecords, ParseLocalDate) {
  const json values = json::parse(R"([null, "2024-03-20T05:35:00Z", "2024-03-20 09:05", "nope", true])");
  // A null pointer, a JSON null, unreadable text and a boolean all give no date, and none of them
  // throws.
  EXPECT_FALSE(parseLocalDate(nullptr));
  EXPECT_FALSE(parseLocalDate(&values[0]));
  EXPECT_EQ(formatDateTime(*parseLocalDate(&values[1])), "۱ فروردین ۱۴۰۳، ۰۹:۰۵");
  // 09:05 local time and 05:35 UTC are the same instant at +03:30. The line before has already
  // dereferenced the second value, so two empty optionals cannot make this pass.
  EXPECT_EQ(parseLocalDate(&values[2]), parseLocalDate(&values[1]));  // local time without a zone
  EXPECT_FALSE(parseLocalDate(&values[3]));
  EXPECT_FALSE(parseLocalDate(&values[4]));
}

// Digits have to be counted by character, not by byte: Persian and Arabic digits take two bytes
// each in UTF-8, so the second case holds 10 digits in 20 bytes.
TEST(GiftRecords, PhoneDigitsCountAllThreeDigitSets) {
  struct Case {
    const char* text;
    int digits;
  };
  // Blanks, hyphens, brackets and the plus sign do not count. "+98 (912) 345 6789" gives 2 + 3 + 3
  // + 4 = 12, and " 0912-345-67 " gives 4 + 3 + 2 = 9.
  const Case cases[] = {
      {"0912 345 678", 10},
      {"۰۹۱۲۳۴۵۶۷۸", 10},
      {"٠٩١٢-٣٤٥-٦٧٨", 10},
      {"09۱۲٣٤5-6٧8", 10},
      {" 0912-345-67 ", 9},
      {"+98 (912) 345 6789", 12},
      {"phone", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(countPhoneDigits(c.text), c.digits);
  }
}

TEST(GiftRecords, SelectedPlanFollowsTheLoadedOverview) {
  GiftsOverview overview = parseGiftsOverview(json::parse(R"({"plans": [{"id": "a"}, {"id": "b"}]})"));
  // A selection survives as long as its plan is still offered. Otherwise the first plan takes
  // over, and with no plans at all the result is empty even if an id was passed in.
  EXPECT_EQ(followSelectedPlan(overview, "b"), "b");
  EXPECT_EQ(followSelectedPlan(overview, "gone"), "a");
  EXPECT_EQ(followSelectedPlan(overview, std::nullopt), "a");
  EXPECT_EQ(followSelectedPlan(GiftsOverview{}, "a"), std::nullopt);
  // A null plan means nothing is selected, so the label asks for a choice. A plan parsed without a
  // price still gets a pay label, with the default price of 0.
  EXPECT_EQ(giftPayLabel(nullptr), gifts_text::kChoosePlan);
  EXPECT_EQ(giftPayLabel(&overview.plans[0]), "پرداخت ۰ تومان");
}

TEST(GiftLook, SentRowPillByStatusAndReason) {
  struct Case {
    const char* gift;
    const char* pill;  // without U+200C
    Tone tone;
    bool dot;
    bool cancellable;
  };
  // Of these cases only the "sent" gifts can be cancelled, and a missing claimBy just shortens
  // their text. The closed gift has no closeReason and shares its pill with the cancelled one; the
  // expired refund has its own wording.
  const Case cases[] = {
      {R"({"status": "sent", "claimBy": "2024-03-25T12:00:00"})", "منتظر تا ۶ فروردین ۱۴۰۳", Tone::warning, true, true},
      {R"({"status": "sent"})", "منتظر", Tone::warning, true, true},
      {R"({"status": "claimed"})", "فعال شد", Tone::success, true, false},
      {R"({"status": "refunded", "closeReason": "expired"})", "فعال نشد؛ مبلغ برگشت", Tone::neutral, false, false},
      {R"({"status": "canceled", "closeReason": "sender"})", "لغو شد؛ مبلغ برگشت", Tone::neutral, false, false},
      {R"({"status": "closed"})", "لغو شد؛ مبلغ برگشت", Tone::neutral, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gift);
    auto row = sentGiftRow(parseGift(json::parse(c.gift)));
    EXPECT_EQ(withoutZwnj(row.pill.text), c.pill);
    EXPECT_EQ(row.pill.tone, c.tone);
    EXPECT_EQ(row.pill.dot, c.dot);
    EXPECT_EQ(row.cancellable, c.cancellable);
  }
  // The subtitle joins date and amount with a middle dot. When sentAt is missing, as in the second
  // gift, the separator goes with the date and only the amount remains.
  auto row = sentGiftRow(parseGift(json::parse(
      R"({"productName": "دستیار", "phone": "09121112233", "amount": 450000, "sentAt": "2024-03-20T12:00:00"})")));
  EXPECT_EQ(row.title, "دستیار برای 09121112233");
  EXPECT_EQ(row.subtitle, "۱ فروردین ۱۴۰۳ · ۴۵۰٬۰۰۰ تومان");
  EXPECT_EQ(sentGiftRow(parseGift(json::parse(R"({"amount": 10})"))).subtitle, "۱۰ تومان");

  // With no claimedAt in the gift, the subtitle is absent rather than an empty string.
  auto claimed = claimedGiftRow(parseGift(json::parse(R"({"productName": "دستیار", "fromName": "علی"})")));
  EXPECT_EQ(claimed.title, "دستیار از علی");
  EXPECT_FALSE(claimed.subtitle);
  EXPECT_EQ(claimed.pill.text, "هدیه گرفتید");
  EXPECT_EQ(claimed.pill.tone, Tone::info);
  EXPECT_FALSE(claimed.pill.dot);
}

TEST(GiftLook, PendingCardAndHistoryPickTheRightGifts) {
  GiftsOverview overview = parseGiftsOverview(json::parse(R"({
    "received": [
      {"id": "r1", "status": "sent", "fromName": "علی", "productName": "دستیار", "durationDays": 30,
       "message": " خوش باشی ", "claimBy": "2024-03-25T12:00:00", "canExtend": true},
      {"id": "r2", "status": "sent", "message": "  "},
      {"id": "r3", "status": "claimed"},
      {"id": "r4", "status": "refunded", "closeReason": "expired"}
    ],
    "sent": [{"id": "s1", "status": "canceled"}]
  })"));
  // Only r1 and r2 have status "sent", and they come back in the order of the overview, which the
  // indexes below rely on.
  auto pending = pendingReceivedGifts(overview);
  ASSERT_EQ(pending.size(), 2u);
  auto card = pendingGiftCard(pending[0]);
  EXPECT_EQ(card.eyebrow, "علی برای شما هدیه فرستاده");
  EXPECT_EQ(card.title, "دستیار · ۳۰ روز");
  EXPECT_EQ(card.text, "«خوش باشی»");
  EXPECT_EQ(withoutZwnj(*card.note), "مهلت فعالسازی: ۶ فروردین ۱۴۰۳");
  EXPECT_TRUE(card.offersExtend);
  // r2's message is blanks only and parses to an empty string, so the card must drop the text
  // instead of showing an empty pair of quotes. Its missing claimBy and canExtend leave out the
  // note and the extend offer.
  auto bare = pendingGiftCard(pending[1]);
  EXPECT_FALSE(bare.text);
  EXPECT_FALSE(bare.note);
  EXPECT_FALSE(bare.offersExtend);

  // The sent list takes the cancelled s1, while the received side contributes only the claimed r3.
  auto history = giftHistory(overview);
  ASSERT_EQ(history.sent.size(), 1u);
  ASSERT_EQ(history.claimed.size(), 1u);
  EXPECT_EQ(history.claimed[0].id, "r3");  // r4 is shown nowhere
  EXPECT_TRUE(giftHistory(GiftsOverview{}).empty());

  GiftPlan plan;
  plan.durationDays = 60;
  plan.price = 600000;
  EXPECT_EQ(giftPlanLine(plan), "۶۰ روز · ۶۰۰٬۰۰۰ تومان");
  plan.preorder = true;
  EXPECT_EQ(withoutZwnj(giftPlanLine(plan)), "۶۰ روز · ۶۰۰٬۰۰۰ تومان · پیشخرید");
}

// The texts with their non-joiners put back read as the panel's texts.
TEST(GiftTexts, NonJoinersOnlyAdded) {
  namespace t = gifts_text;
  // Each pair holds a constant and the same text without U+200C. Equality after stripping shows
  // the wording matches, and the inequality check shows the constant really contains a non-joiner,
  // so a text that needs none does not belong in this table.
  const std::pair<const char*, const char*> cases[] = {
      {t::kLoadError, "خطا در دریافت هدیهها"},
      {t::kSubtitle, "برای دوستتان اشتراک بخرید؛ با پیامک خبردار میشود و خودش فعالش میکند."},
      {t::kNoPlansMessage, "بهمحض باز شدن ظرفیت، همینجا نمایش داده میشود."},
      {t::kPhoneNote, "لازم نیست قبلاً در تالورو ثبتنام کرده باشد."},
      {t::kGiveNote,
       "زمان اشتراک از لحظهای شروع میشود که گیرنده فعالش کند. اگر در مهلت فعال نکند، کل مبلغ به کیف پولتان برمیگردد."},
      {t::kLostAnswer, "پاسخ سرور نرسید. پیش از خریدِ دوباره، «سابقهٔ هدیهها» را همین پایین ببینید."},
      {t::kCancelMessageSuffix, " به کیف پول شما برمیگردد و گیرنده دیگر نمیتواند هدیه را فعال کند."},
      {t::kClaimTitle, "فعالسازی هدیه"},
      {t::kClaimedQueued, "هدیه ثبت شد. با آزاد شدن اولین جا فعال میشود و زمانش از همان لحظه شروع میشود."},
      {t::kClaimedPreorder, "هدیه ثبت شد و بعد از آماده شدن اکانت تحویل میشود؛ زمانش از همان لحظه شروع میشود."},
      {t::kClaimFailed, "فعالسازی هدیه ناموفق بود."},
      {t::kHistoryTitle, "سابقهٔ هدیهها"},
  };
  for (const auto& [text, panelText] : cases) {
    SCOPED_TRACE(panelText);
    EXPECT_EQ(withoutZwnj(text), panelText);
    EXPECT_NE(std::string(text), panelText);
  }
}

class GiftsRepositoryTest : public apitest::PanelFixture {
 protected:
  GiftsRepositoryTest() : client_(config()), repository_(client_) {}

  // Members are constructed in declaration order, so client_ must stay above repository_, which is
  // built from it.
  ApiClient client_;
  GiftsRepository repository_;
};

TEST_F(GiftsRepositoryTest, ActionsSendTheirBodiesInOrder) {
  // The panel's numeric giftId is read as text, so 42 comes back as "42".
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", 42}, {"paymentUrl", "https://pay.example/x"}}));
  auto purchase = runUntilComplete(
      repository_.buyGift("gp-1", "۰۹۱۲ ۳۴۵ ۶۷۸۹", "سارا", "", GiftPaymentMethod::gateway, 450000));
  EXPECT_EQ(purchase.giftId, "42");
  EXPECT_EQ(purchase.paymentUrl, "https://pay.example/x");
  // The body is compared as exact text, which also fixes the key order and shows that the phone's
  // Persian digits and spaces are sent as given. Routes are registered by their short path but
  // looked up by the full one.
  EXPECT_EQ(panel_.requestsTo("/api/app/gifts").back().body,
            R"({"action":"buy","planId":"gp-1","phone":"۰۹۱۲ ۳۴۵ ۶۷۸۹","fromName":"سارا","message":"",)"
            R"("method":"gateway","price":450000})");

  panel_.onApi("POST", "/gifts", Answer::json(200, {{"paymentUrl", nullptr}}));
  purchase = runUntilComplete(repository_.buyGift("gp-1", "09123456789", "a", "b", GiftPaymentMethod::wallet, 1));
  EXPECT_EQ(purchase.giftId, "");
  EXPECT_FALSE(purchase.paymentUrl);

  // A null paymentUrl above means no link, but a number is a wrong type and the TypeError passes
  // through the coroutine to the caller.
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"paymentUrl", 5}}));
  EXPECT_THROW(runUntilComplete(repository_.buyGift("gp-1", "0", "a", "", "gateway", 1)), TypeError);

  panel_.onApi("POST", "/gifts", Answer::raw(200, "", "application/json"));
  runUntilComplete(repository_.postGiftCancel("g-9"));  // the answer is not read
  EXPECT_EQ(panel_.requestsTo("/api/app/gifts").back().body, R"({"action":"cancel","giftId":"g-9"})");

  struct Claim {
    bool extend;
    const char* answer;
    const char* state;
    const char* body;
  };
  // An answer without a state counts as "active", and a numeric state becomes text. The extend
  // flag only changes the mode in the body, "extend" or "new".
  const Claim claims[] = {
      {false, R"({})", "active", R"({"action":"claim","giftId":"g-1","mode":"new"})"},
      {true, R"({"state": "extended"})", "extended", R"({"action":"claim","giftId":"g-1","mode":"extend"})"},
      {false, R"({"state": 3})", "3", R"({"action":"claim","giftId":"g-1","mode":"new"})"},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.answer);
    panel_.onApi("POST", "/gifts", Answer::raw(200, c.answer, "application/json"));
    EXPECT_EQ(runUntilComplete(repository_.postGiftClaim("g-1", c.extend)), c.state);
    EXPECT_EQ(panel_.requestsTo("/api/app/gifts").back().body, c.body);
  }
  // A missing state is tolerated, but an answer that is not an object is rejected.
  panel_.onApi("POST", "/gifts", Answer::raw(200, "[]", "application/json"));
  EXPECT_THROW(runUntilComplete(repository_.postGiftClaim("g-1", false)), TypeError);

  // The error carries both the panel's own message and the HTTP status, so callers can tell
  // failures apart by either.
  panel_.onApi("GET", "/gifts", Answer::json(403, {{"message", "دسترسی ندارید"}}));
  auto error = apitest::errorOf(repository_.fetchGifts());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "دسترسی ندارید");
  EXPECT_EQ(error->status, 403);
}

}  // namespace
}  // namespace talvero
