/*
 * Checks how orders and payments become the texts of their lists, from the panel's JSON to number,
 * date, method and status pill. The first tests call the formatting functions directly with tables
 * of inputs. The fixture's tests then set an answer on the fake panel, fetch through a repository
 * and pass the parsed fields to the same functions, so that parsing defaults and labels are
 * checked together. The last test does this with the demo panel's data, which needs a login before
 * the lists are fetched.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/records/type_error.h"
#include "app/store/invoices/invoice_look.h"
#include "app/store/purchase/purchases_repository.h"
#include "app/store/invoices/invoices_texts.h"
#include "app/store/payments/payment_look.h"
#include "app/store/payments/payments_repository.h"
#include "app/store/payments/payments_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero {
namespace {

using testsupport::Answer;
using testsupport::withoutZwnj;

// Dashes are dropped before the cut, so xy12-zw34-qq keeps XY12ZW34 and not XY12-ZW3. The count is
// in characters: the Persian id keeps its six letters and two digits. Capitals follow Unicode,
// where ß becomes SS, and an id with nothing left gives a bare #.
TEST(InvoiceLook, NumberDropsDashesAndKeepsEightCharacters) {
  struct Case {
    const char* id;
    const char* number;
  };
  const Case cases[] = {
      {"xy12-zw34-qq", "#XY12ZW34"},
      {"ab-c", "#ABC"},
      {"abcdefgh", "#ABCDEFGH"},
      {"9f2c41d7-5b8e-4a0c", "#9F2C41D7"},
      {"", "#"},
      {"---", "#"},
      {"فاکتور-۱۲۳۴۵۶۷", "#فاکتور۱۲"},  // eight characters, not eight bytes
      {"éa-ßb", "#ÉASSB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(invoiceNumber(c.id), c.number);
  }
}

// The match is exact and case-sensitive: "Paid" is as unknown as "refunded" or an empty status,
// and these share one neutral label.
TEST(InvoiceLook, StatusPills) {
  struct Case {
    const char* status;
    const char* label;  // without U+200C
    Tone tone;
  };
  const Case cases[] = {
      {"paid", "پرداختشده", Tone::success},   {"pending", "در انتظار پرداخت", Tone::warning},
      {"failed", "ناموفق", Tone::danger},     {"canceled", "لغوشده", Tone::neutral},
      {"refunded", "نامشخص", Tone::neutral},  {"Paid", "نامشخص", Tone::neutral},
      {"", "نامشخص", Tone::neutral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto pill = invoiceStatusLabel(c.status);
    EXPECT_EQ(withoutZwnj(pill.label), c.label);
    EXPECT_EQ(pill.tone, c.tone);
  }
}

// Unknown values are treated differently from invoices: a payment's method or status without a
// label is shown as the panel sent it, with a neutral tone for the status.
TEST(PaymentLook, MethodsAndStatusPills) {
  EXPECT_EQ(paymentMethodLabel("wallet"), "کیف پول");
  EXPECT_EQ(paymentMethodLabel("gateway"), "درگاه");
  EXPECT_EQ(paymentMethodLabel("manual"), "دستی");
  EXPECT_EQ(paymentMethodLabel("crypto"), "crypto");
  EXPECT_EQ(paymentStatusLabel("success").label, "موفق");
  EXPECT_EQ(paymentStatusLabel("success").tone, Tone::success);
  EXPECT_EQ(paymentStatusLabel("failed").label, "ناموفق");
  EXPECT_EQ(paymentStatusLabel("failed").tone, Tone::danger);
  EXPECT_EQ(paymentStatusLabel("pending").label, "pending");  // shown as sent
  EXPECT_EQ(paymentStatusLabel("pending").tone, Tone::neutral);
}

// The app's texts may differ from the expected ones only in U+200C, which is removed before
// comparing. Any other changed character fails.
TEST(ListTexts, NonJoinersOnlyAdded) {
  const std::pair<const char*, const char*> cases[] = {
      {invoices_text::kLoadError, "خطا در دریافت سفارشها"},
      {invoices_text::kEmptyMessage, "پس از اولین خرید، فاکتور آن در این صفحه نمایش داده میشود."},
      {payments_text::kTitle, "پرداختها"},
      {payments_text::kSubtitle, "تراکنشهای ثبتشده روی حساب شما."},
      {payments_text::kLoadError, "خطا در دریافت پرداختها"},
      {payments_text::kEmptyMessage, "هر تراکنشی که از طریق درگاه انجام دهید، همراه با کد پیگیری اینجا ثبت میشود."},
  };
  for (const auto& [text, panelText] : cases) {
    SCOPED_TRACE(panelText);
    EXPECT_EQ(withoutZwnj(text), panelText);
  }
}

class ListsTest : public apitest::PanelFixture {
 protected:
  // Members are built in the order of their declaration, so client_ has to stay declared before
  // the two repositories that are given it.
  ListsTest() : client_(config()), invoices_(client_), payments_(client_) {}

  ApiClient client_;
  PurchasesRepository invoices_;
  PaymentsRepository payments_;
};

// Odd but readable values are repaired row by row, while a wrong type in one row fails the whole
// fetch.
TEST_F(ListsTest, PaymentsReadTheOddRows) {
  panel_.onApi("GET", "/payments", Answer::raw(200, R"([
    {"id": 1, "productName": "دستیار", "amount": 450000.9, "method": "wallet", "status": "failed",
     "ref": "  GW-1  ", "createdAt": "2024-03-20T05:35:00Z"},
    {"amount": null, "method": null, "status": null, "ref": "   ", "createdAt": "later"},
    {"productName": 42, "method": "manual", "status": "pending", "ref": null}
  ])", "application/json"));
  auto list = runUntilComplete(payments_.fetchPayments());
  ASSERT_EQ(list.size(), 3u);
  // The fraction is cut off, not rounded: 450000.9 would otherwise give 450001.
  EXPECT_EQ(list[0].amount, 450000);
  EXPECT_EQ(list[0].ref, "GW-1");
  EXPECT_EQ(listDateText(list[0].createdAt), "۱ فروردین ۱۴۰۳");
  EXPECT_EQ(list[1].productName, "محصول");
  EXPECT_EQ(list[1].amount, 0);
  // A null method reads as gateway and, below, a null status as success. These defaults come from
  // parsing, as the label functions show unknown values unchanged.
  EXPECT_EQ(paymentMethodLabel(list[1].method), "درگاه");
  EXPECT_EQ(paymentStatusLabel(list[1].status).label, "موفق");
  EXPECT_FALSE(list[1].ref);  // blanks: no tracking-code row
  // A createdAt that is no date ends up like a missing one and does not fail the row.
  EXPECT_EQ(listDateText(list[1].createdAt), "—");
  // A number is accepted as a name and turned into text, which is more lenient than the rule for
  // ref further down.
  EXPECT_EQ(list[2].productName, "42");
  EXPECT_FALSE(list[2].ref);
  EXPECT_EQ(panel_.requestsTo("/api/app/payments").at(0).rawQuery, "");

  // Four ways to fail: an object instead of a list, an amount as text, a ref that is a number, and
  // an element that is no object. An amount of "10" is not converted although it looks like a
  // number.
  const char* bad[] = {R"({"items": []})", R"([{"amount": "10"}])", R"([{"ref": 5}])", R"([3])"};
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    panel_.onApi("GET", "/payments", Answer::raw(200, body, "application/json"));
    EXPECT_THROW(runUntilComplete(payments_.fetchPayments()), TypeError);
  }
  panel_.onApi("GET", "/payments", Answer::json(500, {{"error", "خطای سرور"}}));
  // An error status takes another path than malformed data: the error carries the panel's own
  // message.
  EXPECT_EQ(apitest::errorOf(payments_.fetchPayments())->message, "خطای سرور");
}

TEST_F(ListsTest, InvoicesReadTheOrdersOfTheAccount) {
  panel_.onApi("GET", "/purchases/me", Answer::raw(200, R"([
    {"id": "ab-c", "product": {"name": "دستیار"}, "amount": 450000, "status": "paid", "createdAt": "2024-03-20"},
    {"id": 1006, "amount": 9},
    {"id": "o-3", "status": "canceled"}
  ])", "application/json"));
  auto orders = runUntilComplete(invoices_.fetchPurchases());
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(invoiceNumber(orders[0].id), "#ABC");
  // A date without a time of day is accepted and gives the same day as the full timestamp in the
  // payments test.
  EXPECT_EQ(listDateText(orders[0].createdAt), "۱ فروردین ۱۴۰۳");
  // The numeric id 1006 is read as text, so the number can be built from it as from any other id.
  EXPECT_EQ(invoiceNumber(orders[1].id), "#1006");
  EXPECT_EQ(orders[1].productName, "محصول");
  EXPECT_EQ(invoiceStatusLabel(orders[1].status).label, "در انتظار پرداخت");  // no status: pending
  EXPECT_EQ(listDateText(orders[2].createdAt), "—");  // canceled without a date
  EXPECT_EQ(panel_.requestsTo("/api/app/purchases/me").at(0).rawQuery, "");

  panel_.onApi("GET", "/purchases/me", Answer::raw(200, R"({"items": []})", "application/json"));
  EXPECT_THROW(runUntilComplete(invoices_.fetchPurchases()), TypeError);
  panel_.onApi("GET", "/purchases/me", Answer::raw(200, R"([{"amount": "9"}])", "application/json"));
  // Amounts follow the same rule as in payments: text is refused, even when it holds digits.
  EXPECT_THROW(runUntilComplete(invoices_.fetchPurchases()), TypeError);
}

TEST_F(ListsTest, TheDemoPanelsListsHoldTheOddRows) {
  testsupport::DemoPanel demo;
  demo.install(panel_);
  auto login = runUntilComplete(client_.apiPost(
      "/auth/password-login",
      JsonBody{{"phone", testsupport::DemoPanel::kDemoPhone}, {"password", "demo1234"}, {"devicePublicKey", "k"}}));
  // The token from the login is stored before the fetches, so that the requests below are made as
  // the demo account.
  runUntilComplete(settings_->saveAccessToken(login["accessToken"].get<std::string>()));

  // The gift orders' odd rows, then the store's own orders.
  auto orders = runUntilComplete(invoices_.fetchPurchases());
  // A lower bound, since the store's own orders follow the odd rows; it must cover index 5, which
  // is read below.
  ASSERT_GE(orders.size(), 6u);
  EXPECT_EQ(invoiceNumber(orders[0].id), "#ABC");
  EXPECT_EQ(invoiceNumber(orders[1].id), "#9F2C41D7");
  EXPECT_EQ(invoiceStatusLabel(orders[2].status).label, "نامشخص");  // refunded
  EXPECT_EQ(listDateText(orders[3].createdAt), "—");                 // canceled without a date
  EXPECT_EQ(orders[5].status, "pending");

  auto payments = runUntilComplete(payments_.fetchPayments());
  // The exact count guards the indexes below and fails when the demo payments change, as the
  // checks depend on their order.
  ASSERT_EQ(payments.size(), 5u);
  EXPECT_EQ(payments[0].ref, "GW-88231907");
  EXPECT_EQ(paymentMethodLabel(payments[1].method), "درگاه");
  EXPECT_FALSE(payments[2].ref);
  EXPECT_EQ(payments[3].productName, "محصول");
  EXPECT_EQ(paymentStatusLabel(payments[3].status).label, "pending");
  EXPECT_EQ(paymentMethodLabel(payments[4].method), "crypto");
}

}  // namespace
}  // namespace talvero
