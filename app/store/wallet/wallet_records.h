// The wallet (GET /wallet) and the rules of its top-up form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

// One entry of the history; amount is signed toman (positive: money in).
struct WalletTransaction {
  std::int64_t amount = 0;
  std::string kind;   // "cashback" and "referral" are returns
  std::string title;
  std::optional<std::string> note;  // trimmed, absent when blank
  std::int64_t balanceAfter = 0;
  std::optional<DateTime> createdAt;
};

struct WalletView {
  std::int64_t balance = 0;
  std::vector<WalletTransaction> transactions;  // in the panel's order
  std::optional<std::int64_t> topUpMin, topUpMax;
  std::optional<double> cashbackPercent, referralPercent;
};

// Throw TypeError when a present key holds a value of the wrong kind.
WalletTransaction parseWalletTransaction(const nlohmann::json& object);
WalletView parseWalletView(const nlohmann::json& object);

// The sum of the positive "cashback" and "referral" amounts.
std::int64_t returnsTotal(const WalletView& view);

// Two decimals without trailing zeros, "٫" as the point, Persian digits:
// 12.5 gives "۱۲٫۵", 10 gives "۱۰".
std::string formatPercent(double value);

// "+" or "−" (U+2212) and the grouped absolute amount in Persian digits.
std::string signedAmountText(std::int64_t amount);
// The row's title: the title, else the kind.
std::string transactionTitle(const WalletTransaction& transaction);

// ---- Top-up form

inline constexpr std::array<std::int64_t, 4> kTopUpPresets{100000, 200000, 500000, 1000000};

// The presets inside the view's bounds (all of them without a view).
std::vector<std::int64_t> topUpPresets(const std::optional<WalletView>& view);

// The field's text, trimmed, as a whole number: ASCII, Persian and
// Arabic-Indic digits only, no sign. Empty text, any other character, or a
// value beyond 64 bits gives none.
std::optional<std::int64_t> parsedTopUpAmount(std::string_view text);

// The form's refusal, or none when the amount may be sent.
std::optional<std::string> topUpAmountError(std::optional<std::int64_t> amount,
                                            const std::optional<WalletView>& view);

// The field's hint: the minimum in ASCII digits, else "100000".
std::string topUpHint(const std::optional<WalletView>& view);
// The line under the field: the amount in toman, else the range when both
// bounds are known, else empty.
std::string topUpRangeLine(std::optional<std::int64_t> amount, const std::optional<WalletView>& view);

}  // namespace talvero
