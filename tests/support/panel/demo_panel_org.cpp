/*
 * Plays an organisation panel from memory: each phone number gets a state of its own, built from
 * samples on first use and chosen by the number itself. A POST goes through post to apply, which
 * edits the Json view in place, and the changed view goes back as the answer; the history route
 * filters and pages the recorded chats. The test switches work on the same shared DemoOrg as the
 * routes, under its one mutex. They stand in for the panel's staff and other members: approve
 * needs a pending application, and prepareAccounts turns a requested account into an active one
 * with the subscription that recordChat and subscriptionsOf look up.
 */
#include "tests/support/panel/demo_panel_org.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/demo_panel_services.h"

#include <glib.h>

#include <map>
#include <memory>
#include <mutex>

namespace talvero::testsupport {

using Json = nlohmann::ordered_json;

namespace {

// In seconds, the unit of the offsets given to isoFromNow.
constexpr long long kDay = 86400;
// Small enough that the seven sample chats fill three pages of 3, 3 and 1.
constexpr std::size_t kHistoryPage = 3;

Json error(const std::string& text) { return Json{{"error", text}}; }
// The status must not be 200: post takes a 200 from apply as done and would send its own success
// answer instead of the error.
Answer fail(unsigned status, const std::string& text) { return Answer::json(status, error(text)); }

Json features() {
  return Json::array({Json{{"key", "images"}, {"label", "ساخت تصویر"}, {"hint", "تولید تصویر از متن"}},
                      Json{{"key", "files"}, {"label", "بارگذاری فایل"}, {"hint", "فرستادن فایل و سند در گفت\u200cوگو"}},
                      Json{{"key", "voice"}, {"label", "گفت\u200cوگوی صوتی"}, {"hint", "گفت\u200cوگو با صدا"}}});
}

// requestAccount takes price from the wallet and copies type, seats and memberPrice into the new
// account. A memberPrice of 0, as in plan-code, makes adding or extending a seat there cost
// nothing.
Json plans() {
  return Json::array({Json{{"id", "plan-chat"}, {"productName", "دستیار هوشمند سازمانی"}, {"type", "chatgpt"},
                           {"price", 2400000}, {"memberPrice", 150000}, {"seats", 5}},
                      Json{{"id", "plan-code"}, {"productName", "دستیار برنامه\u200cنویسی سازمانی"}, {"type", "claude"},
                           {"price", 1900000}, {"memberPrice", 0}, {"seats", 3}}});
}

// endAt and daysLeft both come from days, so they agree when the row is made. extendSeat later
// rewrites the two together for the same reason.
Json seat(const std::string& id, const std::string& memberId, const std::string& name, const std::string& phone,
          const std::string& status, long long days, bool autoRenew) {
  return Json{{"id", id}, {"memberId", memberId}, {"memberName", name}, {"phone", phone}, {"status", status},
              {"endAt", isoFromNow(days * kDay)}, {"daysLeft", days}, {"autoRenew", autoRenew}};
}

// The name is Json and not a string because a member may have none: null (m-5) and "" (m-3) are
// both valid rows, and readers of the name have to cope with either.
Json member(const std::string& id, const std::string& phone, Json name, const std::string& status, bool owner,
            Json accounts, Json denied) {
  return Json{{"id", id}, {"phone", phone}, {"name", std::move(name)}, {"status", status}, {"isOwner", owner},
              {"accounts", std::move(accounts)}, {"denied", std::move(denied)}};
}

// Serves the approved and the suspended organisation alike; just the suspended one carries a
// reason.
Json approvedOrganisation(const std::string& status) {
  Json org{{"name", "شرکت نمونهٔ آریا"}, {"status", status}, {"reason", nullptr},
           {"appliedAt", isoFromNow(-40 * kDay)}, {"form", Json{{"name", "شرکت نمونهٔ آریا"}}}};
  if (status == "suspended") org["reason"] = "بدهی معوق.";
  return org;
}

// One account for each state: two active (one with a free seat, one full), requested, expired and
// rejected. Keys differ between rows: openSub is null in acc-2 and absent from acc-3 on, and acc-5
// has neither paidUntil nor daysLeft. Code that reads these keys goes through value() with a
// default.
Json sampleAccounts() {
  return Json::array({
      Json{{"id", "acc-1"}, {"label", "واحد فروش"}, {"productName", "دستیار هوشمند سازمانی"}, {"type", "chatgpt"},
           {"status", "active"}, {"seats", 5}, {"used", 3}, {"renewPrice", 2400000}, {"memberPrice", 150000},
           {"paidUntil", isoFromNow(4 * kDay)}, {"daysLeft", 4}, {"autoRenew", true}, {"openSub", "sub-org-1"},
           {"members", Json::array({seat("seat-1", "m-2", "مریم احمدی", "09121110001", "active", 12, true),
                                    seat("seat-2", "m-3", "", "09121110002", "paused", 9, false),
                                    seat("seat-3", "m-4", "رضا کریمی", "09121110003", "revoked", 20, false)})}},
      Json{{"id", "acc-2"}, {"label", "تیم فنی"}, {"productName", "دستیار برنامه\u200cنویسی سازمانی"}, {"type", "claude"},
           {"status", "active"}, {"seats", 1}, {"used", 1}, {"renewPrice", 0}, {"memberPrice", 0},
           {"paidUntil", isoFromNow(20 * kDay)}, {"daysLeft", 20}, {"autoRenew", false}, {"openSub", nullptr},
           {"members", Json::array({seat("seat-4", "m-2", "مریم احمدی", "09121110001", "active", 5, false)})}},
      Json{{"id", "acc-3"}, {"label", "پشتیبانی"}, {"productName", "دستیار هوشمند سازمانی"}, {"type", "chatgpt"},
           {"status", "requested"}, {"seats", 5}, {"used", 0}, {"renewPrice", nullptr}, {"memberPrice", 150000},
           {"paidUntil", nullptr}, {"daysLeft", nullptr}, {"autoRenew", true}, {"members", Json::array()}},
      Json{{"id", "acc-4"}, {"label", "بایگانی"}, {"productName", "دستیار هوشمند سازمانی"}, {"type", "chatgpt"},
           {"status", "expired"}, {"reason", "موجودی برای تمدید کافی نبود."}, {"seats", 0}, {"used", 0},
           {"renewPrice", 2400000}, {"memberPrice", 150000}, {"paidUntil", isoFromNow(-3 * kDay)}, {"daysLeft", 0},
           {"autoRenew", false}, {"members", Json::array()}},
      Json{{"id", "acc-5"}, {"label", "آزمایشی"}, {"productName", "دستیار هوشمند سازمانی"}, {"type", "chatgpt"},
           {"status", "rejected"}, {"reason", "ظرفیت سرویس تکمیل است."}, {"seats", 5}, {"used", 0},
           {"renewPrice", nullptr}, {"memberPrice", 150000}, {"members", Json::array()}},
  });
}

// The owner row takes the phone of the account itself; the other numbers are fixed and match the
// seats in sampleAccounts by member id. The rows cover active, invited and declined members.
Json sampleMembers(const std::string& ownerPhone) {
  return Json::array({
      member("m-1", ownerPhone, "مدیر سازمان", "active", true, Json::array(), Json::array()),
      member("m-2", "09121110001", "مریم احمدی", "active", false, Json::array({"واحد فروش", "تیم فنی"}),
             Json::array({"images"})),
      member("m-3", "09121110002", "", "active", false, Json::array({"واحد فروش"}), Json::array()),
      member("m-4", "09121110003", "رضا کریمی", "active", false, Json::array(), Json::array()),
      member("m-5", "09121110004", nullptr, "active", false, Json::array(), Json::array()),
      member("m-6", "09121110005", "سارا نوری", "invited", false, Json::array(), Json::array()),
      member("m-7", "09121110006", "علی رضایی", "declined", false, Json::array(), Json::array()),
  });
}

// Built newest first, the order history relies on: chat-1 is half a day old (-1 * 86400 / 2 =
// -43200 seconds) and chat-7 three and a half days.
Json sampleChats() {
  Json chats = Json::array();
  const char* titles[] = {"گزارش فروش فصل", "پیش\u200cنویس قرارداد", "ایمیل به مشتری", "خلاصهٔ جلسه",
                          "برنامهٔ بازاریابی", "ترجمهٔ کاتالوگ", "پاسخ به تیکت"};
  const char* members[] = {"m-2", "m-3", "m-2", "m-4", "m-2", "m-3", "m-2"};
  for (int i = 0; i < 7; ++i) {
    // The index is the last digit of the path's final group, which completes its twelve digits as
    // long as there are at most ten chats. The fourth chat has a null openSub, a chat with no
    // subscription to open it in.
    chats.push_back(Json{{"id", "chat-" + std::to_string(i + 1)}, {"title", titles[i]},
                         {"at", isoFromNow(-(i + 1) * kDay / 2)}, {"memberId", members[i]},
                         {"memberName", std::string(members[i]) == "m-2" ? "مریم احمدی" : "عضو سازمان"},
                         {"accountLabel", "واحد فروش"}, {"openSub", i == 3 ? Json(nullptr) : Json("sub-org-1")},
                         {"path", "/c/" + std::string(8, 'a') + "-0000-4000-8000-00000000000" + std::to_string(i)}});
  }
  return chats;
}

struct OrgState {
  Json view;   // GET /org as it answers
  Json chats;  // the history, newest first
};

// The base for each number, with every top-level key of the view present. apply reads and changes
// these keys with operator[] and counts on them being there. minWallet is what an application
// requires in the wallet; panelFee is what approve takes.
Json emptyView(long long wallet, bool enabled) {
  return Json{{"enabled", enabled}, {"minWallet", 1000000}, {"panelFee", 500000}, {"wallet", wallet},
              {"termDays", 30}, {"org", nullptr}, {"features", features()}, {"plans", plans()},
              {"accounts", Json::array()}, {"members", Json::array()}, {"nextBill", 0},
              {"invites", Json::array()}, {"memberships", Json::array()}};
}

// Picks the sample by phone number: one fixed number has an approved organisation, another and
// those ending in 6 a suspended one. Otherwise the last digit decides: 1 pending, 2 rejected, 3
// archived, 4 applications closed, and the rest have no organisation yet.
OrgState initialState(const std::string& phone) {
  OrgState state{emptyView(500000, true), Json::array()};
  Json& v = state.view;
  // back() on an empty string is undefined, so an empty phone counts as ending in 0 and gets the
  // plain view.
  const char last = phone.empty() ? '0' : phone.back();
  const bool demo = phone == "09121234567";
  const bool full = phone == "09127654321" || last == '6';
  // Has to come before the last-digit cases: 09127654321 ends in 1 and would otherwise become a
  // pending application.
  if (demo || full) {
    v["wallet"] = demo ? 6000000 : 300000;
    v["org"] = approvedOrganisation(demo ? "approved" : "suspended");
    v["accounts"] = sampleAccounts();
    v["members"] = sampleMembers(phone);
    v["nextBill"] = 2700000;
    state.chats = sampleChats();
  } else if (last == '1') {
    v["wallet"] = 1200000;
    v["org"] = Json{{"name", "کارگاه نمونه"}, {"status", "pending"}, {"reason", nullptr},
                    {"appliedAt", isoFromNow(-kDay)}, {"form", Json{{"name", "کارگاه نمونه"}}}};
  } else if (last == '2') {
    // The wallet stays at 500000, below the minWallet of 1000000, so applying again is refused
    // until setWallet raises it. The form mixes a number and a null in with the strings.
    v["org"] = Json{{"name", "کارگاه نمونه"}, {"status", "rejected"}, {"reason", "شناسهٔ ملی نادرست است."},
                    {"appliedAt", isoFromNow(-3 * kDay)},
                    {"form", Json{{"name", "کارگاه نمونه"}, {"nationalId", 10101010}, {"city", "شیراز"},
                                  {"usage", nullptr}}}};
  } else if (last == '3') {
    // Has no appliedAt and no form. apply accepts a new application from this state, as it does
    // from a rejected one.
    v["org"] = Json{{"name", "سازمان بایگانی"}, {"status", "archived"}, {"reason", nullptr}};
  } else if (last == '4') {
    v["enabled"] = false;
  }
  if (demo) {
    v["invites"] = Json::array({Json{{"id", "inv-1"}, {"orgName", "هلدینگ پارس"}}});
    // Here denied holds the labels of the features and not their keys, unlike the denied list of a
    // member.
    v["memberships"] = Json::array(
        {Json{{"id", "ms-1"}, {"orgName", "شرکت نمونهٔ آریا"}, {"isOwner", true}, {"denied", Json::array()},
              {"seats", Json::array()}},
         Json{{"id", "ms-2"}, {"orgName", "مؤسسهٔ دانش"}, {"isOwner", false}, {"denied", Json::array({"ساخت تصویر"})},
              {"seats", Json::array({Json{{"productName", "دستیار هوشمند"}, {"status", "active"},
                                          {"endAt", isoFromNow(12 * kDay)}},
                                     Json{{"productName", "دستیار برنامه\u200cنویسی"}, {"status", "paused"},
                                          {"endAt", isoFromNow(3 * kDay)}}})}}});
  }
  return state;
}

// The pointer leads into the list itself, so a change through it changes the state. It holds only
// until that array grows or shrinks; nullptr means no such id.
Json* findById(Json& list, const std::string& id) {
  for (auto& item : list) {
    if (item.value("id", "") == id) return &item;
  }
  return nullptr;
}

// A missing key, a value of another type and a body that is no object all give "", so callers can
// compare the result without checking first.
std::string text(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "" means there is no organisation, which apply treats differently from each real status.
std::string orgStatus(const Json& view) { return view["org"].is_object() ? view["org"].value("status", "") : ""; }

// A paused seat still takes up a place and a revoked one does not. Revoking the single seat of
// acc-2 brings used from 1 to 0, and restoring it brings it back to 1.
void recountUsed(Json& account) {
  long long used = 0;
  for (const auto& s : account["members"]) used += s.value("status", "") != "revoked" ? 1 : 0;
  account["used"] = used;
}

}  // namespace

struct DemoOrg {
  // Guards the members below that change after installation. stateOf, apply and charge don't lock
  // by themselves: their callers hold it, and as it is not recursive, locking again inside them
  // would deadlock.
  std::mutex mutex;
  std::map<std::string, OrgState> states;
  // One counter for ids of every kind and for all numbers. It starts at 100 to stay clear of the
  // sample ids such as m-7, acc-5 and chat-7.
  long long nextId = 100;
  // Not owned: the panel has to be alive whenever recordChat is called.
  FakePanel* panel = nullptr;  // for the pages of recorded chats
  int port = 0;
  std::map<std::string, Json> subscriptions;  // by owner: those of prepared accounts
  // Holds one action per number and is used up by the first request that matches it.
  std::map<std::string, std::string> dropAfter;  // by number: an action whose answer is lost once applied

  // Creates the state on first use, so the sample dates count from then and not from installation.
  // The reference stays valid when other numbers are added, since a std::map doesn't move its
  // entries. Call it with the mutex held.
  OrgState& stateOf(const std::string& phone) {
    auto it = states.find(phone);
    if (it == states.end()) it = states.emplace(phone, initialState(phone)).first;
    return it->second;
  }

  // Takes the amount or changes nothing, so the wallet never goes below zero here; a wallet equal
  // to the amount is enough. Callers make it their last check before changing anything else, so
  // that a refused action costs nothing.
  Answer charge(Json& view, long long amount) {
    const long long wallet = view["wallet"].get<long long>();
    if (wallet < amount) return fail(400, "موجودی کیف پول کافی نیست.");
    view["wallet"] = wallet - amount;
    return Answer{};
  }

  // Applies one action to the view; an answer with status 200 and an empty
  // body means done.
  Answer apply(OrgState& state, const Json& body, Json& invite) {
    Json& v = state.view;
    const std::string action = text(body, "action");
    const std::string status = orgStatus(v);
    // Answered before the status checks, because invitations and memberships belong to other
    // organisations: they work for a number whose own organisation is pending, suspended or
    // missing.
    if (action == "respond" || action == "leave") {
      const std::string id = text(body, "memberId");
      Json& list = action == "respond" ? v["invites"] : v["memberships"];
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->value("id", "") != id) continue;
        if (action == "respond" && body.value("accept", false)) {
          // Appends to a different array than the one being walked, so the iterator stays good.
          // Declining skips this and just drops the invitation.
          v["memberships"].push_back(Json{{"id", "ms-" + std::to_string(nextId++)}, {"orgName", (*it)["orgName"]},
                                          {"isOwner", false}, {"denied", Json::array()}, {"seats", Json::array()}});
        }
        // Erasing invalidates the iterator, hence the return right after it.
        list.erase(it);
        return Answer{};
      }
      return fail(404, "مورد یافت نشد.");
    }
    // The order of these checks decides the answers. A pending application blocks everything
    // below, a second application included. Applying is then open to a number with no, a rejected
    // or an archived organisation, and the remaining actions need an approved one.
    if (status == "pending") return fail(400, "درخواست شما در حال بررسی است.");
    if (action == "apply") {
      if (!v["enabled"].get<bool>()) return fail(400, "ثبت درخواست بسته است.");
      if (status == "approved" || status == "suspended") return fail(400, "سازمان شما ثبت شده است.");
      // The minimum only has to be there; nothing is taken now. The fee comes off the wallet in
      // approve.
      if (v["wallet"].get<long long>() < v["minWallet"].get<long long>()) return fail(400, "موجودی کیف پول کافی نیست.");
      const Json data = body.value("data", Json::object());
      v["org"] = Json{{"name", data.value("name", "")}, {"status", "pending"}, {"reason", nullptr},
                      {"appliedAt", isoFromNow(0)}, {"form", data}};
      return Answer{};
    }
    if (status == "suspended") return fail(403, "پنل سازمانی شما متوقف است.");
    if (status != "approved") return fail(400, "سازمانی ثبت نشده است.");

    if (action == "invite") {
      long long invited = 0, already = 0, tooSoon = 0;
      Json bad = Json::array();
      for (const auto& person : body.value("people", Json::array())) {
        const std::string phone = text(person, "phone");
        // A valid number is 11 ASCII digits starting with 09, like 09121110001. Anything else, a
        // missing phone included, is listed in bad and doesn't stop the rest of the request.
        if (phone.size() != 11 || phone.rfind("09", 0) != 0 || phone.find_first_not_of("0123456789") != std::string::npos) {
          bad.push_back(phone);
          continue;
        }
        Json* existing = nullptr;
        // Members are searched anew for each person, so a number given twice in one request counts
        // once as invited and then as tooSoon.
        for (auto& m : v["members"]) {
          if (m["phone"] == phone) existing = &m;
        }
        if (existing && (*existing)["status"] == "active") {
          ++already;
        } else if (existing && (*existing)["status"] == "invited") {
          ++tooSoon;
        } else {
          // Reached for a new number or for a member neither active nor invited, such as one who
          // declined. That row is reused with its id and old name. With the sample members,
          // inviting 09121110006, 09121110005 and 09121110001 gives invited 1, tooSoon 1, already
          // 1.
          if (existing) {
            (*existing)["status"] = "invited";
          } else {
            v["members"].push_back(member("m-" + std::to_string(nextId++), phone,
                                          person.contains("name") ? person["name"] : Json(nullptr), "invited", false,
                                          Json::array(), Json::array()));
          }
          ++invited;
        }
      }
      // The one action that fills the out-parameter; post adds it to the answer because it is no
      // longer null.
      invite = Json{{"invited", invited}, {"already", already}, {"tooSoon", tooSoon}, {"bad", bad}};
      return Answer{};
    }
    if (action == "removeMember" || action == "renameMember" || action == "setFeatures") {
      Json& members = v["members"];
      for (auto it = members.begin(); it != members.end(); ++it) {
        if ((*it)["id"] != text(body, "memberId")) continue;
        if (action == "renameMember") {
          (*it)["name"] = text(body, "name");
        } else if (action == "setFeatures") {
          const Json denied = body.value("denied", Json::array());
          // With all set, the list goes to each member but the owner. memberId must still name a
          // member, since the loop gets here only after finding one.
          if (body.value("all", false)) {
            for (auto& m : members) {
              if (!m.value("isOwner", false)) m["denied"] = denied;
            }
          } else {
            (*it)["denied"] = denied;
          }
        } else {
          // Checked before the erase, so the organisation keeps its owner row, which approve also
          // looks for.
          if ((*it).value("isOwner", false)) return fail(400, "مدیر سازمان حذف نمی\u200cشود.");
          members.erase(it);
        }
        return Answer{};
      }
      return fail(404, "عضو یافت نشد.");
    }
    if (action == "requestAccount") {
      Json* plan = findById(v["plans"], text(body, "planId"));
      if (!plan) return fail(404, "پلن یافت نشد.");
      // The client sends the price it showed. A missing price reads as null, differs from the
      // number and is refused too, so nobody pays an amount they didn't see.
      if (body.value("price", Json()) != (*plan)["price"]) return fail(409, "قیمت تغییر کرده است؛ صفحه را تازه کنید.");
      Answer paid = charge(v, (*plan)["price"].get<long long>());
      if (paid.status != 200) return paid;
      // paid remembers the sum for cancelRequest to give back and for prepareAccounts to use as
      // the renewal price; viewOf strips it from answers. For plan-chat the wallet goes from
      // 6000000 to 3600000, and cancelling restores it.
      v["accounts"].push_back(Json{{"id", "acc-" + std::to_string(nextId++)}, {"label", text(body, "label")},
                                   {"productName", (*plan)["productName"]}, {"type", (*plan)["type"]},
                                   {"status", "requested"}, {"seats", (*plan)["seats"]}, {"used", 0},
                                   {"renewPrice", nullptr}, {"memberPrice", (*plan)["memberPrice"]},
                                   {"paidUntil", nullptr}, {"autoRenew", true}, {"members", Json::array()},
                                   {"paid", (*plan)["price"]}});
      return Answer{};
    }
    if (action == "renameAccount" || action == "autoRenewAccount" || action == "cancelRequest" ||
        action == "renewAccount" || action == "addSeat") {
      Json& accounts = v["accounts"];
      for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        Json& account = *it;
        if (account["id"] != text(body, "accountId")) continue;
        if (action == "renameAccount") {
          account["label"] = text(body, "label");
        } else if (action == "autoRenewAccount") {
          account["autoRenew"] = body.value("on", false);
        } else if (action == "cancelRequest") {
          // Only a request not yet prepared can be cancelled. An account without paid, such as the
          // sample acc-3, refunds 0.
          if (account["status"] != "requested") return fail(400, "این درخواست لغوشدنی نیست.");
          v["wallet"] = v["wallet"].get<long long>() + account.value("paid", 0LL);
          accounts.erase(it);
        } else if (action == "renewAccount") {
          if (account["renewPrice"].is_null()) return fail(400, "این اکانت از اینجا تمدید نمی\u200cشود.");
          // paidUntil works as a version of the account: after a renewal it has moved on, so a
          // repeat of the same request gets 409 instead of paying twice. The default covers
          // accounts without that key.
          if (body.value("price", Json()) != account["renewPrice"] ||
              body.value("paidUntil", Json()) != account.value("paidUntil", Json())) {
            return fail(409, "اطلاعات اکانت تغییر کرده است؛ صفحه را تازه کنید.");
          }
          Answer paid = charge(v, account["renewPrice"].get<long long>());
          if (paid.status != 200) return paid;
          // daysLeft may be null or absent, and reading either as a number would throw; both count
          // as 0.
          const long long days = account.value("daysLeft", Json(0)).is_number() ? account["daysLeft"].get<long long>() : 0;
          // Remaining days are kept and 30 added: acc-1 goes from 4 to 34. An expired account
          // starts again at 30 whatever daysLeft says.
          const long long left = (account["status"] == "expired" ? 0 : days) + 30;
          account["status"] = "active";
          account["daysLeft"] = left;
          account["paidUntil"] = isoFromNow(left * kDay);
        } else {  // addSeat
          if (account["status"] != "active") return fail(400, "اکانت فعال نیست.");
          if (body.value("price", Json()) != account["memberPrice"]) return fail(409, "قیمت تغییر کرده است؛ صفحه را تازه کنید.");
          // acc-2 is full from the start with 1 of 1 seats used, so adding there ends here, before
          // any charge.
          if (account["used"].get<long long>() >= account["seats"].get<long long>()) return fail(400, "ظرفیت پر است.");
          Json* m = findById(v["members"], text(body, "memberId"));
          if (!m || (*m)["status"] != "active") return fail(404, "عضو یافت نشد.");
          Answer paid = charge(v, account["memberPrice"].get<long long>());
          if (paid.status != 200) return paid;
          // A null name would throw when read as a string, so a member without one gets a seat
          // with "".
          const Json name = (*m)["name"];
          account["members"].push_back(seat("seat-" + std::to_string(nextId++), (*m)["id"],
                                            name.is_string() ? name.get<std::string>() : std::string(),
                                            (*m)["phone"], "active", 30, true));
          (*m)["accounts"].push_back(account["label"]);
          recountUsed(account);
        }
        return Answer{};
      }
      return fail(404, "اکانت یافت نشد.");
    }
    if (action == "extendSeat" || action == "autoRenewSeat" || action == "revokeSeat" || action == "restoreSeat") {
      for (auto& account : v["accounts"]) {
        for (auto& s : account["members"]) {
          if (s["id"] != text(body, "seatId")) continue;
          if (action == "extendSeat") {
            // Same guard as for accounts: endAt changes with each extension, so a request repeated
            // after a lost answer is refused with 409 and not charged again.
            if (body.value("price", Json()) != account["memberPrice"] || body.value("endAt", Json()) != s["endAt"]) {
              return fail(409, "اطلاعات دسترسی تغییر کرده است؛ صفحه را تازه کنید.");
            }
            Answer paid = charge(v, account["memberPrice"].get<long long>());
            if (paid.status != 200) return paid;
            // Counts on from the days left: seat-1 goes from 12 to 42 for 150000.
            const long long left = s["daysLeft"].get<long long>() + 30;
            s["daysLeft"] = left;
            s["endAt"] = isoFromNow(left * kDay);
          } else if (action == "autoRenewSeat") {
            s["autoRenew"] = body.value("on", false);
          } else if (action == "revokeSeat") {
            s["status"] = "revoked";
          } else {
            if (account["status"] != "active") return fail(400, "اکانت فعال نیست.");
            s["status"] = "active";
          }
          // Revoking and restoring change how many places are taken; for the other two actions the
          // count is simply worked out again.
          recountUsed(account);
          return Answer{};
        }
      }
      return fail(404, "دسترسی یافت نشد.");
    }
    return fail(400, "عملیات نامعتبر است.");
  }

  // Checks the body before locking, then applies the action and builds the answer under one lock,
  // so the view sent is the state right after this action.
  Answer post(const std::string& phone, const RecordedRequest& request) {
    Json body;
    try {
      body = request.json();
    } catch (...) {
      return fail(400, "درخواست نامعتبر است.");
    }
    if (!body.is_object() || !body.contains("action")) return fail(400, "درخواست نامعتبر است.");
    std::lock_guard lock(mutex);
    OrgState& state = stateOf(phone);
    Json invite;
    Answer done = apply(state, body, invite);
    if (done.status != 200) return done;
    // Looked at only after success: a refused action is answered normally and leaves the switch
    // set, as does any other action. When it matches, the change stays in the state and the client
    // sees just a broken connection.
    if (auto drop = dropAfter.find(phone); drop != dropAfter.end() && drop->second == text(body, "action")) {
      dropAfter.erase(drop);
      return Answer::dropConnection();
    }
    Json answer{{"ok", true}};
    if (!invite.is_null()) answer["invite"] = invite;
    answer["view"] = viewOf(state);
    return Answer::json(200, answer);
  }

  // Works on a copy, so that removing paid, which is for internal use, leaves the stored amount in
  // place for a later refund.
  static Json viewOf(const OrgState& state) {
    Json view = state.view;
    for (auto& account : view["accounts"]) account.erase("paid");
    return view;
  }

  Answer history(const std::string& phone, const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    OrgState& state = stateOf(phone);
    if (orgStatus(state.view) != "approved") return fail(403, "تاریخچه در دسترس نیست.");
    auto param = [&](const char* key) {
      auto it = request.query.find(key);
      return it == request.query.end() ? std::string() : it->second;
    };
    // Empty and missing parameters mean the same: no filter, or the first page. The filters
    // combine, and q is a plain, case-sensitive substring of the title.
    const std::string memberId = param("memberId");
    const std::string q = param("q");
    const std::string after = param("after");
    std::vector<Json> matching;
    for (const auto& chat : state.chats) {
      if (!memberId.empty() && chat["memberId"] != memberId) continue;
      if (!q.empty() && chat["title"].get<std::string>().find(q) == std::string::npos) continue;
      matching.push_back(chat);
    }
    // The cursor is a position in the filtered list, so it fits only a request with the same
    // memberId and q. Without filters the sample gives next "3", then "6", then null; a cursor
    // past the end gives an empty page.
    std::size_t start = 0;
    if (!after.empty()) {
      try {
        start = std::stoul(after);
      } catch (...) {
        return fail(400, "نشانگر نامعتبر است.");
      }
    }
    Json page = Json::array();
    for (std::size_t i = start; i < matching.size() && i < start + kHistoryPage; ++i) page.push_back(matching[i]);
    Json answer{{"chats", page}};
    answer["next"] = start + kHistoryPage < matching.size() ? Json(std::to_string(start + kHistoryPage)) : Json(nullptr);
    // Counts all chats and not just the matching ones, so the member list stays the same while a
    // filter is set. In the sample m-2 has 4, m-3 has 2 and m-4 has 1; members with none are left
    // out.
    std::map<std::string, long long> counts;
    for (const auto& chat : state.chats) ++counts[chat["memberId"].get<std::string>()];
    Json members = Json::array();
    for (const auto& m : state.view["members"]) {
      auto it = counts.find(m["id"].get<std::string>());
      if (it == counts.end()) continue;
      const Json name = m["name"];
      // A null or empty name is replaced by the phone: m-3 is listed by number.
      members.push_back(Json{{"id", m["id"]}, {"name", name.is_string() && !name.get<std::string>().empty() ? name : m["phone"]},
                             {"chats", it->second}});
    }
    // A fixed row for chats whose member is gone. Its count of 2 isn't taken from the recorded
    // chats.
    members.push_back(Json{{"id", ""}, {"name", "کاربر حذف\u200cشده"}, {"chats", 2}});
    answer["members"] = members;
    return Answer::json(200, answer);
  }

  // Shared by the switch and the demo route, where a caller approves their own application.
  Answer approve(const std::string& phone) {
    std::lock_guard lock(mutex);
    Json& v = stateOf(phone).view;
    if (orgStatus(v) != "pending") return fail(400, "درخواستی در انتظار بررسی نیست.");
    const long long fee = v["panelFee"].get<long long>();
    // The fee stops at zero instead of failing, since setWallet may have lowered the wallet after
    // the application. A number ending in 1 goes from 1200000 to 700000.
    v["wallet"] = std::max(0LL, v["wallet"].get<long long>() - fee);
    v["org"]["status"] = "approved";
    bool owner = false;
    for (const auto& m : v["members"]) owner |= m.value("isOwner", false);
    if (!owner) {
      // A first approval finds no members, so the owner is added at the front, without a name. The
      // check before it keeps a second owner row from appearing.
      v["members"].insert(v["members"].begin(), member("m-" + std::to_string(nextId++), phone, nullptr, "active", true,
                                                       Json::array(), Json::array()));
    }
    return Answer::json(200, Json{{"ok", true}});
  }

  // The page of a chat as the workspace proxy serves it.
  static Answer chatPage(const std::string& title) {
    // The title is free text, so it is escaped before it goes into the markup. GLib allocates the
    // result: it is copied first and then released with g_free.
    gchar* escaped = g_markup_escape_text(title.c_str(), -1);
    const std::string t = escaped;
    g_free(escaped);
    return Answer::raw(200,
                       "<!doctype html><html lang=fa dir=rtl><head><meta charset=utf-8><title>" + t +
                           "</title></head><body><h1>" + t + "</h1><p>گفت\u200cوگوی ثبت\u200cشده روی اکانت سازمان.</p></body></html>",
                       "text/html; charset=utf-8");
  }
};

bool DemoOrgSwitches::approve(const std::string& phone) const { return org_->approve(phone).status == 200; }

void DemoOrgSwitches::setWallet(const std::string& phone, long long toman) const {
  std::lock_guard lock(org_->mutex);
  org_->stateOf(phone).view["wallet"] = toman;
}

// Setting it again for the same number replaces the earlier action. Without an installed
// organisation it does nothing.
void DemoOrgSwitches::dropAnswerAfterApplying(const std::string& phone, const std::string& action) const {
  if (!org_) return;
  std::lock_guard lock(org_->mutex);
  org_->dropAfter[phone] = action;
}

// Activates the number's requested accounts, each for 30 days with a subscription of its own, and
// returns how many there were. A second call finds none left and returns 0.
int DemoOrgSwitches::prepareAccounts(const std::string& phone) const {
  std::lock_guard lock(org_->mutex);
  Json& v = org_->stateOf(phone).view;
  int prepared = 0;
  for (auto& account : v["accounts"]) {
    if (account["status"] != "requested") continue;
    // The same number goes into the subscription id and the workspace path, which keeps both
    // unique to the account.
    const std::string n = std::to_string(org_->nextId++);
    const std::string sub = "sub-org-" + n;
    account["status"] = "active";
    account["daysLeft"] = 30;
    account["paidUntil"] = isoFromNow(30 * kDay);
    // Makes the account renewable at the price paid for it, as renewAccount refuses a null
    // renewPrice.
    account["renewPrice"] = account.value("paid", 0LL);
    // The link between the two lists: subscriptionsOf and recordChat find the subscription of an
    // account through this id.
    account["openSub"] = sub;
    const std::string host = "panel.talvero.localhost:" + std::to_string(org_->port);
    org_->subscriptions[phone].push_back(Json{
        {"id", sub},
        {"product", Json{{"id", "p-org-" + account["type"].get<std::string>()}, {"name", account["productName"]},
                         {"typeLabel", "اکانت سازمانی"}, {"price", 0}, {"durationDays", 30}}},
        {"expiresAt", account["paidUntil"]}, {"status", "active"}, {"isActive", true}, {"daysRemaining", 30},
        {"preorder", false}, {"title", account["label"]}, {"orgName", v["org"]["name"]},
        {"workspace", serviceWorkspace("org", "https://" + host + "/api/workspace/org" + n + "/proxy")}});
    ++prepared;
  }
  return prepared;
}

// Stands in for the invited people saying yes. Active members can be given seats, which addSeat
// refuses for invited ones; members who declined are left alone.
int DemoOrgSwitches::acceptInvitations(const std::string& phone) const {
  std::lock_guard lock(org_->mutex);
  int accepted = 0;
  for (auto& m : org_->stateOf(phone).view["members"]) {
    if (m["status"] != "invited") continue;
    m["status"] = "active";
    ++accepted;
  }
  return accepted;
}

// Adds a chat at the top of the history and, if the account has a prepared subscription, a page to
// open it at. Returns false, recording nothing, when the member's phone or the account's label
// isn't found; with repeated labels the last one counts.
bool DemoOrgSwitches::recordChat(const std::string& phone, const std::string& memberPhone,
                                 const std::string& accountLabel, const std::string& title) const {
  // Filled under the lock but used after it is released, so the org mutex isn't held during the
  // call into the panel.
  std::string pagePath;
  {
    std::lock_guard lock(org_->mutex);
    OrgState& state = org_->stateOf(phone);
    const Json* m = nullptr;
    for (const auto& candidate : state.view["members"]) {
      if (candidate["phone"] == memberPhone) m = &candidate;
    }
    const Json* account = nullptr;
    for (const auto& candidate : state.view["accounts"]) {
      if (candidate["label"] == accountLabel) account = &candidate;
    }
    if (!m || !account) return false;
    const Json openSub = account->value("openSub", Json(nullptr));
    const long long n = org_->nextId++;
    char uuid[40];
    // For n = 100 this gives 00000100-0000-4000-8000-000000000100, 36 characters and the
    // terminator, which fits the 40 bytes.
    g_snprintf(uuid, sizeof uuid, "%08lld-0000-4000-8000-%012lld", n, n);
    const std::string path = std::string("/c/") + uuid;
    const Json name = (*m)["name"];
    // Goes to the front because history expects the newest chat first.
    state.chats.insert(state.chats.begin(),
                       Json{{"id", "chat-" + std::to_string(n)}, {"title", title}, {"at", isoFromNow(0)},
                            {"memberId", (*m)["id"]},
                            {"memberName", name.is_string() && !name.get<std::string>().empty() ? name : (*m)["phone"]},
                            {"accountLabel", accountLabel}, {"openSub", openSub}, {"path", path}});
    // Only prepareAccounts adds subscriptions. A chat on the sample acc-1 is recorded with its
    // openSub but gets no page, and the result is still true.
    for (const auto& sub : org_->subscriptions[phone]) {
      if (openSub.is_string() && sub["id"] == openSub) {
        const std::string url = sub["workspace"]["pinnedUrl"].get<std::string>();
        // The panel registers pages by path, so scheme and host are cut off. pinnedUrl has to
        // contain /api/, or substr throws.
        pagePath = url.substr(url.find("/api/")) + path;
      }
    }
  }
  if (!pagePath.empty() && org_->panel) {
    org_->panel->on("GET", pagePath, DemoOrg::chatPage(title));
  }
  return true;
}

// Worked out on each call from the current state: a subscription is listed only while the
// organisation is approved and the account holding its id is active. Without an installed
// organisation the list is empty.
nlohmann::ordered_json DemoOrgSwitches::subscriptionsOf(const std::string& phone) const {
  Json out = Json::array();
  if (!org_) return out;
  std::lock_guard lock(org_->mutex);
  const Json& v = org_->stateOf(phone).view;
  if (orgStatus(v) != "approved") return out;
  for (const auto& sub : org_->subscriptions[phone]) {
    for (const auto& account : v["accounts"]) {
      if (account.value("openSub", Json(nullptr)) == sub["id"] && account["status"] == "active") out.push_back(sub);
    }
  }
  return out;
}

DemoOrgSwitches installDemoOrgRoutes(FakePanel& panel, DemoOrgCaller caller) {
  // Owned jointly by the route handlers and the returned switches, so it lives as long as either
  // of them.
  auto org = std::make_shared<DemoOrg>();
  org->panel = &panel;
  // Read once, for the workspace addresses made in prepareAccounts, so the panel must already have
  // its final port here.
  org->port = panel.port();
  // Wraps each handler with the login check: a request for which caller finds no phone gets 401,
  // and no state is created for it.
  auto route = [&](const char* method, const char* path, std::function<Answer(const std::string&, const RecordedRequest&)> handle) {
    panel.onApi(method, path, FakePanel::Handler([caller, handle](const RecordedRequest& request) {
      auto phone = caller(request);
      if (!phone) return fail(401, "نشست نامعتبر است. دوباره وارد شوید.");
      return handle(*phone, request);
    }));
  };
  route("GET", "/org", [org](const std::string& phone, const RecordedRequest&) {
    std::lock_guard lock(org->mutex);
    return Answer::json(200, DemoOrg::viewOf(org->stateOf(phone)));
  });
  route("POST", "/org", [org](const std::string& phone, const RecordedRequest& r) { return org->post(phone, r); });
  route("GET", "/org/history", [org](const std::string& phone, const RecordedRequest& r) { return org->history(phone, r); });
  route("POST", "/org/demo/approve", [org](const std::string& phone, const RecordedRequest&) { return org->approve(phone); });
  return DemoOrgSwitches(org);
}

}  // namespace talvero::testsupport
