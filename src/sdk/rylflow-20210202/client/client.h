#pragma once

// The pipeline service client: three operations, each a row of the
// operation table below, sent through one generic call path. The
// signature algorithm comes from the configuration the caller builds.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "apicore/openapi/client.h"
#include "apicore/runtime/runtime_options.h"
#include "apicore/sign/encode.h"
#include "base/error.h"
#include "sdk/rylflow-20210202/client/models.h"

namespace oxt::sdk::rylflow {

using HeaderMap = apicore::sign::StringMap;
using apicore::RuntimeOptions;

// One operation: action, HTTP method, path, and the JSON keys of the
// request fields sent as query parameters and as body members
// (comma-separated, in sending order). An operation with body keys always
// sends a JSON object body, empty when no field is set.
struct Operation {
  std::string_view action;
  std::string_view method;
  std::string_view path;
  std::string_view query;
  std::string_view body;
};

// X(Name, Action, Method, Path, Query, Body)
#define OXT_RYLFLOW_OPERATIONS(X)                                                 \
  X(CreateRun, "CreateRun", "POST", "/api/v1/runs", "",                           \
    "Accessibility,Arguments,ExperimentId,Name,NoConfirmRequired,Options,"        \
    "PipelineId,PipelineManifest,Source,WorkspaceId")                             \
  X(GetCallerProvider, "GetCallerProvider", "GET", "/api/v1/provider", "", "")    \
  X(ListPipelines, "ListPipelines", "GET", "/api/v1/pipelines",                   \
    "FuzzyMatching,PageNumber,PageSize,PipelineIdentifier,PipelineProvider,"      \
    "PipelineVersion,WorkspaceId", "")

enum class OperationId : std::uint8_t {
#define OXT_DETAIL_RYLFLOW_ENUM(Name, ...) Name,
  OXT_RYLFLOW_OPERATIONS(OXT_DETAIL_RYLFLOW_ENUM)
#undef OXT_DETAIL_RYLFLOW_ENUM
};

const Operation& GetOperation(OperationId id);

class Client : public apicore::openapi::Client {
 public:
  // Initialises the API core from `config`, fixes the endpoint rule
  // ("central") and the endpoint map, checks the configuration and
  // resolves the endpoint: a non-empty configured endpoint, else the
  // region's own host, else the central host.
  Result<void> Init(const apicore::openapi::Config& config);

  // The generic call path: `request` holds the request's fields under their
  // JSON keys (already validated). Returns the result map of the API core
  // ("headers", "statusCode", "body"), which the named operation decodes.
  //
  // The one seam of the client: the named operations below are
  // non-virtual wrappers that end here, so a test double overrides this
  // function alone (fake_client.h).
  virtual Result<apicore::json::Object> CallOperation(OperationId id,
                                                      const apicore::json::Object& request,
                                                      const HeaderMap& headers,
                                                      const RuntimeOptions& runtime);

  Result<CreateRunResponse> CreateRunWithOptions(const CreateRunRequest& request,
                                                 const HeaderMap& headers,
                                                 const RuntimeOptions& runtime);
  Result<GetCallerProviderResponse> GetCallerProviderWithOptions(
      const HeaderMap& headers, const RuntimeOptions& runtime);
  Result<ListPipelinesResponse> ListPipelinesWithOptions(
      const ListPipelinesRequest& request, const HeaderMap& headers,
      const RuntimeOptions& runtime);
};

// The endpoint map: each region of kEndpointMapRegions to its own host.
const std::map<std::string, std::string>& EndpointMap();

}  // namespace oxt::sdk::rylflow
