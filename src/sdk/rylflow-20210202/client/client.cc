/*
 * Implements the pipeline client. A table built from OXT_RYLFLOW_OPERATIONS, indexed by
 * OperationId, tells CallOperation which request keys go into the query and which into the body.
 * CallOperation then sends them through the API core's CallApi. The named operations validate and
 * flatten their request record in Invoke, and Decode converts the core's result map back into the
 * response record.
 */
#include "sdk/rylflow-20210202/client/client.h"

#include <utility>
#include <vector>

#include "apicore/sign/flatten.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/rylflow-20210202/client/endpoints.h"

namespace oxt::sdk::rylflow {

namespace json = apicore::json;
namespace sign = apicore::sign;

namespace {

// Rows follow the macro's order, as the OperationId enumerators do, so an enumerator's value is
// its row index here.
constexpr Operation kOperations[] = {
#define OXT_DETAIL_RYLFLOW_ROW(Name, Action, Method, Path, Query, Body) \
  Operation{Action, Method, Path, Query, Body},
    OXT_RYLFLOW_OPERATIONS(OXT_DETAIL_RYLFLOW_ROW)
#undef OXT_DETAIL_RYLFLOW_ROW
};

// Splits on commas without trimming. For example, "" gives no keys, "a,b" gives {"a","b"}, and
// "a," gives {"a"}, because the loop stops once nothing is left after the comma.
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

// A failed call passes its error through unchanged. Otherwise the whole result map (headers,
// statusCode, body) is converted into Resp, and a conversion failure becomes the result.
template <class Resp>
Result<Resp> Decode(Result<json::Object> result) {
  if (!result) return Fail(std::move(result.error()));
  Resp out;
  auto st = apicore::model::Convert(json::Value(std::move(*result)), out);
  if (!st) return Fail(std::move(st.error()));
  return out;
}

template <class Resp, class Req>
Result<Resp> Invoke(Client& client, OperationId id, const Req& request,
                    const HeaderMap& headers, const RuntimeOptions& runtime) {
  // Validation runs before any flattening, so an invalid request fails without reaching
  // CallOperation.
  if (auto valid = apicore::model::Validate(request); !valid) {
    return Fail(std::move(valid.error()));
  }
  // If ToMap yields no value, an empty object is used instead, so the call goes ahead with no
  // fields set.
  json::Object fields = apicore::model::ToMap(request).value_or(json::Object{});
  return Decode<Resp>(client.CallOperation(id, fields, headers, runtime));
}

}  // namespace

// There is no bounds check here: id must be one of the OperationId enumerators.
const Operation& GetOperation(OperationId id) {
  return kOperations[static_cast<size_t>(id)];
}

const std::map<std::string, std::string>& EndpointMap() {
  // Built once on the first call; each region in kEndpointMapRegions maps to
  // RegionalEndpoint(region).
  static const std::map<std::string, std::string> map = [] {
    std::map<std::string, std::string> m;
    for (std::string_view region : kEndpointMapRegions) {
      m.emplace(std::string(region), RegionalEndpoint(region));
    }
    return m;
  }();
  return map;
}

Result<void> Client::Init(const apicore::openapi::Config& config) {
  if (auto st = apicore::openapi::Client::Init(&config); !st) return st;
  EndpointRule = std::string(kEndpointRule);
  EndpointMap = rylflow::EndpointMap();
  // CheckConfig runs only after the rule and map are set. Any failure from here on returns before
  // Endpoint is assigned.
  if (auto st = CheckConfig(config); !st) return st;
  auto endpoint = sdk::Client::GetEndpoint(std::string(kProductId), RegionId,
                                           *EndpointRule, Network, Suffix, *EndpointMap,
                                           config.Endpoint);
  if (!endpoint) return Fail(std::move(endpoint.error()));
  Endpoint = std::move(*endpoint);
  return {};
}

Result<json::Object> Client::CallOperation(OperationId id, const json::Object& request,
                                           const HeaderMap& headers,
                                           const RuntimeOptions& runtime) {
  const Operation& op = GetOperation(id);
  apicore::openapi::OpenApiRequest req;
  req.Headers = headers;

  json::Object query;
  // A query key is copied only when the request holds it with a non-null value, in the table's
  // order. The query is attached only if at least one key was copied.
  for (std::string_view key : SplitKeys(op.query)) {
    const json::Value* v = request.Find(key);
    if (v != nullptr && !v->IsNull()) query.Append(std::string(key), *v);
  }
  if (!query.empty()) req.Query = sign::Query(json::Value(std::move(query)));

  // When a row lists body keys, a JSON object body is always sent, even if it is empty; that is
  // why a CreateRun with nothing set sends {}.
  if (!op.body.empty()) {
    json::Object body;
    for (std::string_view key : SplitKeys(op.body)) {
      const json::Value* v = request.Find(key);
      if (v != nullptr && !v->IsNull()) body.Append(std::string(key), *v);
    }
    req.Body = json::Value(std::move(body));
  }

  apicore::openapi::Params params;
  // All three operations are sent as HTTPS, ROA-style, AK-signed calls with JSON request and
  // response bodies; only the action, path and method vary by row.
  params.SetAction(std::string(op.action))
      .SetVersion(std::string(kApiVersion))
      .SetProtocol("HTTPS")
      .SetPathname(std::string(op.path))
      .SetMethod(std::string(op.method))
      .SetAuthType("AK")
      .SetStyle("ROA")
      .SetReqBodyType("json")
      .SetBodyType("json");
  return CallApi(&params, req, runtime);
}

Result<CreateRunResponse> Client::CreateRunWithOptions(const CreateRunRequest& request,
                                                       const HeaderMap& headers,
                                                       const RuntimeOptions& runtime) {
  return Invoke<CreateRunResponse>(*this, OperationId::CreateRun, request, headers,
                                   runtime);
}

Result<GetCallerProviderResponse> Client::GetCallerProviderWithOptions(
    const HeaderMap& headers, const RuntimeOptions& runtime) {
  // GetCallerProvider has no request record, so it skips Invoke and its validation and sends an
  // empty field object.
  return Decode<GetCallerProviderResponse>(
      CallOperation(OperationId::GetCallerProvider, json::Object{}, headers, runtime));
}

Result<ListPipelinesResponse> Client::ListPipelinesWithOptions(
    const ListPipelinesRequest& request, const HeaderMap& headers,
    const RuntimeOptions& runtime) {
  return Invoke<ListPipelinesResponse>(*this, OperationId::ListPipelines, request,
                                       headers, runtime);
}

}  // namespace oxt::sdk::rylflow
