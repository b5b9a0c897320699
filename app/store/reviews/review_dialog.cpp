/*
 * Runs the review dialog from loading the prefill to sending, with ReviewForm as the state and the
 * widgets as its view. Star taps and edits go into the form, and the callback given to the form
 * redraws the content from it. Since the form needs that callback before the content exists, the
 * two are joined by a shared function that is filled later and emptied when the dialog closes. The
 * comment field limits its own length by cutting an insertion before it reaches the buffer.
 */
#include "app/store/reviews/review_dialog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/ui/kit/components.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/store/reviews/grapheme_limit.h"
#include "app/store/reviews/reviews_texts.h"

namespace talvero {

namespace t = reviews_text;

namespace {

constexpr int kDialogMaxWidth = 440;
constexpr int kStarSize = 32;
constexpr int kCommentMaxLines = 4;
constexpr int kCommentLinePx = 24;

// Keeps every insertion (typing, paste, drop) within the grapheme limit:
// the inserted text is cut to what still fits.
void limitInsertion(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer data) {
  // data points to the dialog's filtering_ flag, which is true while this handler makes its own
  // insertion further down. That insertion emits the signal again and has to pass.
  auto* filtering = static_cast<bool*>(data);
  if (*filtering) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* before = gtk_text_buffer_get_text(buffer, &start, location, FALSE);
  gchar* after = gtk_text_buffer_get_text(buffer, location, &end, FALSE);
  const std::string head(before), tail(after), inserted(text, length < 0 ? std::strlen(text) : length);
  g_free(before);
  g_free(after);
  // The joined text is counted, not the parts, because clusters can merge at the seams: a
  // combining mark typed after a letter adds none. Returning here leaves the insertion to GTK's
  // default handler.
  if (graphemeCount(head + inserted + tail) <= kReviewCommentLimit) return;
  // Stops the default handler, which would otherwise insert the full text as well.
  g_signal_stop_emission_by_name(buffer, "insert-text");
  // The longest start of the insertion that keeps the whole within the limit.
  std::string fits;
  const std::size_t total = graphemeCount(inserted);
  // Binary search over the number of clusters to keep; lo starts at 0, which inserts nothing. With
  // room for 3 of 10, mid 5 fails, 2 fits, 3 fits and 4 fails, which leaves lo at 3.
  std::size_t lo = 0, hi = total;
  while (lo < hi) {
    // Rounded up so that lo = mid makes progress: with lo 3 and hi 4, rounding down would give 3
    // again without end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (graphemeCount(head + truncateGraphemes(inserted, mid) + tail) <= kReviewCommentLimit) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  fits = truncateGraphemes(inserted, lo);
  if (fits.empty()) {
    gtk_widget_error_bell(nullptr);
    return;
  }
  *filtering = true;
  // location itself is passed, so GTK revalidates it to the end of the new text; whoever started
  // the insertion goes on using that iterator. The length is in bytes, not clusters.
  gtk_text_buffer_insert(buffer, location, fits.data(), static_cast<gint>(fits.size()));
  *filtering = false;
}

}  // namespace

ReviewDialogContent::ReviewDialogContent(const Product& product, std::shared_ptr<ReviewForm> form,
                                         std::function<void()> onCancel, std::function<void()> onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), form_(std::move(form)) {
  pack_start(*makeText(reviewDialogTitle(product), textStyle(TextRole::title).in(ColorRole::text)), false, false);
  pack_start(*buildStars(), false, false);
  pack_start(*buildComment(), false, false);
  pack_start(errorSlot_, false, false);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  PanelButtonParams cancel;
  cancel.label = t::kCancel;
  cancel.variant = PanelButtonVariant::quiet;
  cancel.onPressed = std::move(onCancel);
  PanelButtonParams submit;
  submit.label = t::kSubmit;
  submit.expand = true;
  submit.onPressed = std::move(onSubmit);
  submit_ = Gtk::make_managed<PanelButton>(submit);
  actions->pack_start(*Gtk::make_managed<PanelButton>(cancel), false, false);
  actions->pack_start(*submit_, true, true);
  pack_start(*actions, false, false);
  show_all_children();
  // Comes last, because it needs the stars, the error slot and submit_ in place.
  render();
}

Gtk::Widget* ReviewDialogContent::buildStars() {
  auto* starRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  starRow->set_halign(Gtk::ALIGN_CENTER);
  for (int j = 0; j < kReviewStarCount; ++j) {
    auto* star = Gtk::make_managed<Gtk::Button>();
    star->set_relief(Gtk::RELIEF_NONE);
    style::iconButton(*star);
    star->add(*Gtk::make_managed<Icon>(icons::starOutline, kStarSize, ColorRole::warningColor));
    // The form counts stars from 0 and the accessible name from 1: the third star calls tapStar(2)
    // and is named "3".
    star->get_accessible()->set_name(std::to_string(j + 1));
    star->signal_clicked().connect([this, j] { form_->tapStar(j); });
    stars_.push_back(star);
    starRow->pack_start(*star, false, false);
  }
  return starRow;
}

// The comment field with its hint over it while empty, in a bordered card.
Gtk::Widget* ReviewDialogContent::buildComment() {
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_.set_accepts_tab(false);
  field_.set_left_margin(12);
  field_.set_right_margin(12);
  field_.set_top_margin(10);
  field_.set_bottom_margin(10);
  // Set before the handlers below are connected, so the prefill neither passes through the limit
  // nor is written back to the form.
  field_.get_buffer()->set_text(form_->comment());
  // Runs before GTK's default handler, which does the actual insertion. It is given the address of
  // a member, so the id is kept for the destructor to disconnect.
  insertHandler_ = g_signal_connect(field_.get_buffer()->gobj(), "insert-text", G_CALLBACK(limitInsertion), &filtering_);
  field_.get_buffer()->signal_changed().connect([this] {
    form_->setComment(field_.get_buffer()->get_text().raw());
    hint_.set_visible(field_.get_buffer()->size() == 0);
  });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  // Two lines at least and four at most before it scrolls: 24 * 2 + 20 = 68 and 24 * 4 + 20 = 116
  // pixels, where 20 is the field's top and bottom margins.
  scroller->set_min_content_height(kCommentLinePx * 2 + 20);
  scroller->set_max_content_height(kCommentLinePx * kCommentMaxLines + 20);
  scroller->add(field_);
  styleLabel(hint_, textStyle(TextRole::body).in(ColorRole::subtleText).oneLine());
  hint_.set_text(t::kCommentHint);
  nameFieldByHint(field_, t::kCommentHint);
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(14);
  hint_.set_margin_top(10);
  // Keeps show_all_children from revealing the hint over a prefilled comment; only set_visible
  // decides.
  hint_.set_no_show_all(true);
  hint_.set_visible(form_->comment().empty());
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*scroller);
  overlay->add_overlay(hint_);
  // Lets a click on the hint reach the field under it.
  overlay->set_overlay_pass_through(hint_, true);
  // The field takes the card's colours: a bordered card behind a clear view.
  clearTextView(field_);
  return Gtk::make_managed<PanelCard>(*overlay, PanelCardParams{Insets::all(0), ColorRole::border, 1, {},
                                                                 CardVariant::normal, 16});
}

ReviewDialogContent::~ReviewDialogContent() {
  // The form can outlive this content while a submission runs; ending the lifetime turns its later
  // redraws into no-ops.
  lifetime_.end();
  if (insertHandler_) g_signal_handler_disconnect(field_.get_buffer()->gobj(), insertHandler_);
}

void ReviewDialogContent::render() {
  for (int j = 0; j < static_cast<int>(stars_.size()); ++j) {
    if (auto* icon = dynamic_cast<Icon*>(stars_[j]->get_child())) {
      icon->setIcon(form_->starFilled(j) ? icons::star : icons::starOutline);
    }
  }
  // Replaced only when the error changes: each new one is announced once.
  if (form_->error() != shownError_) {
    shownError_ = form_->error();
    discardChildren(errorSlot_);
    if (shownError_) {
      NoticeParams params;
      params.tone = Tone::danger;
      params.text = *shownError_;
      auto* notice = Gtk::make_managed<Notice>(params);
      announceAsAlert(*notice);
      errorSlot_.pack_start(*notice, false, false);
      errorSlot_.show_all();
    }
  }
  submit_->setLoading(form_->submitting());
  // Blocks a second tap while the review is being sent; the submit callback checks submitting()
  // too.
  submit_->set_sensitive(!form_->submitting());
}

namespace {

// "ثبت": sends the review; on success closes the dialog (when still open)
// and tells the page. The form stays alive for the whole submission.
// (The handle closes only this dialog, and nothing once the host is gone.)
Task<void> submitReview(std::shared_ptr<ReviewForm> form, LoadingDialogHandle dialog,
                        std::function<void()> onReviewed) {
  const bool sent = co_await form->submit();
  // The dialog stays open after a failure, so the stars and the comment are still there for
  // another try.
  if (!sent) co_return;
  dialog.close();
  if (onReviewed) onReviewed();
}

}  // namespace

Task<void> openReviewDialog(Gtk::Widget& context, LifetimeToken screen, Product product, ReviewsRepository repository,
                            std::function<void()> onReviewed) {
  const ReviewPrefill prefill = co_await loadReviewPrefill(repository, product.id);
  // The page may have gone during the load, and context with it, so this check has to come before
  // context is used.
  if (!screen.alive()) co_return;
  ModalHost* host = ModalHost::of(context);
  if (!host) co_return;

  auto id = std::make_shared<ModalHost::ModalId>(0);
  // The form wants its redraw callback now, but the content to redraw is built from the form.
  // Until this cell is filled, a change draws nothing.
  auto render = std::make_shared<std::function<void()>>();
  auto form = std::make_shared<ReviewForm>(repository, product.id, prefill, [render] {
    if (*render) (*render)();
  });
  auto* content = Gtk::make_managed<ReviewDialogContent>(
      product, form, [host, id] { host->closeModal(*id); },
      [form, host, id, onReviewed] {
        // The submission is spawned, not awaited, so the button handler returns at once. *id is
        // read at the tap, when showModal has already filled it.
        if (!form->submitting()) spawn(submitReview(form, LoadingDialogHandle(host, *id), onReviewed));
      });
  // The content goes with the dialog; later changes of the form draw nothing.
  *render = [content, life = content->life()] {
    if (life.alive()) content->render();
  };

  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::dialogSurface(*surface);
  // The host's width less 48, between 280 and 440: a host of 460 gives 412.
  surface->set_size_request(std::min(kDialogMaxWidth, std::max(280, host->get_allocated_width() - 48)), -1);
  setMargins(*content, 24, 24, 20, 24);
  surface->pack_start(*content, true, true);
  Completion<void> closed;
  *id = host->showModal(*surface, ModalKind::dialog, true, [closed, render](std::optional<std::any>) mutable {
    *render = nullptr;
    // Redrawing is already switched off when the waiter wakes.
    closed.resolve();
  });
  surface->show_all();
  // The caller goes on only once the dialog has closed, by whatever way; a submission may still be
  // under way then.
  co_await closed;
}

}  // namespace talvero
