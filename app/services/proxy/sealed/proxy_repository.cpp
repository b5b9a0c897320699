/*
 * Fetches the server list and the sealed configs from the panel and has the configs opened through
 * the seal channel. fetchSealedConfig first makes sure this device's public key is registered,
 * then posts the server id and hands the sealed object to openSealed, which returns the opened
 * text. SealedConfigCache stands in front of that path and, unless forced, saves the whole trip
 * for a server it already holds.
 */
#include "app/services/proxy/sealed/proxy_repository.h"

#include "app/core/device_key/device_key_client.h"
#include "app/core/records/json_read.h"
#include "channels/seal_channel.h"
#include "app/services/proxy/launcher/share_link.h"
#include "engine/method_channel.h"
#include "talvero/build_config.h"

#include <glib.h>

#include <functional>
#include <stdexcept>

namespace talvero {

namespace {

// A missing or non-string member becomes an empty value under its key, so the channel's handler
// still gets all three names.
engine::Value member(const Json& sealed, const char* key) {
  auto it = sealed.find(key);
  if (it != sealed.end() && it->is_string()) return engine::Value(it->get<std::string>());
  return engine::Value();
}

}  // namespace

ProxyServer ProxyServer::fromJson(const Json& json) {
  const Json& object = json_read::requireObject(json, "proxy server");
  ProxyServer s;
  s.id = json_read::textOr(object, "id", "");
  s.label = json_read::textOr(object, "label", "");
  s.host = json_read::textOr(object, "host", "");
  // Absent is 0 (no port known); a given port must be a usable one.
  if (const Json* port = json_read::present(object, "port")) {
    // Read as 64 bits and checked before the cast: 4294967739 cut to 32 bits would look like 443.
    // An explicit 0 is refused too.
    const std::int64_t value = json_read::toInteger(*port, "port");
    if (value < 1 || value > 65535) throw TypeError("port: out of range");
    s.port = static_cast<int>(value);
  }
  // A blank country counts as none, so the page leaves the subtitle out.
  std::string country = json_read::trim(json_read::textOr(object, "country", ""));
  if (!country.empty()) s.country = std::move(country);
  return s;
}

Task<std::string> openSealed(Json sealed, std::string aad, engine::BinaryMessenger& messenger) {
  const auto v = sealed.find("v");
  const auto alg = sealed.find("alg");
  // The version may be 1 or 1.0 but not the string "1". Anything unknown stops below, before the
  // channel is asked.
  const bool known = v != sealed.end() && v->is_number() && v->get<double>() == 1.0 && alg != sealed.end() &&
                     alg->is_string() && alg->get<std::string>() == kSealAlgorithm;
  if (!known) throw ProxyTextError(std::string(kSealFormatText));

  engine::ValueMap members;
  for (const char* key : {"key", "iv", "data"}) members.emplace_back(engine::Value(key), member(sealed, key));
  members.emplace_back(engine::Value(channels::seal::kAad), engine::Value(aad));
  // Captured by reference in call; it lives in the coroutine frame, which stays suspended until
  // done has been called.
  const engine::Value arguments{std::move(members)};
  // Named first: GCC 12 destroys a capturing closure inside co_await twice.
  std::function<void(Resolver<engine::MethodResponse>)> call =
      [&messenger, &arguments](Resolver<engine::MethodResponse> done) {
        engine::MethodChannel channel(messenger, channels::seal::kName);
        channel.invokeMethod(channels::seal::kOpen, arguments, [done](engine::MethodResponse r) { done(std::move(r)); });
      };
  auto response = co_await callback<engine::MethodResponse>(std::move(call));
  if (response.kind == engine::MethodResponse::Kind::error) {
    throw ChannelError(response.errorCode, response.errorMessage);
  }
  // An empty text counts as a failure as well, so a caller gets a non-empty string or an
  // exception.
  if (response.kind != engine::MethodResponse::Kind::success || !response.value.isString() ||
      response.value.asString().empty()) {
    throw ProxyTextError(std::string(kSealOpenText));
  }
  co_return response.value.asString();
}

ProxyRepository::ProxyRepository(Options options) : options_(options) {
  // Without a registration from outside, one is made on the heap for this repository and its
  // copies, so a copy does not post the key again.
  if (!options_.registration) ownRegistration_ = std::make_shared<DeviceKeyRegistration>();
}

ApiClient& ProxyRepository::api() { return *options_.api; }
engine::BinaryMessenger& ProxyRepository::messenger() {
  return *options_.messenger;
}


Task<std::vector<ProxyServer>> ProxyRepository::fetchProxies() {
  ApiClient::Parser<std::vector<ProxyServer>> parse = [](const Json& body) {
    if (!body.is_array()) throw std::runtime_error("GET /proxies: the answer is not a list");
    std::vector<ProxyServer> servers;
    // One bad entry throws and fails the whole list, while an empty array is a valid answer.
    for (const auto& item : body) servers.push_back(ProxyServer::fromJson(item));
    return servers;
  };
  co_return co_await api().apiGetParsed("/proxies", {}, std::move(parse));
}

Task<void> ProxyRepository::ensureDeviceKeyRegistered(ApiRoute route) {
  // The flag outlives this call (the run's, or shared with the copies).
  std::shared_ptr<DeviceKeyRegistration> own = ownRegistration_;
  DeviceKeyRegistration& registration = this->registration();
  if (registration.registered) co_return;
  std::optional<std::string> key = co_await getDevicePublicKey(messenger());
  if (!key) throw ApiError(std::string(kDeviceKeyMissingText));
  JsonBody body{{"devicePublicKey", *key}};
  co_await api().apiPost("/me/device-key", std::move(body), std::nullopt, route);
  // Set only after the post went through, so a failure leaves it false and the next call tries
  // again.
  registration.registered = true;
}

Task<std::string> ProxyRepository::fetchSealedConfig(std::string proxyId, ApiRoute route) {
  co_await ensureDeviceKeyRegistered(route);
  JsonBody body{{"proxyId", proxyId}};
  Json answer = co_await api().apiPost("/proxies/config", std::move(body), std::nullopt, route);
  if (!answer.is_object()) throw std::runtime_error("POST /proxies/config: the answer is not an object");
  auto sealed = answer.find("sealed");
  if (sealed == answer.end() || !sealed->is_object()) throw ApiError(std::string(kConfigMissingText));
  // The associated data ends in the id that was asked for, which ties the opening to this server.
  co_return co_await openSealed(*sealed, std::string(build::kSealAadLabel) + proxyId, messenger());
}

Task<std::string> SealedConfigCache::getSealedConfig(ProxyRepository& repository, std::string proxyId, bool force,
                                                     ApiRoute route) {
  // Forcing skips only the lookup; the new link can still be stored below.
  if (!force) {
    if (auto it = entries.find(proxyId); it != entries.end()) co_return it->second.link;
  }
  // If pingGeneration moves on during the fetch, say from 3 to 4, the link is returned but not
  // stored, so an answer from before the change cannot refill the cache.
  const int generation = pingGeneration;
  std::string link = co_await repository.fetchSealedConfig(proxyId, route);
  if (pingGeneration == generation) entries[proxyId] = ConfigCacheEntry{std::chrono::system_clock::now(), link};
  co_return link;
}

}  // namespace talvero
