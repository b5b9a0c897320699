// The body of a history list page: the section header, then the loader,
// the error with retry, the cards in a grid or the empty state.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/records/date_time.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/ui/kit/states.h"
#include "app/store/invoices/history_list_model.h"

namespace talvero {

struct HistoryListTexts {
  const char* title;
  const char* subtitle;
  IconCode emptyIcon;
  const char* emptyTitle;
  const char* emptyMessage;
};

// Owns nothing but its widgets; the model outlives it. Loads when built.
template <class T>
class HistoryListView : public Gtk::Box {
 public:
  using CardFactory = std::function<Gtk::Widget*(const T&)>;
  static constexpr int kMaxWidth = kWidePageWidth;
  static constexpr int kMinCardWidth = kCardMinWidth;
  static constexpr int kGap = 12;
  static constexpr int kCardEstimate = 180;  // a card's height before one is measured

  HistoryListView(HistoryListModel<T>& model, HistoryListTexts texts, CardFactory card)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), model_(model), texts_(texts), card_(std::move(card)) {
    auto* header = Gtk::make_managed<SectionHeader>(texts_.title, texts_.subtitle);
    grid_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kGap, kMinCardWidth, kCardEstimate});
    list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &slot_, grid_}, kMaxWidth,
                                        [this] { return model_.load(); });
    loader_.set_vexpand(true);
    pack_start(loader_, true, true);
    pack_start(*list_, true, true);
    show_all_children();
    loader_.set_no_show_all(true);
    list_->set_no_show_all(true);
    // Rebuilt after the handler that changed the model returns (the retry
    // button is never destroyed inside its own click).
    listening_ = model_.listen([this] {
      if (!pending_.connected()) {
        pending_ = Glib::signal_idle().connect([this] {
          update();
          return false;
        });
      }
    });
    update();
    spawn(model_.load());
  }
  ~HistoryListView() override { pending_.disconnect(); }

  PageList& list() { return *list_; }
  // The cards built (those near the view).
  std::vector<Gtk::Widget*> cards() const { return grid_->builtItems(); }

 private:
  void update() {
    discardChildren(slot_);
    // The cards, built as they scroll into view.
    const bool listed = !model_.loading() && !model_.error() && !model_.items().empty();
    grid_->setItems(listed ? model_.items().size() : 0, [this](std::size_t i) { return card_(model_.items()[i]); });
    // Loading: the loader alone, without the header.
    loader_.set_visible(model_.loading());
    list_->set_visible(!model_.loading());
    if (model_.loading()) return;
    if (model_.error()) {
      slot_.pack_start(*makeErrorState(*model_.error(), [this] { spawn(model_.load()); }), false, false);
    } else if (model_.items().empty()) {
      slot_.pack_start(*makeEmptyState(texts_.emptyIcon, texts_.emptyTitle, texts_.emptyMessage), false, false);
    }
    slot_.show_all();
  }

  HistoryListModel<T>& model_;
  HistoryListTexts texts_;
  CardFactory card_;
  ScopedListener listening_;
  sigc::connection pending_;
  PageList* list_ = nullptr;
  Loader loader_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 12};
  LazyColumn* grid_ = nullptr;
};

// The card's head: the product name over a caption on the start side, a
// status pill with a dot at the end. captionLtr: the caption reads left to
// right, at the left edge.
Gtk::Widget* makeHistoryCardHead(const std::string& name, const std::string& caption, bool captionLtr,
                                 const std::string& pillText, Tone pillTone);
// The "مبلغ" and "تاریخ" row.
Gtk::Widget* makeAmountDateRow(std::int64_t amount, const std::optional<DateTime>& date);
// A PanelCard (normal, radius 20) of the rows, top to bottom.
Gtk::Widget* makeHistoryCard(const std::vector<Gtk::Widget*>& rows);

}  // namespace talvero
