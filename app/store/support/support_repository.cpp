/*
 * Fetches the contacts and carries out what a card offers: opening an address or copying a value.
 * The actions reach the page only through the host's callbacks, so they need no widgets.
 */
#include "app/store/support/support_repository.h"

#include "app/core/notifiers/notifier_tasks.h"
#include "app/store/support/support_texts.h"

namespace talvero {

Task<std::vector<SupportContact>> SupportRepository::fetchSupport() {
  ApiClient::Parser<std::vector<SupportContact>> parse = parseSupportContacts;
  co_return co_await api_->apiGetParsed("/support", {}, std::move(parse));
}

SupportCardContent supportCardContent(const SupportContact& contact) {
  // With an empty label and the value "123", the title is "123" and the value line repeats it.
  return {contact.label.empty() ? contact.value : contact.label, !contact.value.empty(), supportIconOf(contact.kind)};
}

Task<void> openSupportLink(std::string url, SupportActionsHost host) {
  auto open = host.openLink ? host.openLink : linkOpener(nullptr);
  bool failed = false;
  try {
    co_await open(std::move(url));
  } catch (const Cancelled&) {
    // A cancelled open is not a failed one, so it passes on without a snack.
    throw;
  } catch (...) {
    failed = true;
  }
  if (failed) host.showSnack(support_text::kOpenFailed);
}

void copySupportValue(const std::string& value, const SupportActionsHost& host) {
  host.copyText(value);
  host.showSnack(support_text::kCopied);
}

Task<void> tapSupportContact(SupportContact contact, SupportActionsHost host) {
  // parseSupportContact stores no empty url, so having one is enough to choose opening.
  if (contact.url) {
    co_await openSupportLink(*contact.url, std::move(host));
  } else {
    copySupportValue(contact.value, host);
  }
}

}  // namespace talvero
