#pragma once

// Data sources of a job as the command line writes them, turned into the
// request's data source records.
//
// An id item reads "id:version:mountPath:options:roleArn" and a URI item
// "uri:version:mountPath:options:roleArn"; every part after the first may
// be left out from the right. The role ARN is recognised only as the fifth
// part and must begin with "qrv:zam::", so an ARN without options needs an
// empty options part ("d-1::/mnt::qrv:zam::1:role/r"). Options are written
// "{k1:v1,k2:v2}" and sent as a JSON object.

#include <string>
#include <string_view>

#include "base/error.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {

// An id item: DataSourceId, DataSourceVersion, MountPath and Options always
// set (possibly empty), RoleArn only when given. An item the grammar does
// not describe (a line break in its options) is an error.
Result<sdk::CreateJobRequestDataSources> parseDataSource(std::string_view item);

// A URI item: Uri, MountPath and Options always set, RoleArn only when
// given; a version is accepted and not sent. The URI must contain "://"; a
// port number is split off as the version.
Result<sdk::CreateJobRequestDataSources> parseDataSourceUri(std::string_view item);

// "{a:b, c:d}" -> {"a":"b","c":"d"}: braces stripped from both ends, pieces
// split on "," and at their first ":", both sides trimmed; pieces without
// ":" are dropped and a later key wins. Keys in ascending byte order, no
// white space, "<", ">" and "&" escaped.
std::string convertToJSON(std::string_view options);

}  // namespace oxt::wrapper
