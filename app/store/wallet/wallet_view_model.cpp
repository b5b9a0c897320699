/*
 * Holds the wallet page's state and joins three sources of change: loads, edits of the amount and
 * the top-up. The WalletTopUp it owns shares this model's busy flag and reads the view through
 * callbacks. A bump of the change counter, including the one after a seen charge, leads to a
 * silent reload.
 */
#include "app/store/wallet/wallet_view_model.h"

#include "app/core/format/digits_only_formatter.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

WalletViewModel::WalletViewModel(WalletRepository repository, AppNotifiers& notifiers, std::int64_t initialAmount,
                                 WalletScreenHost host)
    : repository_(repository), notifiers_(notifiers), host_(std::move(host)) {
  if (initialAmount > 0) amountText_ = std::to_string(initialAmount);
  WalletTopUpHost topUpHost;
  topUpHost.view = [this] { return view_; };
  topUpHost.loadSilently = [this] { return loadWallet(true); };
  // Takes a lifetime token as well as this, so a late message is dropped once the screen has left.
  topUpHost.showSnack = [this, life = life()](const std::string& text, std::chrono::seconds duration) {
    if (life.alive() && host_.showSnack) host_.showSnack(text, duration);
  };
  topUpHost.changed = [this] { notify(); };
  topUpHost.openLink = host_.openLink;
  topUpHost.screen = life();
  // The top-up holds this screen's busy flag.
  topUp_ = std::make_unique<WalletTopUp>(*this, repository_, std::move(topUpHost), notifiers_, host_.pollTimings);
}

WalletViewModel::~WalletViewModel() { dispose(); }

void WalletViewModel::start() {
  // Subscribed before the first load, so a change made during that load is not missed.
  changes_ = notifiers_.changeCounter().listen([this] {
    if (mounted()) spawn(loadWallet(true));
  });
  spawn(loadWallet());
}

// Outside events and the poll stop first, before the base model ends the lifetime they rely on.
void WalletViewModel::dispose() {
  changes_.reset();
  topUp_->dispose();
  ScreenModel::dispose();
}

Task<void> WalletViewModel::loadWallet(bool silent) {
  // On a failure the previous view stays, hidden while the error shows.
  WalletRepository repository = repository_;
  co_await runLoad(load_, silent, repository.fetchWallet(), wallet_text::kLoadFailed, [this](WalletView view) {
    view_ = std::move(view);
    ++viewRevision_;
  });
}

// An edit to "250,000" is stored as "250000". The text is stored before clearError, whose
// listeners then read the new amount; the else keeps one edit from notifying twice.
void WalletViewModel::setAmountText(const std::string& text) {
  std::string digits = DigitsOnlyFormatter::filter(text);
  const bool changed = digits != amountText_;
  amountText_ = std::move(digits);
  if (topUp_->topUpError()) {
    topUp_->clearError();  // notifies
  } else if (changed) {
    notify();
  }
}

void WalletViewModel::selectPreset(std::int64_t value) { setAmountText(std::to_string(value)); }

Task<void> WalletViewModel::startWalletTopUp() {
  if (!mounted()) co_return;
  // Passed by value, so edits made during the request do not alter it.
  co_await topUp_->startWalletTopUp(amountText_);
}

}  // namespace talvero
