#include "app/store/announcements/announcements_view_model.h"

namespace talvero {

namespace {

// An error's own text: what() of a standard exception, else nothing.
std::string ownText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

AnnouncementsViewModel::AnnouncementsViewModel(AnnouncementsRepository repository, std::function<void()> onRead)
    : repository_(repository), onRead_(std::move(onRead)) {}

AnnouncementsViewModel::~AnnouncementsViewModel() { dispose(); }

Task<void> AnnouncementsViewModel::loadAnnouncements() {
  if (!mounted()) co_return;
  const Ticket ticket = beginLoad();
  loading_ = true;
  error_.reset();
  notify();
  AnnouncementsRepository repository = repository_;
  try {
    AnnouncementFeed feed = co_await repository.fetchAnnouncements();
    if (!ticket.alive() || !apply(ticket)) co_return;
    items_ = std::move(feed.items);
    unreadIds_.clear();
    for (const auto& item : items_) {
      if (item.unread) unreadIds_.insert(item.id);
    }
    loading_ = false;
    notify();
    spawn(markAnnouncementsRead(repository_, unreadIds_, onRead_));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const std::string text = screenFailureText(failure, ownText(failure));
    if (!ticket.alive() || !apply(ticket)) co_return;
    // The items stay, hidden while the error shows.
    error_ = text;
    loading_ = false;
    notify();
  }
}

Task<void> markAnnouncementsRead(AnnouncementsRepository repository, std::set<std::string> unreadIds,
                                 std::function<void()> onRead) {
  if (unreadIds.empty()) co_return;
  try {
    co_await repository.postAnnouncementsRead();
    if (onRead) onRead();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The badge keeps its count; the next load tries again.
  }
}

}  // namespace talvero
