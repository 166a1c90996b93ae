/*
 * Declares the request and response records for three pipeline-service operations: creating a run,
 * looking up the caller's provider, and listing pipelines. Each record lists its field names and
 * types in an OXT_FIELDS X-macro, which OXT_RECORD expands inside the struct. The macro is
 * undefined right after each record, so the next record can define its own. OXT_SDK_RESPONSE, from
 * the shared response header, pairs each response body with its response type. The fake client
 * converts these records to JSON objects and back through apicore::model's ToMap and Convert.
 */
#pragma once

// Records of the pipeline service.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"

namespace oxt::sdk::rylflow {

using namespace oxt::apicore::model::types;

struct CreateRunRequest {
#define OXT_FIELDS(X)                  \
  X(Accessibility, std::string)        \
  X(Arguments, std::string)            \
  X(ExperimentId, std::string)         \
  X(Name, std::string)                 \
  X(NoConfirmRequired, bool)           \
  X(Options, std::string)              \
  X(PipelineId, std::string)           \
  X(PipelineManifest, std::string)     \
  X(Source, std::string)               \
  X(WorkspaceId, std::string)
  OXT_RECORD(CreateRunRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateRunResponseBody {
#define OXT_FIELDS(X)         \
  X(RequestId, std::string)   \
  X(RunId, std::string)
  OXT_RECORD(CreateRunResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// This response type is what FakeClient::Reply takes for CreateRun, and it is built there with
// SetBody.
OXT_SDK_RESPONSE(CreateRunResponse, CreateRunResponseBody);

struct GetCallerProviderResponseBody {
#define OXT_FIELDS(X)         \
  X(Provider, std::string)    \
  X(RequestId, std::string)
  OXT_RECORD(GetCallerProviderResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetCallerProviderResponse, GetCallerProviderResponseBody);

struct ListPipelinesRequest {
#define OXT_FIELDS(X)                   \
  X(FuzzyMatching, bool)                \
  X(PageNumber, std::int32_t)           \
  X(PageSize, std::int32_t)             \
  X(PipelineIdentifier, std::string)    \
  X(PipelineProvider, std::string)      \
  X(PipelineVersion, std::string)       \
  X(WorkspaceId, std::string)
  OXT_RECORD(ListPipelinesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// One element of ListPipelinesResponseBody's Pipelines list.
struct ListPipelinesResponseBodyPipelines {
#define OXT_FIELDS(X)               \
  X(GmtCreateTime, std::string)     \
  X(GmtModifiedTime, std::string)   \
  X(Identifier, std::string)        \
  X(PipelineId, std::string)        \
  X(Provider, std::string)          \
  X(Uuid, std::string)              \
  X(Version, std::string)           \
  X(WorkspaceId, std::string)
  OXT_RECORD(ListPipelinesResponseBodyPipelines, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListPipelinesResponseBody {
#define OXT_FIELDS(X)                                                  \
  X(Pipelines, List<ListPipelinesResponseBodyPipelines>, Key("Pipelines")) \
  X(RequestId, std::string)                                            \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListPipelinesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// ListPipelines's response type wraps the body above.
OXT_SDK_RESPONSE(ListPipelinesResponse, ListPipelinesResponseBody);

}  // namespace oxt::sdk::rylflow
