/*
 * Asks once per run whether a newer version is out and offers the download page at a quiet moment.
 * UpdateCheck starts the fetch and keeps its outcome; the presenter waits for it, schedules the
 * dialog for after a frame and tests the moment again before showing it. A failed fetch counts as
 * no update, and a failed dialog or link ends quietly.
 */
#include "app/core/update/update_check.h"

#include <utility>

#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/update/update_repository.h"
#include "app/core/update/update_texts.h"

namespace talvero {

namespace {

Task<void> runCheck(LatestVersionFetch fetch, std::shared_ptr<std::optional<std::string>> knownLatest,
                    Completion<std::optional<std::string>> done) {
  std::optional<std::string> latest;
  try {
    latest = co_await fetch();
  } catch (...) {
    // Counts as no update.
  }
  *knownLatest = latest;
  // The known version is written first, since runUpdateCheck reads it once this wakes it.
  done.resolve(std::move(latest));
}

}  // namespace

UpdateCheck::UpdateCheck(LatestVersionFetch fetch) : fetch_(std::move(fetch)) {}

Completion<std::optional<std::string>> UpdateCheck::checkForUpdateOnce() {
  if (!check_) {
    // The completion must exist before the spawn, which is handed it. Its presence also marks the
    // check as started, so a later call starts no second fetch.
    check_.emplace();
    spawn(runCheck(fetch_, knownLatest_, *check_));
  }
  return *check_;
}

UpdateDialogTexts updateDialogTexts(const std::string& latest) {
  UpdateDialogTexts texts;
  texts.title = update_text::kTitle;
  texts.confirmLabel = update_text::kConfirmLabel;
  texts.message = std::string(update_text::kMessageStart) + persianizeDigits(latest) + update_text::kMessageMiddle +
                  persianizeDigits(kAppVersion) + update_text::kMessageEnd;
  return texts;
}

UpdateDialogPresenter::UpdateDialogPresenter(Host host, UpdateCheck& check) : host_(std::move(host)), check_(check) {
  if (!host_.openLink) host_.openLink = linkOpener(nullptr);
}

UpdateDialogPresenter::~UpdateDialogPresenter() { lifetime_.end(); }

bool UpdateDialogPresenter::quiet() const {
  return host_.mounted() && !host_.browserInFront() && host_.shellRouteCurrent();
}

Task<void> UpdateDialogPresenter::runUpdateCheck() {
  auto token = lifetime_.token();
  auto check = check_.checkForUpdateOnce();
  co_await check;
  // The token is tested first: if the presenter was destroyed during the wait, host_ must not be
  // read.
  if (!token.alive() || !host_.mounted()) co_return;
  maybeShowUpdateDialog();
}

void UpdateDialogPresenter::maybeShowUpdateDialog() {
  if (!check_.knownLatest() || check_.shownThisRun() || updateDialogScheduled_ || !quiet()) return;
  updateDialogScheduled_ = true;
  host_.afterFrame([this, token = lifetime_.token()] {
    if (token.alive()) showUpdateDialog();
  });
}

void UpdateDialogPresenter::showUpdateDialog() {
  // Cleared before the tests, so a moment that is no longer quiet leaves the next rebuild free to
  // schedule again.
  updateDialogScheduled_ = false;
  // A failed check waits for the next rebuild.
  if (!host_.mounted() || check_.shownThisRun() || host_.browserInFront() || !host_.shellRouteCurrent()) return;
  // Marked before the dialog opens, so a rebuild while it is up schedules no second one.
  check_.markShown();
  spawn(confirmAndOpen(*check_.knownLatest()));
}

Task<void> UpdateDialogPresenter::confirmAndOpen(std::string latest) {
  auto token = lifetime_.token();
  // Copies: the presenter may be gone while the dialog is open.
  auto confirm = host_.confirm;
  auto openLink = host_.openLink;
  auto downloadUrl = host_.downloadUrl;
  auto mounted = host_.mounted;
  try {
    const bool accepted = co_await confirm(updateDialogTexts(latest));
    if (!accepted || !token.alive() || !mounted()) co_return;
    auto url = downloadUrl();
    if (!url) co_return;
    co_await openLink(*url);
  } catch (...) {
    // Nothing of the update check is ever shown as an error.
  }
}

}  // namespace talvero
