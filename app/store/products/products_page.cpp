/*
 * Shows the products page as a stack with three children: the loader, a narrow list for the error
 * and empty states, and a wide list with the two card grids. The constructor wires model, purchase
 * flow and widgets, then starts the first load. When what the model shows changes, update draws it
 * anew, and the grids call makeCard for the cards they need. The cards' callbacks lead back to the
 * flow, the model or the review dialog, and the lifetime token tells late ones whether the page
 * still exists.
 */
#include "app/store/products/products_page.h"

#include <utility>

#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/store/products/products_texts.h"
#include "app/store/purchase/purchase_ui.h"
#include "app/store/reviews/review_dialog.h"
#include "app/store/reviews/reviews_texts.h"

namespace talvero {

namespace t = products_text;

namespace {

constexpr int kGridMinItemWidth = kCardMinWidth;
constexpr int kGridGap = kCardGap;
constexpr int kNarrowWidth = kNarrowPageWidth;
constexpr int kWideWidth = kWidePageWidth;
constexpr int kComingSoonGap = 10;
// A card's height before one is measured.
constexpr int kCardEstimate = 420;

}  // namespace

ProductsPage::ProductsPage(ApiClient& api, AppNotifiers& notifiers, LinkOpener openLink, std::function<void()> onManage,
                           ProductsPageTimings timings)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), api_(api), onManage_(std::move(onManage)), timings_(timings) {
  vm_ = std::make_unique<ProductsViewModel>(ProductsRepository(api), SubscriptionsRepository(api),
                                            ReviewsRepository(api), notifiers);
  // The purchase runs on the page's model: one busy flag for the screen.
  PurchaseFlowUi ui = makePurchaseFlowUi(*this, lifetime_.token());
  ui.openLink = std::move(openLink);
  flow_ = initPurchaseFlow(*vm_, std::move(ui), api, notifiers);
  auto refresh = [this] { return vm_->loadProducts(false); };
  mainGrid_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kGridGap, kGridMinItemWidth, kCardEstimate});
  soonGrid_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kGridGap, kGridMinItemWidth, kCardEstimate});
  soonHeader_ = Gtk::make_managed<SubsectionHeader>(t::kComingSoonHeader, t::kComingSoonSubtitle);
  soonHeader_->set_margin_top(kComingSoonGap);
  // Keeps show_all_children below from revealing the header; update shows it when there are coming
  // soon products.
  soonHeader_->set_no_show_all(true);
  wideSlot_.pack_start(*mainGrid_, false, false);
  wideSlot_.pack_start(*soonHeader_, false, false);
  wideSlot_.pack_start(*soonGrid_, false, false);
  narrow_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle), &narrowSlot_}, kNarrowWidth,
      refresh);
  // Gets a header of its own, as a GTK widget can have only one parent.
  wide_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle), &wideSlot_}, kWideWidth,
      refresh);
  auto* loader = Gtk::make_managed<Loader>();
  loaderBox_.pack_start(*loader, true, true);
  loader->set_valign(Gtk::ALIGN_CENTER);
  stack_.add(loaderBox_, "loading");
  stack_.add(*narrow_, "narrow");
  stack_.add(*wide_, "wide");
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, stack_);
  pack_start(*frame_, true, true);
  show_all_children();
  listening_ = vm_->listen([this] {
    // A purchase starting or ending changes busy alone: the cards stay.
    if (rendered_ != vm_->shown()) update();
  });
  // Draws the initial state at once. The listener is already in place, so the changes made by the
  // load started next reach it.
  update();
  spawn(vm_->loadProducts());
}

ProductsPage::~ProductsPage() {
  // Goes first: from here on alive() is false for callbacks and coroutines still pending, and they
  // leave the page alone.
  lifetime_.end();
  vm_->dispose();
  // The flow was set up on *vm_, so it is released while the model object still exists.
  flow_.reset();
}

namespace {
std::vector<ProductCard*> builtCards(const LazyColumn& grid) {
  std::vector<ProductCard*> out;
  // The cast holds because fillGrid builds the items through makeCard, which returns nothing but
  // ProductCards. Products whose card is not built are missing from the result.
  for (Gtk::Widget* item : grid.builtItems()) out.push_back(static_cast<ProductCard*>(item));
  return out;
}
}  // namespace

std::vector<ProductCard*> ProductsPage::cards() { return builtCards(*mainGrid_); }
std::vector<ProductCard*> ProductsPage::comingSoonCards() { return builtCards(*soonGrid_); }

Gtk::Widget* ProductsPage::makeCard(const Product& product) {
  const ProductHoldings& holdings = vm_->holdings();
  ProductCardParams p;
  p.product = product;
  // Copied, because the pointer leads into the model's holdings and the card keeps its params for
  // longer than this call.
  if (const Subscription* waiting = waitingSubscriptionOf(holdings, product.id)) p.waitingSubscription = *waiting;
  p.activeCount = activeCountOf(holdings, product.id);
  p.waitingTierIds = cardWaitingTierIds(product, holdings);
  p.onBuy = [this, product, tiers = p.waitingTierIds] { spawn(flow_->buyProduct(product, tiers)); };
  p.onManage = [this] {
    if (onManage_) onManage_();
  };
  const LifetimeToken life = lifetime_.token();
  if (offersReview(holdings, vm_->reviewedProductIds(), product.id)) {
    p.onReview = [this, product, life] {
      // One review dialog at a time, also while its stored review loads.
      if (reviewOpen_) return;
      reviewOpen_ = true;
      auto reviewed = [this, life, id = product.id] {
        if (!life.alive()) return;
        vm_->markReviewed(id);
        showSnack(*this, reviews_text::kThanks);
      };
      // Page, token and task are passed as parameters and not captured: a coroutine copies its
      // parameters into its frame, whereas captures would die with this temporary lambda at the
      // first suspension.
      spawn([](ProductsPage* page, LifetimeToken life, Task<void> dialog) -> Task<void> {
        // Clears the flag from a destructor, so the review button works again whether the dialog
        // ends normally or throws. The token keeps it from writing to a page that is gone.
        struct Reopenable {
          ProductsPage* page;
          LifetimeToken life;
          ~Reopenable() {
            if (life.alive()) page->reviewOpen_ = false;
          }
        } reopenable{page, life};
        co_await std::move(dialog);
      }(this, life, openReviewDialog(*this, life, product, ReviewsRepository(api_), reviewed)));
    };
  }
  // Captures the page and its token but nothing of the card, since the card runs it from an idle
  // handler and may be gone by then.
  p.reload = [this, life] {
    if (life.alive()) spawn(vm_->loadProducts(false));
  };
  p.presaleTick = timings_.presaleTick;
  return Gtk::make_managed<ProductCard>(std::move(p));
}

void ProductsPage::fillGrid(LazyColumn& grid, std::vector<Product> products) {
  // The grid calls the builder after this function has returned, so the closure shares ownership
  // of the list. The list is a snapshot, while makeCard reads the holdings from the model when a
  // card is built.
  auto shown = std::make_shared<const std::vector<Product>>(std::move(products));
  grid.setItems(shown->size(), [this, shown](std::size_t i) { return makeCard((*shown)[i]); });
}

void ProductsPage::update() {
  const ProductsViewModel& vm = *vm_;
  // Recorded before the early returns, so the listener compares with what was drawn last in every
  // state.
  rendered_ = vm.shown();
  // A quiet reload builds the cards again: the focused one's successor
  // keeps the focus.
  FocusKeeper keepFocus(*this);
  discardChildren(narrowSlot_);
  if (vm.loading() || vm.error() || vm.products().empty()) {
    mainGrid_->clear();
    soonGrid_->clear();
  }
  // Tested before the error and empty states, so a list that is still loading is not presented as
  // having no products.
  if (vm.loading()) {
    stack_.set_visible_child(loaderBox_);
    return;
  }
  if (vm.error()) {
    narrowSlot_.pack_start(*makeErrorState(*vm.error(), [this] { spawn(vm_->loadProducts(false)); }), false, false);
    narrowSlot_.show_all();
    stack_.set_visible_child(*narrow_);
    return;
  }
  if (vm.products().empty()) {
    narrowSlot_.pack_start(*makeEmptyState(icons::products, t::kEmptyTitle, t::kEmptyMessage), false, false);
    narrowSlot_.show_all();
    stack_.set_visible_child(*narrow_);
    return;
  }
  ProductSections sections = vm.sections();
  // The grids build the cards near the view.
  fillGrid(*mainGrid_, std::move(sections.main));
  // Has to read the section before the next line moves it away.
  soonHeader_->set_visible(!sections.comingSoon.empty());
  fillGrid(*soonGrid_, std::move(sections.comingSoon));
  stack_.set_visible_child(*wide_);
}

}  // namespace talvero
