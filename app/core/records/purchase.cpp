/*
 * Reads one purchase record leniently: most values are taken as text whatever their JSON type, and
 * the record's presets stand in for a missing product name or status.
 */
#include "app/core/records/purchase.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

Purchase parsePurchase(const nlohmann::json& object) {
  jr::requireObject(object, "purchase");
  Purchase p;
  p.id = jr::textOr(object, "id", "");
  if (const auto* product = jr::optionalObject(object, "product")) {
    p.productName = jr::textOr(*product, "name", p.productName);
  }
  p.amount = jr::integer(object, "amount", 0);
  p.status = jr::textOr(object, "status", p.status);
  p.createdAt = jr::date(object, "createdAt");
  // A delivery that is an object or list is kept as its JSON text.
  if (const auto* delivery = jr::present(object, "delivery")) p.delivery = jr::textOf(*delivery);
  return p;
}

}  // namespace talvero
