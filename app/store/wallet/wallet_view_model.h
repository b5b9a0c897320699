// The state and actions of the wallet page, without widgets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/store/wallet/wallet_records.h"
#include "app/store/wallet/wallet_repository.h"
#include "app/store/wallet/wallet_top_up.h"

namespace talvero {

struct WalletScreenHost {
  // A snack bar for the given time; called only while mounted.
  std::function<void(const std::string& text, std::chrono::seconds duration)> showSnack;
  LinkOpener openLink;  // none: the gateway page stays shut ("could not open")
  WalletPollTimings pollTimings = kWalletPollTimings;
};

class WalletViewModel : public ScreenModel {
 public:
  // initialAmount above 0 prefills the amount field (the organisation's
  // shortfall); the shell passes 0. notifiers: the run's.
  WalletViewModel(WalletRepository repository, AppNotifiers& notifiers, std::int64_t initialAmount,
                  WalletScreenHost host = {});
  ~WalletViewModel() override;

  // Listens to the change counter (silent reloads) and runs the first load.
  void start();
  void dispose() override;

  const std::optional<WalletView>& view() const { return view_; }
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  // Counts the views applied, so a page redraws only for a new one.
  std::uint64_t viewRevision() const { return viewRevision_; }

  // A load: a visible one sets loading and clears the error first; a silent
  // one changes nothing until it succeeds and swallows its failure. An
  // answer older than the last one applied is dropped.
  Task<void> loadWallet(bool silent = false);

  // ---- Top-up form

  // The amount field's text: ASCII digits only, at most ten.
  const std::string& amountText() const { return amountText_; }
  std::optional<std::int64_t> amount() const { return parsedTopUpAmount(amountText_); }
  // An edit of the field (typed or pasted): filtered to digits and cleared
  // of the form's error.
  void setAmountText(const std::string& text);
  // A preset chip: its value in the field, the error cleared.
  void selectPreset(std::int64_t value);
  std::vector<std::int64_t> presets() const { return topUpPresets(view_); }
  std::string hint() const { return topUpHint(view_); }
  std::string rangeLine() const { return topUpRangeLine(amount(), view_); }

  bool topUpBusy() const { return topUp_->busy(); }
  const std::optional<std::string>& topUpError() const { return topUp_->topUpError(); }
  // The "پرداخت و شارژ" button; a press while a request runs sends nothing.
  Task<void> startWalletTopUp();

  // The application came back to the foreground (the shell's lifecycle
  // observer calls it): after a gateway page was opened, starts the balance
  // poll once.
  void onWalletResumed() { topUp_->onWalletResumed(); }
  const WalletTopUp& topUp() const { return *topUp_; }

 private:
  WalletRepository repository_;
  AppNotifiers& notifiers_;
  WalletScreenHost host_;
  std::unique_ptr<WalletTopUp> topUp_;
  ScopedListener changes_;
  std::optional<WalletView> view_;
  std::uint64_t viewRevision_ = 0;
  LoadState load_;
  std::string amountText_;
};

}  // namespace talvero
