// The review dialog: five stars, an optional comment, "ثبت".
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/records/product.h"
#include "app/store/reviews/review_form.h"
#include "app/store/reviews/reviews_repository.h"

namespace talvero {

// The dialog's content over a ReviewForm; the form may outlive it (a
// submission that runs on after the dialog closed).
class ReviewDialogContent : public Gtk::Box {
 public:
  ReviewDialogContent(const Product& product, std::shared_ptr<ReviewForm> form, std::function<void()> onCancel,
                      std::function<void()> onSubmit);
  ~ReviewDialogContent() override;

  Gtk::TextView& commentField() { return field_; }
  std::vector<Gtk::Button*> stars() const { return stars_; }
  void render();
  LifetimeToken life() const { return lifetime_.token(); }

 private:
  Gtk::Widget* buildStars();
  Gtk::Widget* buildComment();

  std::shared_ptr<ReviewForm> form_;
  Gtk::TextView field_;
  Gtk::Label hint_;
  Gtk::Box errorSlot_{Gtk::ORIENTATION_VERTICAL};
  std::optional<std::string> shownError_;
  std::vector<Gtk::Button*> stars_;
  class PanelButton* submit_ = nullptr;
  bool filtering_ = false;
  gulong insertHandler_ = 0;
  Lifetime lifetime_;
};

// Loads the user's earlier review of the product, then, while screen is
// alive, shows the dialog on the host of context and completes when it
// closes. onReviewed runs after a successful submission, also when the
// dialog was closed meanwhile.
Task<void> openReviewDialog(Gtk::Widget& context, LifetimeToken screen, Product product, ReviewsRepository repository,
                            std::function<void()> onReviewed);

}  // namespace talvero
