/*
 * Shows past chats as member chips, a search field and a paged list. Input goes to the view model,
 * whose notifications come back through listening_ to scheduleUpdate; update then rebuilds the
 * chips and the list from the model's state. The header, the search field and the frame are built
 * once in the constructor and survive each rebuild. Loads run as spawned tasks, so new chats reach
 * the list through a later notification and not from the handler that started them.
 */
#include "app/org/history/history_page.h"

#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/navigator.h"
#include "app/org/history/history_texts.h"
#include "app/org/panel/org_sheets.h"
#include "app/services/hub/open_service_in_app.h"

namespace talvero {

namespace t = history_texts;

namespace {

constexpr int kSearchMaxLength = 80;
constexpr int kPageWidth = kWidePageWidth;

Gtk::Widget* chatRow(const OrgChatEntry& entry, bool opening, std::function<void()> onOpen) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = makeText(entry.title, textStyle(TextRole::bodyStrong).in(ColorRole::text));
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  auto* line = makeText(chatRowLine(entry), textStyle(TextRole::small).in(ColorRole::subtleText));
  line->set_lines(2);
  line->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*title, false, false);
  column->pack_start(*line, false, false);
  row->pack_start(*column, true, true);
  if (entry.openSub) {
    // While a chat is being opened the button has no handler and is insensitive, so a second
    // opening cannot start from it.
    auto* open = Gtk::make_managed<PanelIconButton>(icons::chevron, t::kOpen, opening ? nullptr : std::move(onOpen));
    open->set_sensitive(!opening);
    open->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*open, false, false);
  }
  return row;
}

}  // namespace

OrgChatHistoryPage::OrgChatHistoryPage(ApiClient& api, OpenServiceHub& hub,
                                       std::function<Task<void>(OrgChatTarget)> openInApp)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  OrgHistoryEnvironment env;
  env.showSnack = [this](const std::string& text) { showSnack(*this, text); };
  // The subscription is looked up through the page's own client.
  env.openInApp = openInApp ? std::move(openInApp) : [this, api = &api, hub = &hub](OrgChatTarget target) {
    // The hub and the client are held by pointer here, so both must outlive the page.
    return openServiceInApp(inAppNavigator(*this), target.subscriptionId, target.path, panelSubscriptions(*api),
                            *hub);
  };
  vm_ = std::make_unique<OrgChatHistoryViewModel>(OrgRepository(api), std::move(env));

  auto* header = Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle);
  search_.set_placeholder_text(t::kSearchHint);
  nameFieldByHint(search_, t::kSearchHint);
  search_.set_max_length(kSearchMaxLength);
  search_.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  // Typing only stores the text. Enter or the button beside the field starts the load that uses
  // it, and that load is a fresh one, so paging begins again.
  search_.signal_changed().connect([this] {
    if (!updating_) vm_->setSearchText(search_.get_text());
  });
  search_.signal_activate().connect([this] { spawn(vm_->load()); });
  auto* searchRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  searchRow->pack_start(search_, true, true);
  searchRow->pack_start(*Gtk::make_managed<PanelIconButton>(icons::chevron, t::kSearch, [this] { spawn(vm_->load()); }),
                        false, false);
  auto* list = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &chipSlot_, searchRow, &listSlot_}, kPageWidth,
                                           [this] { return vm_->load(); });
  list->column().set_spacing(16);
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, *list);
  pack_start(*frame_, true, true);
  show_all_children();
  // The listener is in place before the first load is spawned, because load notifies as soon as it
  // has started.
  listening_ = vm_->listen([this] { scheduleUpdate(); });
  update();
  spawn(vm_->load());
}

// Disposes the model while search_ and the two slots still exist. The model's own destructor would
// do it only after they are gone, since vm_ is declared before them.
OrgChatHistoryPage::~OrgChatHistoryPage() { vm_->dispose(); }

// The pointers are good only until the next update, which discards the chips and builds new ones.
std::vector<Gtk::ToggleButton*> OrgChatHistoryPage::chips() {
  std::vector<Gtk::ToggleButton*> out;
  for (Gtk::Widget* child : chipSlot_.get_children()) {
    if (auto* row = dynamic_cast<WrapRow*>(child)) {
      for (Gtk::Widget* w : row->children()) {
        if (auto* chip = dynamic_cast<Gtk::ToggleButton*>(w)) out.push_back(chip);
      }
    }
  }
  return out;
}

// Rebuilt after the handler that changed the state has returned: the pressed
// button may be one of the widgets replaced.
void OrgChatHistoryPage::scheduleUpdate() {
  // Several notifications before the idle call collapse into one rebuild. update clears the flag
  // first, so a change during the rebuild can queue another.
  if (updatePending_) return;
  updatePending_ = true;
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &OrgChatHistoryPage::update));
}

void OrgChatHistoryPage::update() {
  updatePending_ = false;
  updating_ = true;
  const OrgHistoryPaging& paging = vm_->paging();
  discardChildren(chipSlot_);
  const auto members = chipMembers(paging.members());
  if (!members.empty()) {
    auto* row = Gtk::make_managed<WrapRow>(8);
    for (const auto& member : members) {
      const bool selected = paging.memberFilter() == member.id;
      auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
      chip->set_relief(Gtk::RELIEF_NONE);
      style::cardPress(*chip);
      chip->add(*Gtk::make_managed<Pill>(chipLabel(member), selected ? Tone::accent : Tone::neutral, selected));
      chip->get_accessible()->set_name(chipLabel(member));
      // In GTK 3 set_active emits clicked. Setting the state before the handler is connected,
      // together with updating_, keeps the drawing of a selected chip from toggling the filter.
      chip->set_active(selected);
      chip->signal_clicked().connect([this, id = member.id] {
        if (!updating_) spawn(vm_->toggleMember(id));
      });
      row->append(*chip);
    }
    chipSlot_.pack_start(*row, false, false);
  }

  discardChildren(listSlot_);
  // An error replaces the list even when chats from an earlier load are still held. The loader
  // appears only with nothing to list, so a reload leaves the present chats on screen.
  if (vm_->error()) {
    listSlot_.pack_start(*makeErrorState(*vm_->error(), [this] { spawn(vm_->load()); }), false, false);
  } else if (paging.chats().empty() && vm_->loading()) {
    auto* loader = Gtk::make_managed<Loader>();
    loader->set_margin_top(48);
    listSlot_.pack_start(*loader, false, false);
  } else if (!paging.chats().empty()) {
    std::vector<Gtk::Widget*> rows;
    for (const auto& entry : paging.chats()) {
      rows.push_back(chatRow(entry, vm_->busy(), [this, entry] { spawn(vm_->openOrgChat(entry)); }));
    }
    listSlot_.pack_start(*makeDividedCard(rows), false, false);
    // While any load runs the button has an empty handler, so the same cursor cannot be asked for
    // twice from here.
    if (paging.hasMore()) {
      listSlot_.pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                               .label = t::kMore,
                               .onPressed = vm_->loading() ? std::function<void()>() : [this] { spawn(vm_->load(true)); },
                               .variant = PanelButtonVariant::ghost,
                               .expand = true}),
                           false, false);
    }
  } else {
    listSlot_.pack_start(*makeEmptyState(icons::chatBackup, t::kEmptyTitle, t::kEmptyText), false, false);
  }
  chipSlot_.show_all();
  listSlot_.show_all();
  updating_ = false;
}

}  // namespace talvero
