// The wallet page: balance, returns, the top-up form and the history, over
// WalletViewModel.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/store/wallet/wallet_view_model.h"

namespace talvero {

// A fully rounded preset button: brand gradient and white label when
// selected, the card colour with a thin border otherwise.
class AmountChip : public Gtk::Button {
 public:
  AmountChip(std::int64_t value, std::function<void()> onTap);
  std::int64_t value() const { return value_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_clicked() override;

 private:
  std::int64_t value_;
  std::function<void()> onTap_;
  Gtk::Label label_;
  bool selected_ = false;
};

// One line of text drawn at a size, scaled down to fit the width.
class FittedFigure : public Gtk::DrawingArea {
 public:
  FittedFigure(const Glib::ustring& text, double px, ColorRole color);
  const Glib::ustring& text() const { return text_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::ustring text_;
  double px_;
  ColorRole color_;
};

class WalletTransactionRow : public Gtk::Box {
 public:
  explicit WalletTransactionRow(const WalletTransaction& transaction);
  Gtk::Label& amountLabel() { return *amount_; }

 private:
  Gtk::Label* amount_ = nullptr;
};

// The "کیف پول" page: its own app bar when pushed (the organisation's
// top-up), the body alone inside an EmbeddedPageScope (section 2 of the
// shell). Loads when built; changeCounter reloads it silently.
class WalletPage : public Gtk::Box {
 public:
  // initialAmount above 0 prefills the amount (the shell passes 0); host
  // carries test seams (the link opener, poll timings); its snack sink
  // defaults to this page's.
  WalletPage(ApiClient& api, AppNotifiers& notifiers, std::int64_t initialAmount = 0, WalletScreenHost host = {});
  ~WalletPage() override;

  // The application came back to the foreground (the resume counter).
  void onWalletResumed() { vm_->onWalletResumed(); }

  WalletViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  PageList& list() { return *content_; }
  Gtk::Entry& amountField() { return amount_; }
  PanelButton& payButton() { return *pay_; }
  const std::vector<AmountChip*>& chips() const { return chips_; }
  FittedFigure* balanceFigure() { return balance_; }
  // The transaction rows built (those near the view).
  std::vector<WalletTransactionRow*> rows();

 private:
  Gtk::Widget* buildTopUpCard();
  void update();
  void fillView(const WalletView& view);
  // The cards of fillView: the balance, how it works, the history.
  void fillBalance(const WalletView& view);
  void fillHowItWorks(const WalletView& view);
  void fillHistory(const WalletView& view);
  void updateForm();

  std::unique_ptr<WalletViewModel> vm_;
  ScopedListener listening_;
  ScopedListener resumed_;
  PageFrame* frame_ = nullptr;
  Gtk::Stack stack_;
  PageList* errorList_ = nullptr;
  PageList* content_ = nullptr;
  Gtk::Box errorSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box balanceSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box howSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box historySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  // The history card and its rows, built as they scroll into view.
  PanelCard* historyCard_ = nullptr;
  LazyColumn* historyRows_ = nullptr;
  static constexpr int kHistoryRowEstimate = 72;
  FittedFigure* balance_ = nullptr;
  // Top-up form.
  WrapRow* chipRow_ = nullptr;
  std::vector<AmountChip*> chips_;
  std::vector<std::int64_t> shownPresets_;
  Gtk::Entry amount_;
  Gtk::Label rangeLine_;
  Gtk::Box noticeSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::optional<std::string> shownNotice_;
  PanelButton* pay_ = nullptr;
  std::uint64_t shownRevision_ = 0;
  bool updating_ = false;
};

// Pushes a wallet page with the amount prefilled (the organisation's
// shortfall) on the window of context; done when it has left.
Task<void> openWalletTopUp(const Gtk::Widget& context, std::int64_t amount, ApiClient& api, AppNotifiers& notifiers,
                           LinkOpener openLink);

}  // namespace talvero
