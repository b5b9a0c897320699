/*
 * Turns the wallet's JSON into plain records and holds the stateless rules that the page and its
 * form draw on. parseWalletView() builds the view, from which the returns total, the presets, the
 * hint and the range line are derived. Typed text first goes through parsedTopUpAmount(); its
 * optional result is what topUpAmountError() and topUpRangeLine() take. A missing view or bound
 * means no limit throughout.
 */
#include "app/store/wallet/wallet_records.h"

#include <glib.h>

#include <charconv>
#include <limits>

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

namespace jr = json_read;

namespace {

// One decoded code point of a digit, or -1.
int digitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  // Persian and Arabic-Indic digits are separate Unicode blocks, so each has its own base: U+06F5
  // and U+0665 both give 5.
  if (c >= 0x06F0 && c <= 0x06F9) return int(c - 0x06F0);
  if (c >= 0x0660 && c <= 0x0669) return int(c - 0x0660);
  return -1;
}

}  // namespace

WalletTransaction parseWalletTransaction(const nlohmann::json& object) {
  jr::requireObject(object, "transaction");
  WalletTransaction t;
  t.amount = jr::integer(object, "amount", 0);
  t.kind = jr::textOr(object, "kind", "");
  t.title = jr::textOr(object, "title", "");
  if (auto note = jr::optionalText(object, "note")) {
    std::string trimmed = jr::trim(*note);
    if (!trimmed.empty()) t.note = std::move(trimmed);
  }
  t.balanceAfter = jr::integer(object, "balanceAfter", 0);
  t.createdAt = jr::date(object, "createdAt");
  return t;
}

WalletView parseWalletView(const nlohmann::json& object) {
  jr::requireObject(object, "wallet");
  WalletView view;
  view.balance = jr::integer(object, "balance", 0);
  view.transactions = jr::list(object, "transactions", parseWalletTransaction);
  // Without this object both bounds stay absent, which the form's rules read as unlimited and not
  // as 0.
  if (const auto* topUp = jr::objectOrNone(object, "topup")) {
    view.topUpMin = jr::optionalInteger(*topUp, "min");
    view.topUpMax = jr::optionalInteger(*topUp, "max");
  }
  if (const auto* club = jr::objectOrNone(object, "club")) {
    view.cashbackPercent = jr::optionalNumber(*club, "cashbackPercent");
    view.referralPercent = jr::optionalNumber(*club, "referralPercent");
  }
  return view;
}

std::int64_t returnsTotal(const WalletView& view) {
  std::int64_t total = 0;
  for (const auto& t : view.transactions) {
    if ((t.kind == "cashback" || t.kind == "referral") && t.amount > 0) {
      // Tested before adding, since signed overflow is undefined. The amount is positive here, so
      // the subtraction cannot overflow; a sum too large is capped at the maximum.
      if (total > std::numeric_limits<std::int64_t>::max() - t.amount) return std::numeric_limits<std::int64_t>::max();
      total += t.amount;
    }
  }
  return total;
}

std::string formatPercent(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the point is "." for the searches below. A value too long for
  // the buffer, such as 1e70, gives an empty text.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "";
  std::string text(buffer, end);
  // Zeros are cut only after a point, so 100.00 becomes "100" and never "1"; 12.50 becomes "12.5".
  if (auto point = text.find('.'); point != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, "٫");
  return persianizeDigits(text);
}

std::string signedAmountText(std::int64_t amount) {
  if (amount >= 0) return "+" + toPersianDigits(amount);
  std::string digits = toPersianDigits(amount);  // "-۲۵٬۰۰۰"
  // Drops the one-byte ASCII "-" and puts U+2212 in its place. The amount is not negated here,
  // which would overflow for the smallest 64-bit value.
  return "\u2212" + digits.substr(1);
}

std::string transactionTitle(const WalletTransaction& transaction) {
  return transaction.title.empty() ? transaction.kind : transaction.title;
}

std::vector<std::int64_t> topUpPresets(const std::optional<WalletView>& view) {
  std::vector<std::int64_t> out;
  for (std::int64_t v : kTopUpPresets) {
    // Bounds are inclusive: a minimum of 150000 and a maximum of 600000 leave 200000 and 500000.
    if (view && view->topUpMin && v < *view->topUpMin) continue;
    if (view && view->topUpMax && v > *view->topUpMax) continue;
    out.push_back(v);
  }
  return out;
}

std::optional<std::int64_t> parsedTopUpAmount(std::string_view raw) {
  std::string text = jr::trim(raw);
  if (text.empty()) return std::nullopt;
  const gchar* end = nullptr;
  // The loop below steps by lead bytes and stops at a NUL, so malformed text must be refused
  // first. With an explicit length the check also rejects embedded NULs, so the loop sees the
  // whole text.
  if (!g_utf8_validate(text.data(), gssize(text.size()), &end)) return std::nullopt;
  std::int64_t value = 0;
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    int digit = digitValue(g_utf8_get_char(p));
    if (digit < 0) return std::nullopt;
    // Checks that value * 10 + digit still fits before computing it: after 922337203685477580 a 7
    // is accepted and an 8 refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> topUpAmountError(std::optional<std::int64_t> amount,
                                            const std::optional<WalletView>& view) {
  // An unreadable amount and 0 get the same message, ahead of the bounds.
  if (!amount || *amount < 1) return std::string(wallet_text::kEnterAmount);
  if (view && view->topUpMin && *amount < *view->topUpMin) {
    return wallet_text::kMinStart + formatToman(*view->topUpMin) + wallet_text::kBoundEnd;
  }
  if (view && view->topUpMax && *amount > *view->topUpMax) {
    return wallet_text::kMaxStart + formatToman(*view->topUpMax) + wallet_text::kBoundEnd;
  }
  return std::nullopt;
}

std::string topUpHint(const std::optional<WalletView>& view) {
  if (view && view->topUpMin) return std::to_string(*view->topUpMin);
  return wallet_text::kDefaultHint;
}

std::string topUpRangeLine(std::optional<std::int64_t> amount, const std::optional<WalletView>& view) {
  // A positive amount is echoed even outside the bounds; refusing it is left to
  // topUpAmountError(). With 0 or no amount the range follows, and with one bound missing the
  // empty text makes the page hide the line.
  if (amount && *amount >= 1) return formatToman(*amount);
  if (view && view->topUpMin && view->topUpMax) {
    return wallet_text::kRangeFrom + formatToman(*view->topUpMin) + wallet_text::kRangeTo +
           formatToman(*view->topUpMax);
  }
  return "";
}

}  // namespace talvero
