/*
 * Every service operation goes through one table-driven call path. kOperations is expanded from
 * the OXT_SDK_OPERATIONS row list, so an OperationId selects its row, and CallOperation turns that
 * row and a JSON request into a pathname, a query and a body. Init must run before any call. It
 * sets the signature algorithm, endpoint rule and endpoint map, then resolves Endpoint through
 * GetEndpoint, which tries a configured endpoint, then the map, then the core's endpoint rules.
 * Hand-added rows are sent through DoROARequest; all other rows build a Params record for CallApi.
 */
#include "sdk/ryl-oxt-20201203/client/client.h"

#include <vector>

#include "apicore/openapi/endpoint_rule.h"
#include "apicore/sign/encode.h"
#include "apicore/sign/flatten.h"
#include "sdk/ryl-oxt-20201203/client/endpoints.h"

namespace oxt::sdk {

namespace json = apicore::json;
namespace sign = apicore::sign;

namespace {

// GetOperation indexes this array with the numeric value of an OperationId, so the order of rows
// here must match the order in which the ids are declared.
constexpr Operation kOperations[] = {
#define OXT_DETAIL_OP_ROW(Name, Action, Method, Path, Query, Body, Flags, ...) \
  Operation{Action, Method, Path, Query, Body, Flags},
    OXT_SDK_OPERATIONS(OXT_DETAIL_OP_ROW)
#undef OXT_DETAIL_OP_ROW
};

// The returned views point into `keys`, so the input must outlive the result. Empty input gives an
// empty list, "a,b" gives {"a","b"}, and "a," gives only {"a"} because the loop stops once the
// remainder is empty.
std::vector<std::string_view> SplitKeys(std::string_view keys) {
  std::vector<std::string_view> out;
  while (!keys.empty()) {
    const size_t comma = keys.find(',');
    out.push_back(keys.substr(0, comma));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return out;
}

// Text of a request field used as a path value.
std::string PathText(const json::Value* v) {
  // A missing field yields an empty segment, so the placeholder collapses to nothing instead of
  // failing the call.
  if (v == nullptr) return "";
  if (const std::string* s = v->IfString()) return *s;
  // Numbers are taken as their stored text, not reformatted from a parsed value.
  if (const std::string* n = v->IfNumberText()) return *n;
  if (const bool* b = v->IfBool()) return *b ? "true" : "false";
  // Objects, arrays and null all fall through to an empty segment.
  return "";
}

}  // namespace

// Precondition: `id` is one of the declared ids, whose numeric value is its row index.
const Operation& GetOperation(OperationId id) {
  return kOperations[static_cast<size_t>(id)];
}

const std::map<std::string, std::string>& EndpointMap() {
  // Built on the first call; every later call and every Client shares the same map.
  static const std::map<std::string, std::string> map = [] {
    std::map<std::string, std::string> m;
    for (std::string_view region : kEndpointMapRegions) {
      m.emplace(std::string(region), std::string(kGlobalEndpoint));
    }
    return m;
  }();
  return map;
}

Result<std::string> Client::GetEndpoint(
    const std::string& product_id, const std::optional<std::string>& region_id,
    const std::string& endpoint_rule, const std::optional<std::string>& network,
    const std::optional<std::string>& suffix,
    const std::map<std::string, std::string>& endpoint_map,
    const std::optional<std::string>& endpoint) {
  // An empty configured endpoint counts as none and falls through to the map.
  if (endpoint && !endpoint->empty()) return *endpoint;
  if (region_id) {
    auto it = endpoint_map.find(*region_id);
    // A region mapped to an empty host also falls through to the endpoint rules.
    if (it != endpoint_map.end() && !it->second.empty()) return it->second;
  }
  return apicore::openapi::GetEndpointRules(product_id, region_id, endpoint_rule,
                                            network, suffix, kServiceDomain);
}

Result<void> Client::Init(const apicore::openapi::Config& config) {
  // The base Init runs first; if it fails, its status is returned unchanged and nothing below is
  // set.
  if (auto st = apicore::openapi::Client::Init(&config); !st) return st;
  SignatureAlgorithm = "v2";
  EndpointRule = "regional";
  EndpointMap = sdk::EndpointMap();
  if (auto st = CheckConfig(config); !st) return st;
  auto endpoint = GetEndpoint(std::string(kProductId), RegionId, *EndpointRule, Network,
                              Suffix, *EndpointMap, config.Endpoint);
  // A resolution failure, such as no region and no endpoint, makes Init fail and leaves Endpoint
  // unset.
  if (!endpoint) return Fail(std::move(endpoint.error()));
  Endpoint = std::move(*endpoint);
  return {};
}

Result<json::Object> Client::CallOperation(OperationId id,
                                           std::initializer_list<std::string_view> path,
                                           const json::Object& request,
                                           const HeaderMap& headers,
                                           const RuntimeOptions& runtime,
                                           apicore::openapi::BodyReader* reader) {
  const Operation& op = GetOperation(id);
  const bool hand_added = (op.flags & kHandAdded) != 0;
  const bool from_request = (op.flags & kPathFromRequest) != 0;
  // Generated rows always percent-encode path values; hand-added rows send them raw unless
  // kEncodePath is set.
  const bool encode = !hand_added || (op.flags & kEncodePath) != 0;
  const bool pass_through = (op.flags & kPassThrough) != 0;

  // Path: each {Name} replaced by the next argument or the request field.
  std::string pathname;
  auto next_arg = path.begin();
  for (size_t i = 0; i < op.path.size();) {
    if (op.path[i] != '{') {
      pathname.push_back(op.path[i++]);
      continue;
    }
    // Example: for a template "/a/{Id}/stop" and the argument "j/1", `name` is "Id" and the
    // encoded value gives "/a/j%2F1/stop".
    const size_t close = op.path.find('}', i);
    const std::string_view name = op.path.substr(i + 1, close - i - 1);
    std::string value;
    if (from_request) {
      value = PathText(request.Find(name));
    } else if (next_arg != path.end()) {
      value = std::string(*next_arg++);
    }
    pathname += encode ? sign::GetEncodeParam(std::string_view(value)) : value;
    i = close + 1;
  }

  apicore::openapi::OpenApiRequest req;
  req.Headers = headers;
  req.Reader = reader;

  // Query: the listed fields in order; map and list values as JSON text.
  json::Object query;
  if (pass_through) {
    // Pass-through rows send the caller's Query object as given; a Query that is not an object is
    // dropped.
    if (const json::Value* q = request.Find("Query"); q && q->IsObject()) {
      query = q->AsObject();
    }
  } else {
    // Only the fields the row names are sent, in the row's order. Absent or null fields are
    // skipped, so an empty request sends no query string.
    for (std::string_view key : SplitKeys(op.query)) {
      const json::Value* v = request.Find(key);
      if (v == nullptr || v->IsNull()) continue;
      if (v->IsObject() || v->IsArray()) {
        query.Append(std::string(key), json::Value(sign::ArrayToStringWithSpecifiedStyle(
                                           v, key, "json")));
      } else {
        query.Append(std::string(key), *v);
      }
    }
  }
  // An empty query leaves req.Query unset.
  if (!query.empty()) req.Query = sign::Query(json::Value(std::move(query)));

  // Body: the listed fields as one JSON object.
  if (pass_through) {
    if (const json::Value* b = request.Find("Body"); b && !b->IsNull()) req.Body = *b;
  } else if (!op.body.empty()) {
    json::Object body;
    for (std::string_view key : SplitKeys(op.body)) {
      const json::Value* v = request.Find(key);
      if (v != nullptr && !v->IsNull()) body.Append(std::string(key), *v);
    }
    req.Body = json::Value(std::move(body));
  }

  const std::string action(op.action);
  const std::string method(op.method);
  // Both branches send HTTPS, AK-signed calls with JSON bodies; they differ only in how they enter
  // the API core.
  if (hand_added) {
    return DoROARequest(action, std::string(kApiVersion), "HTTPS", method, "AK",
                        pathname, "json", req, runtime);
  }
  apicore::openapi::Params params;
  params.SetAction(action)
      .SetVersion(std::string(kApiVersion))
      .SetProtocol("HTTPS")
      .SetPathname(std::move(pathname))
      .SetMethod(method)
      .SetAuthType("AK")
      .SetStyle("ROA")
      .SetReqBodyType("json")
      .SetBodyType("json");
  return CallApi(&params, req, runtime);
}

}  // namespace oxt::sdk
