#pragma once

// The training-job service client. Every operation is a row of the
// operation table (operations.h) sent through one generic call path; the
// named functions below are thin wrappers. Include the record header of a
// family (job_models.h, source_models.h, resource_models.h,
// debugger_models.h, dynamic_models.h) to call its operations.

#include <map>
#include <optional>
#include <string>

#include "apicore/model/elements.h"
#include "apicore/openapi/client.h"
#include "apicore/runtime/runtime_options.h"
#include "apicore/sign/encode.h"
#include "base/error.h"
#include "sdk/ryl-oxt-20201203/client/operations.h"

namespace oxt::sdk {

using HeaderMap = apicore::sign::StringMap;
using apicore::RuntimeOptions;

// Records (declared in the family headers), named by the operation rows.
#define OXT_SDK_FWD_R(Req, Resp) \
  struct Req;                    \
  struct Resp;
#define OXT_SDK_FWD_P(Resp) struct Resp;
#define OXT_SDK_FWD_PR OXT_SDK_FWD_R
#define OXT_SDK_FWD_PPR OXT_SDK_FWD_R
#define OXT_SDK_FWD_HR OXT_SDK_FWD_R
#define OXT_SDK_FWD_HP OXT_SDK_FWD_P
#define OXT_SDK_FWD_H0 OXT_SDK_FWD_P
#define OXT_SDK_FWD_ROW(Name, Action, Method, Path, Query, Body, Flags, Shape, ...) \
  OXT_SDK_FWD_##Shape(__VA_ARGS__)
OXT_SDK_OPERATIONS(OXT_SDK_FWD_ROW)
#undef OXT_SDK_FWD_ROW
struct JobItem;

// The named functions of each call shape (see operations.h): generated
// operations come plainly and WithOptions (headers and runtime options);
// hand-added ones only WithOptions.
#define OXT_SDK_DECL_R(Name, Req, Resp)                                        \
  Result<Resp> Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);               \
  Result<Resp> Name(const Req& request);
#define OXT_SDK_DECL_P(Name, Resp)                                                   \
  Result<Resp> Name##WithOptions(const std::string& path1, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);                     \
  Result<Resp> Name(const std::string& path1);
#define OXT_SDK_DECL_PR(Name, Req, Resp)                                       \
  Result<Resp> Name##WithOptions(const std::string& path1, const Req& request, \
                                 const HeaderMap& headers,                     \
                                 const RuntimeOptions& runtime);               \
  Result<Resp> Name(const std::string& path1, const Req& request);
#define OXT_SDK_DECL_PPR(Name, Req, Resp)                                            \
  Result<Resp> Name##WithOptions(const std::string& path1, const std::string& path2, \
                                 const Req& request, const HeaderMap& headers,       \
                                 const RuntimeOptions& runtime);                     \
  Result<Resp> Name(const std::string& path1, const std::string& path2,              \
                    const Req& request);
#define OXT_SDK_DECL_HR(Name, Req, Resp)                                       \
  Result<Resp> Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);
#define OXT_SDK_DECL_HP(Name, Resp)                                                  \
  Result<Resp> Name##WithOptions(const std::string& path1, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);
#define OXT_SDK_DECL_H0(Name, Resp) \
  Result<Resp> Name##WithOptions(const HeaderMap& headers, const RuntimeOptions& runtime);
#define OXT_SDK_DECL_ROW(Name, Action, Method, Path, Query, Body, Flags, Shape, ...) \
  OXT_SDK_DECL_##Shape(Name, __VA_ARGS__)

class Client : public apicore::openapi::Client {
 public:
  // Initialises the API core from `config`, fixes the signature algorithm
  // ("v2"), the endpoint rule ("regional") and the endpoint map, checks the
  // configuration and resolves the endpoint.
  Result<void> Init(const apicore::openapi::Config& config);

  // Endpoint resolution: a non-empty configured endpoint, else the map's
  // host for the region, else the product's endpoint rule.
  static Result<std::string> GetEndpoint(
      const std::string& product_id, const std::optional<std::string>& region_id,
      const std::string& endpoint_rule, const std::optional<std::string>& network,
      const std::optional<std::string>& suffix,
      const std::map<std::string, std::string>& endpoint_map,
      const std::optional<std::string>& endpoint);

  // The generic call path behind every operation: `request` holds the
  // request's fields under their JSON keys (already validated); `path` the
  // path arguments in template order. Returns the result map of the API
  // core ("headers", "statusCode", "body"), which the named operation
  // decodes into its response record.
  //
  // This is the one seam of the client: every named operation below is a
  // non-virtual wrapper that ends here, so a test double overrides this
  // function alone (see fake_client.h) to record calls and answer them.
  //
  // When `reader` is given, a successful answer's body is offered to it
  // first and left out of the map when it read it.
  virtual Result<apicore::json::Object> CallOperation(
      OperationId id, std::initializer_list<std::string_view> path,
      const apicore::json::Object& request, const HeaderMap& headers,
      const RuntimeOptions& runtime, apicore::openapi::BodyReader* reader);

  OXT_SDK_OPERATIONS(OXT_SDK_DECL_ROW)

  // ListJobs with the listed jobs handed to `each` one at a time, in order,
  // instead of kept in the response (its job list is left empty): a large
  // page is never held whole.
  Result<ListJobsResponse> ListJobsEachWithOptions(
      const ListJobsRequest& request, const HeaderMap& headers,
      const RuntimeOptions& runtime, apicore::model::Elements<JobItem>& each);
};

// The endpoint map: every region of kEndpointMapRegions to kGlobalEndpoint.
const std::map<std::string, std::string>& EndpointMap();

}  // namespace oxt::sdk
