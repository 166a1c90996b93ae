#pragma once

// Creating a job with `oxt create job`: the options and parameters file
// turned into a create-job request with fixed roles, node names matched
// against the cluster, the result table with the job's console address
// when the edition shows it, and the optional wait for the job's end.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/config/root_configuration.h"
#include "util/job/create_job_params.h"

namespace oxt::wrapper {

// Page size of the one node listing that node names are matched against.
inline constexpr std::int64_t kNodeListPageSize = 10000;

// The node names to schedule on, given the names of the cluster's nodes in
// listing order and the option's value:
// - the trimmed value as one regular expression (Perl syntax) that must
//   match a whole node name; every matching listed node, joined by ",";
// - else the value as a comma-separated list of exact names (each trimmed),
//   keeping those that are listed, in the order written; none kept fails
//   with "none of the nodes you specify belong to the current workspace,
//   node names: [<trimmed value>]";
// - with no listed node at all, the trimmed value unchanged.
// A value that does not compile, or a match the engine gives up on, is an
// error.
Result<std::string> MatchNodeNames(const std::vector<std::string>& listed,
                                   std::string_view node_names);

// The request for `options` with the node names already matched
// (`node_names`; empty when none were asked for): the top-level fields, one
// role per count above 0 (Worker, PS, Chief, Evaluator, GraphLearn) with
// explicit resources and the node assignment, the data sources, the
// third-party libraries, the debugger configuration file's text and the
// job settings. Fails on a data source item the grammar does not describe,
// an unreadable debugger file or an unknown shell.
Result<sdk::CreateJobRequest> BuildCreateJobV2Request(
    const util::CreateJobParamsConfiguration& options, const std::string& node_names);

// The job page in the web console for a job, from the primary domain the
// service reports in its configuration.
std::string JobConsoleUrl(std::string_view primary_domain, std::string_view job_id);

// The whole command: a fresh client, the parameters file applied over
// `options`, node names matched when given, the job created, the result
// table printed (with the job's address when the edition `mgr` asks for it)
// and, for an interactive job, the wait (a stopped job ends with status 0).
// Returns the process exit status. Nothing is created when an error comes
// before the create call. Every call carries the edition's extras. A dry
// run stops after building the request: it prints the request (masked as
// MaskedRequestText does) and returns 0; the node listing, which only
// reads, still happens.
Result<int> CreateJobV2(const manager::CommandManager& mgr,
                        const util::RootConfiguration& root,
                        util::CreateJobParamsConfiguration& options, bool dry_run = false);
// The same with the client from `factory`.
Result<int> CreateJobV2(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        util::CreateJobParamsConfiguration& options, bool dry_run = false);

}  // namespace oxt::wrapper
