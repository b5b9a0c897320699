// The store in the real program (demo flavour) against the demo panel: a
// gateway purchase (first abandoned at the gateway, then paid), a review of
// the bought product, a wallet top-up through the gateway, a wallet
// purchase of a tier (whose first answer is lost) and a presale pre-order,
// each seen where a user sees it (dialogs, the products page, "اشتراک من",
// the wallet), with screenshots in light and dark. And with no handler for
// https, the purchase and the top-up say that the gateway cannot be opened.
// The program opens the gateway with the desktop's default handler: its
// data and config homes name a handler for https whose command only writes
// the address to a file; the test then plays the browser and follows the
// gateway page's links over HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel_tests/https_client.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::Node;
using talvero::e2e::readFile;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::e2e::UiDriver;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::HttpsClient;

constexpr const char* kPaid = "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅";
constexpr const char* kNotCompleted = "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمی‌گردد.";
constexpr const char* kLostAnswer =
    "پاسخ سرور نرسید و معلوم نیست خرید انجام شده یا نه. پیش از خریدِ دوباره، «اشتراک من» و موجودیِ «کیف پول» را "
    "ببینید.";
constexpr const char* kReturnAfterPaying = "پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد به‌روز می‌شود.";
constexpr const char* kCharged = "کیف پول شما شارژ شد.";
constexpr const char* kOneActive = "یک اشتراک فعال از این سرویس دارید";
constexpr const char* kCodeHelper = "دستیار برنامه‌نویسی";
constexpr const char* kProductsSubtitle =
    "سرویس موردنظرتان را انتخاب کنید. از هر سرویس می‌توانید چند اشتراک مستقل داشته باشید.";
constexpr const char* kWalletSubtitle = "موجودی خود را شارژ کنید و هنگام خرید، بدون رفتن به درگاه پرداخت کنید.";
constexpr const char* kReviewButton = "ثبت نظر و امتیاز";
constexpr const char* kMySubscriptionsSubtitle =
    "اشتراک‌های فعال‌تان را از این‌جا باز کنید، وضعیتشان را ببینید و پیش از پایان تمدید کنید.";
constexpr const char* kTierSheet = "انتخاب پلن دستیار هوشمند پلاس";
constexpr const char* kPayFor = "مبلغ قابل پرداخت: ۸۹۰٬۰۰۰ تومان";

// A request's JSON body, keys in any order.
nlohmann::json bodyOf(const talvero::testsupport::RecordedRequest& request) {
  return nlohmann::json::parse(request.json().dump());
}

class StoreE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  // A desktop whose default https handler writes the address it is given
  // to urls_, one line per launch; or, with working false, whose handler's
  // program is missing (the desktop then has no handler for https).
  void installBrowserStandIn(bool working = true) {
    urls_ = installOpenerStandIn({"x-scheme-handler/http", "x-scheme-handler/https"}, working);
  }

  // The addresses the program opened so far (complete lines only).
  std::vector<std::string> openedUrls() const {
    std::vector<std::string> out;
    const std::string text = readFile(urls_);
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      out.push_back(text.substr(from, end - from));
    }
    return out;
  }

  // Waits for the n-th opened address (1-based).
  std::string awaitOpenedUrl(std::size_t n) {
    std::vector<std::string> urls;
    EXPECT_TRUE(spinUntil([&] { return (urls = openedUrls()).size() >= n; }, 30000))
        << "the program opened " << urls.size() << " addresses, expected " << n;
    return urls.size() >= n ? urls[n - 1] : std::string();
  }

  // The browser: shows the gateway page at url and follows its link for
  // outcome ("paid", "canceled", ...).
  void payAtGateway(const FakePanel& panel, const std::string& url, const std::string& outcome) {
    ASSERT_EQ(url.rfind(panel.origin() + "/demo-gateway?order=", 0), 0u) << url;
    HttpsClient browser(dir_ + "/data/demo-panel-ca.pem");
    auto page = browser.get(url);
    ASSERT_EQ(page.status, 200u) << page.error << page.body;
    std::smatch link;
    const std::regex href("href=\"(/demo-gateway/settle\\?order=[^\"&]+)&amp;outcome=" + outcome + "\"");
    ASSERT_TRUE(std::regex_search(page.body, link, href)) << page.body;
    auto settled = browser.get(panel.origin() + link[1].str() + "&outcome=" + outcome);
    ASSERT_EQ(settled.status, 200u) << settled.error << settled.body;
  }

  // Password login of the demo account whose profile is complete, freeing
  // its first device.
  void logIn(DemoPanel& demo) {
    ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo.options().password));
    ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  }

  // Presses the info dialog's button once the message shows.
  // With a name, a screenshot of the dialog first.
  void acknowledge(const std::string& message, int ms = 30000, const std::string& shotName = {}) {
    ASSERT_TRUE(waitFor("label", message, 0, ms));
    if (!shotName.empty()) shot(shotName);
    ASSERT_NO_FATAL_FAILURE(press("push button", "باشه"));
    ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", message); }, 5000)) << "the dialog stays";
  }

  // Every products load of the page has come to its end (reviewed ids are
  // its last request), so the cards are not rebuilt under a click.
  void awaitProductsLoaded(const FakePanel& panel) {
    EXPECT_TRUE(spinUntil(
        [&] {
          return requestsOf(panel, "GET", "/reviews/mine/all").size() + productLoadsBefore_ >=
                 requestsOf(panel, "GET", "/products").size();
        },
        15000));
    EXPECT_TRUE(talvero::e2e::waitStill(window_, 10000)) << "the cards kept changing";
  }

  // On the loaded products page: the first card's "خرید اشتراک دیگر" shows
  // the tier picker (with a name, a screenshot of it), whose "اختصاصی" leads
  // to the payment method sheet.
  void openSoloTierPayment(const FakePanel& panel, const std::string& tierSheetShot = {}) {
    ASSERT_NO_FATAL_FAILURE(awaitProductsLoaded(panel));
    ASSERT_NO_FATAL_FAILURE(press("push button", "خرید اشتراک دیگر", 0));
    ASSERT_TRUE(waitFor("label", kTierSheet));
    if (!tierSheetShot.empty()) shot(tierSheetShot);
    ASSERT_NO_FATAL_FAILURE(press("push button", "اختصاصی"));
    ASSERT_TRUE(waitFor("label", kPayFor, 0, 20000));
  }

  // The payment sheet's wallet row: the "کیف پول" button below the sheet's
  // price line (the rail's item of that name lies above it, wherever the
  // window's size has put it).
  Node sheetWalletRow() {
    const Node price = waitFor("label", kPayFor);
    Node row;
    spinUntil(
        [&] {
          for (int i = 0; i < 4 && !row; ++i) {
            Node n = ui_->find("push button", "کیف پول", i);
            if (n && price && n.rect.y > price.rect.y) row = n;
          }
          return bool(row);
        },
        15000);
    EXPECT_TRUE(row) << "no wallet row in the payment sheet";
    return row;
  }

  // The wallet's balance figure shows this text.
  Node awaitBalance(const std::string& text, int ms = 15000) { return waitFor("drawing area", text, 0, ms); }

  // A panel with the demo accounts and the program logged in to it.
  void startLoggedIn(DemoPanel& demo, FakePanel& panel) {
    demo.install(panel);
    trustPanel(panel);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(logIn(demo));
  }

  static DemoPanel::Options demoOptions() {
    DemoPanel::Options options;
    options.latestVersion = "1.2.4";  // no update offer over the pages
    return options;
  }

  std::string urls_;
  std::size_t productLoadsBefore_ = 0;  // GET /products before the page's first load
};

TEST_F(StoreE2eTest, GatewayPurchaseWalletTopUpAndWalletPurchaseShowWhereTheUserLooks) {
  DemoPanel demo(demoOptions());
  FakePanel panel;
  ASSERT_NO_FATAL_FAILURE(installBrowserStandIn());
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(demo, panel));
  const Node railWallet = waitFor("push button", "کیف پول");
  ASSERT_TRUE(railWallet);

  // The catalogue. The empty wallet sends the purchase straight to the gateway.
  productLoadsBefore_ = requestsOf(panel, "GET", "/products").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "محصولات"));
  ASSERT_TRUE(waitFor("label", kCodeHelper, 0, 20000));
  ASSERT_TRUE(waitFor("push button", "خرید"));
  shot("e2e-store-products-light");
  ASSERT_NO_FATAL_FAILURE(press("push button", "خرید"));
  auto checkout = awaitRequest(panel, "POST", "/purchases/checkout", 20000);
  ASSERT_TRUE(checkout);
  EXPECT_EQ(bodyOf(*checkout), (nlohmann::json{{"productId", "p-code-helper"}, {"planIndex", 0}}));

  // The user leaves the gateway page without paying: the poll tells so,
  // and nothing was bought.
  ASSERT_NO_FATAL_FAILURE(payAtGateway(panel, awaitOpenedUrl(1), "canceled"));
  ASSERT_NO_FATAL_FAILURE(acknowledge(kNotCompleted));
  ASSERT_FALSE(requestsOf(panel, "GET", "/purchases/me").empty());
  EXPECT_FALSE(ui_->find("label", kOneActive, 1)) << "a canceled order shows as a subscription";

  // Again, paid this time: the poll shows the success, the products page
  // reloads with the new subscription, and "اشتراک من" lists it.
  ASSERT_NO_FATAL_FAILURE(press("push button", "خرید"));
  ASSERT_TRUE(spinUntil([&] { return requestsOf(panel, "POST", "/purchases/checkout").size() == 2; }, 20000));
  const std::string paidUrl = awaitOpenedUrl(2);
  ASSERT_NO_FATAL_FAILURE(payAtGateway(panel, paidUrl, "paid"));
  ASSERT_NO_FATAL_FAILURE(acknowledge(kPaid, 30000, "e2e-store-gateway-paid-light"));
  EXPECT_TRUE(waitFor("label", kOneActive, 1)) << "the card of the bought product shows no subscription";
  EXPECT_TRUE(waitFor("push button", "خرید اشتراک دیگر", 1));
  // The poll asked for this order.
  const std::string order = paidUrl.substr(paidUrl.find("order=") + 6);
  bool polled = false;
  for (const auto& r : requestsOf(panel, "GET", "/purchases/me")) polled |= r.query.count("id") && r.query.at("id") == order;
  EXPECT_TRUE(polled) << "no poll of " << order;

  // The bought product can be rated now: four stars and a comment (sent
  // trimmed); its card then offers no review any more. (The account's
  // assistant and image studio are rated too: one review button each.)
  auto reviewButtons = [&] { return countShowing("push button", kReviewButton); };
  const int reviewable = reviewButtons();
  ASSERT_EQ(reviewable, 3);
  ASSERT_NO_FATAL_FAILURE(press("push button", kReviewButton, 1));
  ASSERT_TRUE(waitFor("label", "نظر دربارهٔ دستیار برنامه‌نویسی"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "4"));
  fill(ui_->find("text"), "  fast  ");
  shot("e2e-store-review-light");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ثبت"));
  auto review = awaitRequest(panel, "POST", "/reviews", 20000);
  ASSERT_TRUE(review);
  EXPECT_EQ(bodyOf(*review), (nlohmann::json{{"productId", "p-code-helper"}, {"rating", 4}, {"comment", "fast"}}));
  EXPECT_TRUE(waitFor("label", "نظرت ثبت شد. ممنون!"));
  EXPECT_TRUE(spinUntil([&] { return reviewButtons() == reviewable - 1; }, 5000))
      << "the reviewed product still offers a review";
  // The card's "مدیریت" leads to "اشتراک من", which lists the new subscription.
  ASSERT_NO_FATAL_FAILURE(press("push button", "مدیریت", 1));
  ASSERT_TRUE(waitFor("label", kMySubscriptionsSubtitle));
  EXPECT_TRUE(waitFor("label", kCodeHelper)) << "the subscription is missing from my subscriptions";
  shot("e2e-store-my-subscriptions-after-gateway");

  // The wallet holds the purchase's cashback. A top-up through the gateway:
  // the user pays in the browser and comes back to the program, whose
  // balance poll then shows the new balance.
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  ASSERT_TRUE(awaitBalance("۱۹٬۰۰۰ تومان"));
  shot("e2e-store-wallet-light");
  // An amount under the panel's minimum goes nowhere; a preset replaces it.
  fill(ui_->find("text"), "20000");
  ASSERT_NO_FATAL_FAILURE(press("push button", "پرداخت و شارژ"));
  ASSERT_TRUE(waitFor("alert", "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است."));
  EXPECT_TRUE(requestsOf(panel, "POST", "/wallet/topup").empty());
  ASSERT_NO_FATAL_FAILURE(press("push button", "۱٬۰۰۰٬۰۰۰"));
  EXPECT_TRUE(spinUntil([&] { return ui_->find("text").text == "1000000"; }, 5000));
  EXPECT_FALSE(ui_->find("alert", "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است."));
  ASSERT_NO_FATAL_FAILURE(press("push button", "پرداخت و شارژ"));
  auto topUp = awaitRequest(panel, "POST", "/wallet/topup", 20000);
  ASSERT_TRUE(topUp);
  EXPECT_EQ(bodyOf(*topUp), (nlohmann::json{{"amount", 1000000}}));
  const std::string topUpUrl = awaitOpenedUrl(3);
  ASSERT_TRUE(waitFor("label", kReturnAfterPaying));
  // The browser comes to the front: the program goes to the background.
  ASSERT_EQ(std::system(("xdotool windowminimize --sync " + std::to_string(window_)).c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(payAtGateway(panel, topUpUrl, "paid"));
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(window_)).c_str()), 0);
  EXPECT_TRUE(waitFor("label", kCharged, 0, 30000)) << "no word of the top-up";
  ASSERT_TRUE(awaitBalance("۱٬۰۱۹٬۰۰۰ تومان"));

  // A tier bought with the wallet: the tier picker, then the payment
  // method sheet, then the purchase shows in "اشتراک من" and the balance.
  // The first try loses the panel's answer: the program cannot know whether
  // it paid, says so, and has the pages reload.
  ASSERT_NO_FATAL_FAILURE(press("push button", "محصولات"));
  ASSERT_NO_FATAL_FAILURE(openSoloTierPayment(panel, "e2e-store-tier-sheet-light"));
  std::size_t checkouts = requestsOf(panel, "POST", "/purchases/checkout").size();
  const std::size_t productLoads = requestsOf(panel, "GET", "/products").size();
  panel.queueApi("POST", "/purchases/checkout", talvero::testsupport::Answer::dropConnection());
  Node walletTile = sheetWalletRow();
  ASSERT_TRUE(walletTile);
  ASSERT_TRUE(ui_->click(walletTile));
  ASSERT_NO_FATAL_FAILURE(acknowledge(kLostAnswer, 30000, "e2e-store-lost-answer-light"));
  EXPECT_EQ(requestsOf(panel, "POST", "/purchases/checkout").size(), checkouts + 1) << "the checkout was sent again";
  EXPECT_TRUE(spinUntil([&] { return requestsOf(panel, "GET", "/products").size() > productLoads; }, 10000))
      << "the products page did not reload";
  ASSERT_NO_FATAL_FAILURE(openSoloTierPayment(panel));
  shot("e2e-store-payment-sheet-light");
  checkouts = requestsOf(panel, "POST", "/purchases/checkout").size();
  walletTile = sheetWalletRow();
  ASSERT_TRUE(walletTile);
  ASSERT_TRUE(ui_->click(walletTile));
  ASSERT_NO_FATAL_FAILURE(acknowledge(kPaid, 20000));
  auto all = requestsOf(panel, "POST", "/purchases/checkout");
  ASSERT_EQ(all.size(), checkouts + 1);
  EXPECT_EQ(bodyOf(all.back()),
            (nlohmann::json{{"productId", "p-assistant-plus-solo"}, {"planIndex", 0}, {"method", "wallet"}}));
  EXPECT_EQ(openedUrls().size(), 3u) << "a wallet purchase opened the browser";
  ASSERT_NO_FATAL_FAILURE(press("push button", "اشتراک من"));
  EXPECT_TRUE(waitFor("label", "اختصاصی")) << "the tier's subscription is missing from my subscriptions";
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  EXPECT_TRUE(awaitBalance("۱۲۹٬۰۰۰ تومان"));

  // A pre-order on presale, through the gateway although the wallet holds
  // money: the poll reads the order's delivery, the card then waits for
  // its account, and "اشتراک من" lists the waiting subscription. The
  // account already holds a delivered image studio: its card (the third
  // with a subscription) offers another one.
  ASSERT_NO_FATAL_FAILURE(press("push button", "محصولات"));
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 1060));  // the second row of cards on screen
  ASSERT_TRUE(waitFor("push button", "خرید اشتراک دیگر", 2));
  shot("e2e-store-products-presale-light");
  ASSERT_NO_FATAL_FAILURE(awaitProductsLoaded(panel));
  ASSERT_NO_FATAL_FAILURE(press("push button", "خرید اشتراک دیگر", 2));
  ASSERT_TRUE(waitFor("label", "پیش‌خرید استودیو تصویرسازی", 0, 20000));
  EXPECT_TRUE(ui_->showsText("مبلغ قابل پرداخت: ۶۰۰٬۰۰۰ تومان"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "درگاه پرداخت"));
  ASSERT_NO_FATAL_FAILURE(payAtGateway(panel, awaitOpenedUrl(4), "paid"));
  ASSERT_NO_FATAL_FAILURE(acknowledge("پرداخت انجام شد ✅ پیش‌خریدت ثبت شد و پس از تأیید فعال می‌شود."));
  EXPECT_EQ(bodyOf(requestsOf(panel, "POST", "/purchases/checkout").back()),
            (nlohmann::json{{"productId", "p-image-studio"}, {"planIndex", 0}}));
  EXPECT_TRUE(waitFor("push button", "در انتظار تایید و تحویل")) << "the pre-ordered card offers to buy again";
  EXPECT_TRUE(ui_->showsText("در صف انتظار"));
  shot("e2e-store-products-preordered-light");
  ASSERT_NO_FATAL_FAILURE(press("push button", "اشتراک من"));
  EXPECT_TRUE(waitFor("label", "استودیو تصویرسازی")) << "the pre-order is missing from my subscriptions";
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 720));

  checkouts = requestsOf(panel, "POST", "/purchases/checkout").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  EXPECT_TRUE(awaitBalance("۱۵۹٬۰۰۰ تومان")) << "no cashback of the pre-order";

  // Dark: the wallet, the catalogue, the tier picker and the payment sheet.
  // The balance is short of the price: the sheet's wallet row sends nothing
  // and the sheet stays until Escape.
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  ASSERT_TRUE(waitFor("label", kWalletSubtitle));
  shot("e2e-store-wallet-dark");
  ASSERT_NO_FATAL_FAILURE(press("push button", "محصولات"));
  ASSERT_TRUE(waitFor("label", kProductsSubtitle));
  ASSERT_TRUE(waitFor("label", kCodeHelper));
  shot("e2e-store-products-dark");
  ASSERT_NO_FATAL_FAILURE(openSoloTierPayment(panel, "e2e-store-tier-sheet-dark"));
  shot("e2e-store-payment-sheet-dark");
  walletTile = sheetWalletRow();
  ASSERT_TRUE(walletTile);
  ASSERT_TRUE(ui_->click(walletTile));
  EXPECT_FALSE(spinUntil([&] { return requestsOf(panel, "POST", "/purchases/checkout").size() > checkouts; }, 2000))
      << "the short wallet paid";
  EXPECT_TRUE(ui_->find("label", kPayFor)) << "the payment sheet closed on the short wallet's row";
  UiDriver::key("Escape");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", kPayFor); }, 5000)) << "the sheet stays";
  EXPECT_FALSE(spinUntil([&] { return requestsOf(panel, "POST", "/purchases/checkout").size() > checkouts; }, 2000))
      << "the short wallet paid";
}

TEST_F(StoreE2eTest, WithoutABrowserThePurchaseAndTheTopUpSaySoAndWaitForNothing) {
  GList* browsers = g_app_info_get_all_for_type("x-scheme-handler/https");
  const bool desktopHasBrowser = browsers != nullptr;
  g_list_free_full(browsers, g_object_unref);
  if (desktopHasBrowser) GTEST_SKIP() << "this desktop has a handler for https";
  DemoPanel demo(demoOptions());
  FakePanel panel;
  ASSERT_NO_FATAL_FAILURE(installBrowserStandIn(false));
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(demo, panel));

  // The order is taken but its gateway cannot be shown: no poll follows.
  ASSERT_NO_FATAL_FAILURE(press("push button", "محصولات"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "خرید"));
  ASSERT_TRUE(awaitRequest(panel, "POST", "/purchases/checkout", 20000));
  ASSERT_NO_FATAL_FAILURE(acknowledge("باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کن.", 20000,
                                      "e2e-store-no-browser-light"));
  EXPECT_FALSE(awaitRequest(panel, "GET", "/purchases/me", 6000)) << "an order without a gateway was polled";

  // The top-up says so under its form, and the button can be pressed again.
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "۱۰۰٬۰۰۰"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "پرداخت و شارژ"));
  ASSERT_TRUE(awaitRequest(panel, "POST", "/wallet/topup", 20000));
  EXPECT_TRUE(waitFor("alert", "باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کنید.", 0, 20000));
  EXPECT_FALSE(ui_->find("label", kReturnAfterPaying));
  shot("e2e-store-topup-no-browser-light");
  ASSERT_NO_FATAL_FAILURE(press("push button", "پرداخت و شارژ"));
  EXPECT_TRUE(spinUntil([&] { return requestsOf(panel, "POST", "/wallet/topup").size() == 2; }, 20000))
      << "the button stayed busy";
  EXPECT_TRUE(readFile(urls_).empty());
}

}  // namespace
