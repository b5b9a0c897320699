/*
 * Shows a modal with the bound devices and suspends its caller until the modal closes.
 * showDeviceLimitDialog builds the model, hands it to DeviceLimitContent and puts that content on
 * the modal host. A sign-out button runs a task on the model, while cancel calls the same close
 * function that the model was given. The model's changes come back through update, which switches
 * the progress ring and the buttons with busy. The modal's close callback resolves the completion
 * that the caller waits on.
 */
#include "app/account/login/device_limit_dialog.h"

#include <memory>

#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/style_classes.h"
#include "app/account/login/login_view_model.h"
#include "app/ui/nav/modal_host.h"

namespace talvero {

namespace {

// The dialog's content; it owns the dialog's state and follows it.
class DeviceLimitContent : public Gtk::Box {
 public:
  // The device list is read here once; update never rebuilds the tiles, so a later change to
  // slot().devices does not show.
  DeviceLimitContent(std::unique_ptr<DeviceLimitViewModel> model, std::function<void()> cancel)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), vm_(std::move(model)) {
    style::dialogSurface(*this);
    style::deviceLimitDialog(*this);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    setMargins(*column, 24, 24, 20, 24);

    auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    title->pack_start(*Gtk::make_managed<IconBadge>(icons::deviceLimit, 40), false, false);
    title->pack_start(*makeText(login_texts::kDeviceLimitTitle, textStyle(TextRole::title).in(ColorRole::text)), true,
                      true);
    column->pack_start(*title, false, false);

    auto* intro = makeText(login_texts::kDeviceLimitIntro,
                           textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.8));
    intro->set_max_width_chars(40);
    intro->set_margin_top(14);
    column->pack_start(*intro, false, false);

    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    list->set_margin_top(14);
    if (vm_->slot().devices.empty()) {
      list->pack_start(*makeText(login_texts::kNoDevices, textStyle(TextRole::bodySmall).in(ColorRole::mutedText)),
                       false, false);
    }
    for (const DeviceInfo& device : vm_->slot().devices) list->pack_start(*buildTile(device), false, false);
    column->pack_start(*list, false, false);

    progress_.set_margin_top(12);
    progress_.set_halign(Gtk::ALIGN_CENTER);
    // Keeps show_all_children below from revealing the ring; update shows it with set_visible
    // while the model is busy.
    progress_.set_no_show_all(true);
    column->pack_start(progress_, false, false);

    PanelButtonParams cancelParams;
    cancelParams.label = login_texts::kCancel;
    cancelParams.variant = PanelButtonVariant::ghost;
    cancelParams.expand = true;
    cancelParams.onPressed = std::move(cancel);
    cancel_ = Gtk::make_managed<PanelButton>(cancelParams);
    cancel_->set_margin_top(18);
    column->pack_start(*cancel_, false, false);

    pack_start(*column, true, true);
    show_all_children();
    // Listening starts once the widgets are in place, since update uses cancel_ and signOuts_. The
    // direct call after it sets the first state without waiting for a change.
    listening_ = vm_->listen([this] { update(); });
    update();
  }
  ~DeviceLimitContent() override { vm_->dispose(); }

  DeviceLimitViewModel& model() { return *vm_; }

 private:
  Gtk::Widget* buildTile(const DeviceInfo& device) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(*makeText(device.label, textStyle(TextRole::bodyStrong).in(ColorRole::text).ellipsized()), false,
                       false);
    column->pack_start(
        *makeText(lastActivityText(device.lastSeen), textStyle(TextRole::small).in(ColorRole::mutedText).oneLine()),
        false, false);
    row->pack_start(*column, true, true);
    PanelButtonParams p;
    p.label = login_texts::kSignOutDevice;
    p.variant = PanelButtonVariant::quiet;
    p.size = PanelButtonSize::sm;
    p.color = ColorRole::dangerColor;
    // The handler outlives this call, so it holds its own copy of the id rather than the device
    // reference.
    const std::string id = device.id;
    p.onPressed = [this, id] { spawn(vm_->signOutDeviceAndLogin(id)); };
    auto* button = Gtk::make_managed<PanelButton>(p);
    button->set_valign(Gtk::ALIGN_CENTER);
    // update reaches the buttons through this list; one left out would stay pressable during a
    // sign-out.
    signOuts_.push_back(button);
    row->pack_start(*button, false, false);
    auto* tile = Gtk::make_managed<PanelCard>(*row, PanelCardParams{Insets::symmetric(14, 12), std::nullopt, 1, {},
                                                                    CardVariant::soft, 16});
    return tile;
  }

  void update() {
    const bool busy = vm_->busy();
    progress_.set_visible(busy);
    cancel_->set_sensitive(!busy);
    for (auto* b : signOuts_) b->set_sensitive(!busy);
  }

  // Declared before listening_, and members are destroyed in reverse order, so the listener goes
  // while the model still exists.
  std::unique_ptr<DeviceLimitViewModel> vm_;
  ScopedListener listening_;
  ProgressRing progress_{22, 2.4, true};
  PanelButton* cancel_ = nullptr;
  std::vector<PanelButton*> signOuts_;
};

}  // namespace

Task<void> showDeviceLimitDialog(const Gtk::Widget& context, AuthController& auth, DeviceSlotRequired slot,
                                 std::function<void(const std::string&)> showError,
                                 DevicePublicKeySource publicKey) {
  ModalHost* host = ModalHost::of(context);
  // Without a host the task completes at once and no dialog appears.
  if (!host) co_return;
  Completion<void> closed;
  // The id is known only when showModal returns, after closeDialog has been copied into the model
  // and the button. Sharing it lets those copies see the later value; a plain captured number
  // would stay 0.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  auto closeDialog = [host, id] { host->closeModal(*id); };
  auto model = std::make_unique<DeviceLimitViewModel>(auth, std::move(publicKey), std::move(slot),
                                                      std::move(showError), closeDialog);
  auto* content = Gtk::make_managed<DeviceLimitContent>(std::move(model), closeDialog);
  // The content is 48 narrower than the host, held between 280 and 420: a host of 400 gives 352,
  // one of 300 gives 280 and one of 1000 gives 420.
  content->set_size_request(std::min(420, std::max(280, host->get_allocated_width() - 48)), -1);
  *id = host->showModal(*content, ModalKind::dialog, true,
                        [closed](std::optional<std::any>) mutable { closed.resolve(); });
  content->show();
  co_await closed;
}

}  // namespace talvero
