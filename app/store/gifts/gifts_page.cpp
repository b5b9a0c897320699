/*
 * Builds the gifts page and keeps it in step with GiftsViewModel: the form fields write into the
 * model, and model changes schedule an idle update() that rebuilds cards, tiles and rows from it.
 * Dialogs, sheets, snacks and links reach the model as hooks. The model's state decides between
 * the loader, an error and the content parts. The form card is built once, owned by the page, and
 * moved in and out of the layout, so its widgets survive rebuilds. Tiles and rows do not, so their
 * callbacks hold copies of ids and gifts.
 */
#include "app/store/gifts/gifts_page.h"

#include "app/core/notifiers/notifiers.h"

#include <algorithm>
#include <any>

#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/store/gifts/gift_look.h"
#include "app/store/gifts/gifts_texts.h"
#include "app/store/purchase/purchase_sheets.h"
#include "app/store/purchase/purchase_texts.h"

namespace talvero {

namespace t = gifts_text;

namespace {

constexpr int kLogoSize = 40;
constexpr int kMessageLineHeight = 22;  // px, for the field's 2 to 4 lines
constexpr double kSelectedBorderWidth = 1.6;

// Every button inside root sensitive or not.
void setButtonsSensitive(Gtk::Widget& root, bool sensitive) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root)) button->set_sensitive(sensitive);
  // Not an else: a Gtk::Button is itself a container, and the recursion goes on to whatever is
  // nested in it.
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) setButtonsSensitive(*child, sensitive);
  }
}

// An entry whose text reads left to right (numbers).
void makeLeftToRight(Gtk::Entry& entry) {
  // GTK mirrors the alignment of a right-to-left entry, so 0 means the left edge only once the
  // direction is set.
  entry.set_direction(Gtk::TEXT_DIR_LTR);
  entry.set_alignment(0.0f);
}

// input holds the field (it may be the field itself).
Gtk::Widget* field(const char* label, Gtk::Widget& input, Gtk::Widget& field, const char* note) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  // The label belongs to field, while input is what gets packed. The two differ for the message,
  // where input is the drawn frame and field the text view inside it.
  box->pack_start(*makeFieldLabel(label, field), false, false);
  box->pack_start(input, false, false);
  if (note) box->pack_start(*makeText(note, textStyle(TextRole::small).in(ColorRole::subtleText)), false, false);
  return box;
}

// The selection mark of a plan tile: a check in the accent colour, or an
// empty ring in the subtle text colour.
class SelectionMark : public Gtk::DrawingArea {
 public:
  explicit SelectionMark(bool selected) : selected_(selected) {
    set_size_request(22, 22);
    set_valign(Gtk::ALIGN_CENTER);
  }
  bool selected() const { return selected_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const PaletteRoles& palette = paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    // The 1.5 px inset leaves room for the ring's stroke: at 22 by 22 the radius is 9.5, and half
    // of the 1.6 px line reaches 10.3, inside the 11 px half width.
    const double r = std::min(w, h) / 2 - 1.5;
    cr->arc(w / 2, h / 2, r, 0, 2 * G_PI);
    if (selected_) {
      setSourceColor(cr, palette.accentColor);
      cr->fill();
      cr->set_line_width(2.2);
      cr->set_line_cap(Cairo::LINE_CAP_ROUND);
      cr->set_line_join(Cairo::LINE_JOIN_ROUND);
      // fill() cleared the circle from the path, so the check starts a new one. Its points scale
      // with r; at 22 by 22 they are about (6.7, 11), (10.1, 14.3) and (15.3, 8.2).
      cr->move_to(w / 2 - r * 0.45, h / 2);
      cr->line_to(w / 2 - r * 0.1, h / 2 + r * 0.35);
      cr->line_to(w / 2 + r * 0.45, h / 2 - r * 0.3);
      setSourceColor(cr, roleColor(palette, ColorRole::white));
      cr->stroke();
    } else {
      cr->set_line_width(1.6);
      setSourceColor(cr, palette.subtleText);
      cr->stroke();
    }
    return true;
  }

 private:
  bool selected_;
};

// The frame of the multi-line message field, drawn like the entries: the
// soft background, the border, and the accent border while it has focus.
class MessageFrame : public Gtk::Box {
 public:
  MessageFrame(Gtk::Widget& field, Gtk::TextView& text) : text_(text) {
    setMargins(field, 8, 8, 8, 8);
    pack_start(field, true, true);
    // Focus moves in the text view, not in this box, so the frame has to ask for its own redraw.
    // Returning false lets the event go on to other handlers.
    text.signal_focus_in_event().connect([this](GdkEventFocus*) {
      queue_draw();
      return false;
    });
    text.signal_focus_out_event().connect([this](GdkEventFocus*) {
      queue_draw();
      return false;
    });
    // The frame draws the field's background.
    clearTextView(text);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const PaletteRoles& palette = paletteOf(*this);
    // Half a pixel of inset puts the 1 px line onto whole pixels. The order matters: background,
    // then the border over the same path kept by fill_preserve(), and the box's own drawing last,
    // or the fill would cover the text.
    roundedRectPath(cr, 0.5, 0.5, get_allocated_width() - 1, get_allocated_height() - 1, kFieldRadius);
    setSourceColor(cr, palette.softBackground);
    cr->fill_preserve();
    cr->set_line_width(1);
    setSourceColor(cr, text_.has_focus() ? palette.accentColor : palette.border);
    cr->stroke();
    return Gtk::Box::on_draw(cr);
  }

 private:
  static constexpr double kFieldRadius = 16;
  Gtk::TextView& text_;
};

NoticeParams makeErrorNotice(const std::string& text) {
  NoticeParams params;
  params.tone = Tone::danger;
  params.text = text;
  return params;
}

}  // namespace

// ---------------------------------------------------------------- sheet and dialog

Task<std::optional<std::string>> showGiftPaymentMethodSheet(const Gtk::Widget& context, std::int64_t price,
                                                           std::int64_t balance, std::string title) {
  const PaymentMethodSheet sheet = paymentMethodSheet(price, balance, title);
  SheetBuilder builder = [sheet](const SheetRoute& route) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // tile captures by reference and is used up within the builder; onTap runs later and so copies
    // the route and the result.
    auto tile = [&](const OptionRow& row, const char* method) {
      OptionTileParams params;
      params.title = row.title;
      params.subtitle = row.subtitle;
      // A disabled row gets neither chevron nor tap handler, so it shows its text but cannot be
      // chosen.
      if (row.enabled) {
        params.trailing = Gtk::make_managed<Chevron>();
        // The result is boxed as std::string, the type showPanelSheet is asked for below; a const
        // char* in the any would not match it.
        params.onTap = [route, result = std::string(method)] { route.pop(std::any(result)); };
      }
      column->pack_start(*Gtk::make_managed<OptionTile>(params), false, false);
    };
    tile(sheet.gateway, paymentMethodText(PaymentMethod::gateway));
    tile(sheet.wallet, paymentMethodText(PaymentMethod::wallet));
    return column;
  };
  co_return co_await showPanelSheet<std::string>(context, std::move(builder), sheet.title, sheet.subtitle,
                                                 icons::payments);
}

void showGiftInfoDialog(const Gtk::Widget& context, const std::string& message) {
  ModalHost* host = ModalHost::of(context);
  // Outside a ModalHost the message is dropped silently.
  if (!host) return;
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::dialogSurface(*surface);
  // The width follows the host less 48 px, kept between 280 and 400: a host of 360 gives 312, one
  // of 300 gives 280 and one of 1000 gives 400.
  surface->set_size_request(std::min(400, std::max(280, host->get_allocated_width() - 48)), -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
  setMargins(*column, 24, 24, 20, 24);
  auto* text = makeText(message, textStyle(TextRole::body).in(ColorRole::text).spaced(1.85));
  text->set_max_width_chars(40);
  column->pack_start(*text, false, false);
  // The button needs the modal's id before showModal() has returned it, so both share this slot,
  // which is filled once the dialog is shown.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  PanelButtonParams ok;
  ok.label = purchase_text::kOk;
  ok.variant = PanelButtonVariant::ghost;
  ok.expand = true;
  ok.onPressed = [host, id] { host->closeModal(*id); };
  column->pack_start(*Gtk::make_managed<PanelButton>(ok), false, false);
  surface->pack_start(*column, true, true);
  *id = host->showModal(*surface, ModalKind::dialog, true, nullptr);
  surface->show_all();
}

// ---------------------------------------------------------------- page

GiftsPage::GiftsPage(ApiClient& api, AppNotifiers& notifiers, LinkOpener openLink, GiftsFlowOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  // The hooks capture this, so the model must stop using them before the page goes; the destructor
  // disposes it first.
  GiftsViewHooks hooks;
  hooks.paymentMethodSheet = [this](std::int64_t price, std::int64_t balance, std::string title) {
    return showGiftPaymentMethodSheet(*this, price, balance, std::move(title));
  };
  hooks.confirmDialog = [this](GiftConfirm c) {
    // The call takes label, message, title, while GiftConfirm lists the title first. All three are
    // strings, so swapping them would still compile.
    return talvero::confirmDialog(*this, c.confirmLabel, c.message, c.title, c.destructive);
  };
  hooks.infoDialog = [this](std::string message) { showGiftInfoDialog(*this, message); };
  hooks.snack = [this](std::string text) { talvero::showSnack(*this, text); };
  hooks.openExternalLink = std::move(openLink);
  hooks.removeFocus = [this] {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  };
  vm_ = std::make_unique<GiftsViewModel>(GiftsRepository(api), notifiers, std::move(hooks), std::move(options));

  buildForm();
  auto* header = Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle);
  // The pending cards and the history rows, built as they scroll into view.
  pendingGrid_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kCardGap, kCardMinWidth, kPendingEstimate});
  pendingSlot_.pack_start(*pendingGrid_, false, false);
  historyList_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{16, 0, kHistoryEstimate});
  historySlot_.pack_start(historyHead_, false, false);
  historySlot_.pack_start(*historyList_, false, false);
  for (Gtk::Box* part : {&statusSlot_, &pendingSlot_, &giveSlot_, &historySlot_}) slot_.pack_start(*part, false, false);
  list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &slot_}, kWidePageWidth,
                                      [this] { return vm_->refresh(); });
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  loader_.set_vexpand(true);
  body->pack_start(loader_, true, true);
  body->pack_start(*list_, true, true);
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, *body);
  pack_start(*frame_, true, true);
  // Everything is shown once before the loader and the list are taken out of show_all(). Set
  // earlier, the flag would make this call skip them; set now, a later show_all() cannot undo the
  // visibility update() chose.
  show_all_children();
  loader_.set_no_show_all(true);
  list_->set_no_show_all(true);
  // Rebuilt after the handler that changed the model returns: a tapped
  // tile or button is never destroyed inside its own click.
  resumed_ = notifiers.resumeCounter().listen([this] { onResumed(); });
  listening_ = vm_->listen([this] {
    // A connected pendingUpdate_ means an update is already waiting, so several changes before the
    // idle call cause one rebuild. Returning false removes the idle source, so the next change can
    // schedule again.
    if (!pendingUpdate_.connected()) {
      pendingUpdate_ = Glib::signal_idle().connect([this] {
        update();
        return false;
      });
    }
  });
  update();
  spawn(vm_->loadGifts());
}

GiftsPage::~GiftsPage() {
  vm_->dispose();
  // The idle handler captures this, so it is disconnected before the members go.
  pendingUpdate_.disconnect();
  // formCard_ is owned here while the layout around it belongs to its containers, so it is
  // unhooked before both are destroyed.
  if (Gtk::Container* parent = formCard_->get_parent()) parent->remove(*formCard_);
}

void GiftsPage::buildForm() {
  phone_.set_max_length(kPhoneMaxLength);
  phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  phone_.set_placeholder_text(t::kPhoneHint);
  makeLeftToRight(phone_);
  phone_.signal_changed().connect([this] {
    // syncing_ is set while updateForm() writes the field; without the test that write would go
    // back into the model as if typed.
    if (!syncing_) vm_->setPhone(phone_.get_text());
  });
  fromName_.set_max_length(kFromNameMaxLength);
  fromName_.signal_changed().connect([this] {
    if (!syncing_) vm_->setFromName(fromName_.get_text());
  });
  message_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  message_.set_accepts_tab(false);
  message_.set_left_margin(10);
  message_.set_right_margin(10);
  message_.set_top_margin(8);
  message_.set_bottom_margin(8);
  style::giftMessage(message_);
  message_.get_buffer()->signal_changed().connect([this] {
    if (syncing_) return;
    auto buffer = message_.get_buffer();
    // The count and the offsets are in characters, not bytes. erase() emits changed again, so the
    // nested call passes the shortened text to the model and this one returns without doing so.
    if (buffer->get_char_count() > kMessageMaxLength) {
      // Cuts what goes over the limit, typed or pasted.
      buffer->erase(buffer->get_iter_at_offset(kMessageMaxLength), buffer->end());
      return;
    }
    vm_->setMessage(buffer->get_text());
  });
  auto* messageScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  messageScroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  messageScroller->set_shadow_type(Gtk::SHADOW_NONE);
  // Two lines give 2 * 22 + 16 = 60 px and four give 104 px, the 16 being the view's top and
  // bottom margins. Between them the scroller grows with the text; beyond that it scrolls.
  messageScroller->set_min_content_height(2 * kMessageLineHeight + 16);
  messageScroller->set_max_content_height(4 * kMessageLineHeight + 16);
  messageScroller->set_propagate_natural_height(true);
  messageScroller->add(message_);

  PanelButtonParams pay;
  // No plan is known yet: updateForm() sets the real label and handler.
  pay.label = giftPayLabel(nullptr);
  pay.icon = icons::gifts;
  pay.expand = true;
  pay_ = Gtk::make_managed<PanelButton>(pay);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  content->pack_start(*field(t::kPhoneLabel, phone_, phone_, t::kPhoneNote), false, false);
  content->pack_start(*field(t::kFromNameLabel, fromName_, fromName_, t::kFromNameNote), false, false);
  content->pack_start(
      *field(t::kMessageLabel, *Gtk::make_managed<MessageFrame>(*messageScroller, message_), message_, nullptr), false,
      false);
  content->pack_start(formNotice_, false, false);
  content->pack_start(*pay_, false, false);
  content->pack_start(*makeText(t::kGiveNote, textStyle(TextRole::small).in(ColorRole::subtleText).spaced(1.7)), false,
                      false);
  formCard_ = std::make_unique<PanelCard>(*content);
  formCard_->show_all();
}

Gtk::Widget* GiftsPage::planTile(const GiftPlan& plan, bool selected) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*Gtk::make_managed<ServiceLogo>(plan.icon, plan.type, plan.productName, kLogoSize), false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(plan.productName, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  column->pack_start(*makeText(giftPlanLine(plan), textStyle(TextRole::caption).in(ColorRole::mutedText)), false,
                     false);
  row->pack_start(*column, true, true);
  row->pack_start(*Gtk::make_managed<SelectionMark>(selected), false, false);
  PanelCardParams params;
  params.padding = Insets::all(16);
  if (selected) {
    params.borderColor = ColorRole::accentColor;
    params.borderWidth = kSelectedBorderWidth;
  }
  params.onTap = [this, id = plan.id] { vm_->selectPlan(id); };
  return Gtk::make_managed<PanelCard>(*row, params);
}

Gtk::Widget* GiftsPage::historyRow(const Gift& gift, bool sent) {
  const GiftHistoryRow look = sent ? sentGiftRow(gift) : claimedGiftRow(gift);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*Gtk::make_managed<ServiceLogo>(gift.icon, gift.type, gift.productName, kLogoSize), false, false);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  titles->set_valign(Gtk::ALIGN_CENTER);
  titles->pack_start(*makeText(look.title, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  if (look.subtitle && !look.subtitle->empty()) {
    titles->pack_start(*makeText(*look.subtitle, textStyle(TextRole::caption).in(ColorRole::subtleText)), false, false);
  }
  head->pack_start(*titles, true, true);
  content->pack_start(*head, false, false);
  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* pill = Gtk::make_managed<Pill>(look.pill.text, look.pill.tone, look.pill.dot);
  pill->set_valign(Gtk::ALIGN_CENTER);
  foot->pack_start(*pill, false, false);
  if (sent && look.cancellable) {
    PanelButtonParams cancel;
    cancel.label = t::kCancel;
    cancel.variant = PanelButtonVariant::ghost;
    cancel.size = PanelButtonSize::sm;
    // busy() is read when the row is built, so a button made during an action has no handler until
    // the row is built again.
    if (!vm_->busy()) cancel.onPressed = [this, gift] { spawn(vm_->cancelGift(gift)); };
    foot->pack_end(*Gtk::make_managed<PanelButton>(cancel), false, false);
  }
  content->pack_start(*foot, false, false);
  PanelCardParams params;
  params.padding = Insets::all(16);
  return Gtk::make_managed<PanelCard>(*content, params);
}

void GiftsPage::updateForm() {
  const GiftsViewModel& vm = *vm_;
  syncing_ = true;
  // Writing equal text would reset the cursor and selection while the user types, so a field is
  // written only when it differs from the model.
  if (phone_.get_text() != vm.phone()) phone_.set_text(vm.phone());
  if (fromName_.get_text() != vm.fromName()) fromName_.set_text(vm.fromName());
  if (message_.get_buffer()->get_text() != vm.message()) message_.get_buffer()->set_text(vm.message());
  syncing_ = false;

  // Replaced only when the error changes: each new one is announced once.
  if (vm.formError() != shownFormError_) {
    shownFormError_ = vm.formError();
    discardChildren(formNotice_);
    if (shownFormError_) {
      auto* notice = Gtk::make_managed<Notice>(makeErrorNotice(*shownFormError_));
      announceAsAlert(*notice);
      formNotice_.pack_start(*notice, false, false);
    }
    formNotice_.show_all();
  }

  const GiftPlan* plan = vm.selectedPlan();
  pay_->label().set_text(giftPayLabel(plan));
  pay_->setLoading(vm.busy());
  pay_->setOnPressed(plan ? std::function<void()>([this] { spawn(vm_->sendGift()); }) : std::function<void()>());
}

// Updated in place: the parts are rebuilt from the model, but the form card
// and the layout holding it stay, so a quiet reload keeps the focus, the
// selection and the scroll of a user who is typing.
void GiftsPage::update() {
  FocusKeeper keepFocus(*this);  // a quiet reload builds the lists again
  discardChildren(statusSlot_);
  discardChildren(historyHead_);
  // These point at the tiles that showGivePart() discards in every branch below, so they are
  // dropped first.
  planTiles_.clear();
  bool listed = false;
  updateForm();

  const GiftsViewModel& vm = *vm_;
  // Loading: the loader alone.
  loader_.set_visible(vm.loading());
  list_->set_visible(!vm.loading());
  if (vm.loading()) {
    // null takes the form card out of the layout but does not destroy it, so the typed text is
    // still there after the load.
    showGivePart(nullptr);
  } else if (vm.error() || !vm.overview()) {
    showGivePart(nullptr);
    statusSlot_.pack_start(*makeErrorState(vm.error().value_or(t::kLoadError), [this] { spawn(vm_->loadGifts()); }),
                           false, false);
  } else {
    const GiftsOverview& overview = *vm.overview();
    showPendingPart(overview);
    showGivePart(&overview);
    showHistoryPart(overview);
    listed = true;
  }
  if (!listed) {
    // Emptied so that the sizes read below are 0 and both slots hide.
    pendingGrid_->clear();
    historyList_->clear();
  }
  // An empty part would still take the gap between parts.
  for (Gtk::Box* part : {&statusSlot_, &giveSlot_}) {
    part->set_visible(!part->get_children().empty());
    part->show_all_children();
  }
  // These slots always hold their grid, list or head, so having children says nothing; the item
  // count decides.
  pendingSlot_.set_visible(pendingGrid_->size() > 0);
  historySlot_.set_visible(historyList_->size() > 0);
  historyHead_.show_all();
}

// The received gifts waiting for a claim, as hero cards in a grid.
void GiftsPage::showPendingPart(const GiftsOverview& overview) {
  // The builder runs later, as cards scroll into view, when overview may already have been
  // replaced; the shared vector keeps the gifts alive for it.
  auto pending = std::make_shared<const std::vector<Gift>>(pendingReceivedGifts(overview));
  pendingGrid_->setItems(pending->size(), [this, pending](std::size_t i) -> Gtk::Widget* {
    const Gift& gift = (*pending)[i];
    const PendingGiftCard look = pendingGiftCard(gift);
    HeroCardParams params;
    params.icon = icons::gifts;
    params.eyebrow = look.eyebrow;
    params.title = look.title;
    if (look.text) params.text = *look.text;
    if (look.note) params.note = *look.note;
    params.primaryLabel = t::kClaim;
    params.onPrimary = [this, gift] { spawn(vm_->claimGift(gift, false)); };
    if (look.offersExtend) {
      params.secondaryLabel = std::string(t::kExtend);
      params.onSecondary = [this, gift] { spawn(vm_->claimGift(gift, true)); };
    }
    Gtk::Widget* card = makeHeroCard(params);
    // Claim and extend are both switched off when the card is built during a running action.
    setButtonsSensitive(*card, !vm_->busy());
    return card;
  });
}

// The sent and the claimed gifts under one header.
void GiftsPage::showHistoryPart(const GiftsOverview& overview) {
  auto history = std::make_shared<const GiftHistory>(giftHistory(overview));
  if (!history->empty()) historyHead_.pack_start(*Gtk::make_managed<SubsectionHeader>(t::kHistoryTitle), false, false);
  // One index runs over both lists, sent first: with 3 sent and 2 claimed, 2 is sent[2], 3 is
  // claimed[0] and 4 is claimed[1].
  historyList_->setItems(history->sent.size() + history->claimed.size(), [this, history](std::size_t i) {
    const bool sent = i < history->sent.size();
    return historyRow(sent ? history->sent[i] : history->claimed[i - history->sent.size()], sent);
  });
}

// The give-a-gift part for an overview (null: none): the plan tiles beside
// the form, or the empty state when nothing can be given. The layout with the
// form is built once and kept.
void GiftsPage::showGivePart(const GiftsOverview* overview) {
  const bool withForm = overview && !overview->plans.empty();
  // Without giveTiles_ the slot may hold the empty state, so it is cleared before the layout is
  // built too. The form card comes out first, since clearing the slot would take it along, and
  // giveTiles_ is reset because the box it pointed to is gone.
  if (!withForm || !giveTiles_) {
    if (Gtk::Container* parent = formCard_->get_parent()) parent->remove(*formCard_);
    discardChildren(giveSlot_);
    giveTiles_ = nullptr;
  }
  if (!overview) return;
  if (!withForm) {
    giveSlot_.pack_start(*makeEmptyState(icons::gifts, t::kNoPlansTitle, t::kNoPlansMessage), false, false);
    return;
  }
  if (!giveTiles_) {
    giveSlot_.pack_start(*Gtk::make_managed<SubsectionHeader>(t::kGiveTitle, Glib::ustring(t::kGiveSubtitle)), false,
                         false);
    giveTiles_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    // The layout gets a plain pointer; formCard_ stays the owner.
    giveSlot_.pack_start(*Gtk::make_managed<TwoColumnLayout>(std::vector<Gtk::Widget*>{giveTiles_},
                                                             std::vector<Gtk::Widget*>{formCard_.get()}, 760),
                         false, false);
  }
  discardChildren(*giveTiles_);
  for (const GiftPlan& plan : overview->plans) {
    Gtk::Widget* tile = planTile(plan, vm_->selectedPlanId() == plan.id);
    planTiles_.push_back(tile);
    giveTiles_->pack_start(*tile, false, false);
  }
}

}  // namespace talvero
