// The state of the gifts page without widgets: the overview, the selected
// plan, the form's texts and error, and the actions of GiftsFlow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/screen/screen_model.h"
#include "app/store/gifts/gifts_flow.h"

namespace talvero {

// What only the page can show: sheets, dialogs, snack bars, the browser.
struct GiftsViewHooks {
  std::function<Task<std::optional<std::string>>(std::int64_t price, std::int64_t balance, std::string title)>
      paymentMethodSheet;
  std::function<Task<bool>(GiftConfirm confirm)> confirmDialog;
  std::function<void(std::string message)> infoDialog;
  std::function<void(std::string text)> snack;
  std::function<Task<void>(std::string url)> openExternalLink;  // none: the link stays shut ("could not open")
  std::function<void()> removeFocus;
};

class GiftsViewModel : public ScreenModel, public GiftsScreen {
 public:
  // Listens to the change counter and the inbox counts of notifiers (a
  // silent reload each) until disposed; the flow bumps that change counter
  // unless options name another bump.
  GiftsViewModel(GiftsRepository repository, AppNotifiers& notifiers, GiftsViewHooks hooks = {},
                 GiftsFlowOptions options = GiftsFlowOptions());
  ~GiftsViewModel() override;

  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  const std::optional<std::string>& formError() const { return formError_; }
  const std::optional<std::string>& selectedPlanId() const { return selectedPlanId_; }
  const GiftPlan* selectedPlan() const;
  const std::string& phone() const { return phone_; }
  const std::string& fromName() const { return fromName_; }
  const std::string& message() const { return message_; }

  // The start of the screen, retry, and every reload. A silent load changes
  // nothing until it succeeds and swallows its failure.
  Task<void> loadGifts(bool silent = false);
  // Pull to refresh: silent while an overview is shown.
  Task<void> refresh();
  // The application came back to the foreground.
  void onResumed();

  // The form, as typed; no listener hears these.
  void setPhone(std::string text) { phone_ = std::move(text); }
  void setFromName(std::string text) { fromName_ = std::move(text); }
  void setMessage(std::string text) { message_ = std::move(text); }
  // A tap on a plan tile, also while busy.
  void selectPlan(const std::string& planId);

  Task<void> sendGift();
  Task<void> cancelGift(Gift gift);
  Task<void> claimGift(Gift gift, bool extend);

  GiftsFlow& flow() { return flow_; }
  void dispose() override;

  // GiftsScreen.
  bool busy() const override { return ScreenModel::busy(); }
  void setBusy(bool busy) override;
  void setFormError(std::optional<std::string> error) override;
  void removeFocus() override;
  std::string phoneText() const override { return phone_; }
  void clearPhoneAndMessage() override;
  Task<void> reloadSilently() override;
  const GiftsOverview* overview() const override { return overview_ ? &*overview_ : nullptr; }
  Task<std::optional<std::string>> showPaymentMethodSheet(std::int64_t price, std::int64_t balance,
                                                         std::string title) override;
  Task<bool> confirmDialog(GiftConfirm confirm) override;
  void showInfoDialog(std::string message) override;
  void showSnack(std::string text) override;
  Task<void> openExternalLink(std::string url) override;

 private:
  GiftsRepository repository_;
  GiftsViewHooks hooks_;
  std::optional<GiftsOverview> overview_;
  LoadState load_;
  std::optional<std::string> selectedPlanId_;
  std::optional<std::string> formError_;
  std::string phone_, fromName_, message_;
  std::optional<Action> busyAction_;
  GiftsFlow flow_;
  ScopedListener changes_;
  ScopedListener inbox_;
};

}  // namespace talvero
