// The named operations of every row: one-line wrappers over the generic call
// path.

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/dynamic_models.h"
#include "sdk/ryl-oxt-20201203/client/invoke.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::sdk {

// Expands the operation list once per row; the tests show the plain form passing no extra headers
// and default runtime options.
OXT_SDK_OPERATIONS(OXT_SDK_DEF_ROW)

Result<ListJobsResponse> Client::ListJobsEachWithOptions(
    const ListJobsRequest& request, const HeaderMap& headers,
    const RuntimeOptions& runtime, apicore::model::Elements<JobItem>& each) {
  // A failure to turn the request into fields is returned before any call is made.
  auto fields = detail::RequestFields(OperationId::ListJobs, request);
  if (!fields) return Fail(std::move(fields.error()));
  // The {} is the empty path-argument list, since ListJobs takes none; each receives the decoded
  // job items.
  return detail::CallEach<ListJobsResponse>(*this, OperationId::ListJobs, {}, *fields,
                                            headers, runtime, each);
}

}  // namespace oxt::sdk
