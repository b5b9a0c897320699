// The once-per-run update check and the decision to offer the download page.
//
// UpdateCheck holds the process-wide values (the memoised check, the latest
// known version, whether the dialog was shown): neither logout nor a new
// shell resets them. UpdateDialogPresenter is the shell's side: it owns the
// shell's "dialog scheduled" flag and asks the shell, through its Host, for a
// quiet moment (mounted, browser not in front, shell route current).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/task.h"

namespace talvero {

using LatestVersionFetch = std::function<Task<std::optional<std::string>>()>;

class UpdateCheck {
 public:
  // fetch never fails (see UpdateRepository::fetchLatestVersion).
  explicit UpdateCheck(LatestVersionFetch fetch);
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  // The memoised check: the first call starts the fetch, detached from any
  // screen; every call returns the same one, so the panel is asked once.
  Completion<std::optional<std::string>> checkForUpdateOnce();

  // Set when the check ends with a newer version.
  const std::optional<std::string>& knownLatest() const { return *knownLatest_; }
  bool shownThisRun() const { return shownThisRun_; }
  void markShown() { shownThisRun_ = true; }

 private:
  LatestVersionFetch fetch_;
  std::optional<Completion<std::optional<std::string>>> check_;
  std::shared_ptr<std::optional<std::string>> knownLatest_ = std::make_shared<std::optional<std::string>>();
  bool shownThisRun_ = false;
};


struct UpdateDialogTexts {
  std::string title;
  std::string message;
  std::string confirmLabel;
};

// The dialog's texts for a latest version, both versions in Persian digits.
UpdateDialogTexts updateDialogTexts(const std::string& latest);

class UpdateDialogPresenter {
 public:
  // What the shell lends the presenter. Every member is required except
  // openLink (none: the link stays shut, "could not open").
  struct Host {
    std::function<bool()> mounted;
    // The in-app browser is in front (the shell's own test for its layers).
    std::function<bool()> browserInFront;
    // The shell's route is absent or the current one (nothing pushed above).
    std::function<bool()> shellRouteCurrent;
    // Runs the callback after the current frame.
    std::function<void(std::function<void()>)> afterFrame;
    // Shows the confirmation dialog; true when the user confirmed.
    std::function<Task<bool>(const UpdateDialogTexts&)> confirm;
    std::function<Task<void>(std::string url)> openLink;
    std::function<std::optional<std::string>()> downloadUrl;
  };

  explicit UpdateDialogPresenter(Host host, UpdateCheck& check);
  ~UpdateDialogPresenter();
  UpdateDialogPresenter(const UpdateDialogPresenter&) = delete;
  UpdateDialogPresenter& operator=(const UpdateDialogPresenter&) = delete;

  // Once when the shell starts: awaits the check, then, while the shell is
  // mounted, maybeShowUpdateDialog. Never fails.
  Task<void> runUpdateCheck();

  // On every shell rebuild: schedules the dialog for after the frame when a
  // newer version is known, it was not shown this run, it is not scheduled
  // yet and the moment is quiet.
  void maybeShowUpdateDialog();

  bool updateDialogScheduled() const { return updateDialogScheduled_; }

 private:
  bool quiet() const;
  void showUpdateDialog();
  Task<void> confirmAndOpen(std::string latest);

  Host host_;
  UpdateCheck& check_;
  bool updateDialogScheduled_ = false;
  Lifetime lifetime_;
};

}  // namespace talvero
