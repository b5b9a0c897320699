// Panel call of the support contacts, and what a contact card does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/store/support/support_records.h"

namespace talvero {

// Stateless; the page makes its own over the client it is given.
class SupportRepository {
 public:
  explicit SupportRepository(ApiClient& api) : api_(&api) {}

  // GET /support. ApiError passes through; a body of the wrong shape fails
  // with TypeError.
  Task<std::vector<SupportContact>> fetchSupport();

 private:
  ApiClient* api_;
};

// What a contact card shows.
struct SupportCardContent {
  std::string title;    // the label, or the value when the label is empty
  bool showsValue;      // the value line and the copy button, for a non-empty value
  SupportIcon icon;
};
SupportCardContent supportCardContent(const SupportContact& contact);

// What the page lends the card's actions.
struct SupportActionsHost {
  std::function<Task<void>(std::string url)> openLink;  // none: links stay shut ("could not open")
  std::function<void(const std::string& text)> copyText;  // the clipboard, plain text
  std::function<void(const std::string& text)> showSnack;
};

// The card's tap: a contact with an address opens it (openSupportLink);
// one without copies its value, even an empty one.
Task<void> tapSupportContact(SupportContact contact, SupportActionsHost host);
// Opens the address outside the program; any failure (a scheme other than
// http and https included) shows "باز کردن این لینک ممکن نشد.".
Task<void> openSupportLink(std::string url, SupportActionsHost host);
// The copy button: the value to the clipboard, then "کپی شد".
void copySupportValue(const std::string& value, const SupportActionsHost& host);

}  // namespace talvero
