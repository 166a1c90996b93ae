#pragma once

// Building the training-job service client from the global options, the
// extras every call carries, and the seam through which wrapper functions
// call the service so that their logic can run against a substitute.

#include <functional>
#include <memory>
#include <string>

#include "apicore/runtime/runtime_options.h"
#include "base/error.h"
#include "credentials/credential.h"
#include "manager/command_manager.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// The product name handed to the edition's header generator.
inline constexpr const char* kProductName = "oxt";

// The environment variable that selects temporary keys from a credentials URI.
inline constexpr const char* kCredentialsUriEnv = "KORVESSA_CLOUD_CREDENTIALS_URI";

// Builds a fresh training-job service client from the global options:
// checks the protocol (http or https, any case), takes the key pair from
// `config` (or, when AccessId is empty and the credentials-URI variable is
// set, a credentials-URI credential), sets region, endpoint and protocol as
// given, adds the extra HTTP headers to every request, and initialises the
// client. Nothing is sent.
Result<std::unique_ptr<sdk::Client>> NewClient(const util::RootConfiguration& config);

// The credentials-URI credential: prints the notice naming the variable and
// asks the credentials library for a "credentials_uri" credential, which
// reads the URL from the variable itself. A failure comes back as
// "Failed to get credential from env <variable>, err: <error>".
Result<std::shared_ptr<credentials::Credential>> ParseCredentialConfigFromEnv();

// Per-call extras, fetched anew for every call from the edition `mgr` that
// the command layer hands down: the headers for the configured key pair and
// the product "oxt", and the runtime options.
sdk::HeaderMap CallHeaders(const manager::CommandManager& mgr,
                           const util::RootConfiguration& config);
apicore::RuntimeOptions CallRuntime(const manager::CommandManager& mgr);

// The service operations wrapper functions call: the service client
// itself. Its named operations are thin non-virtual wrappers over one
// generic call (sdk::Client::CallOperation), the only thing a test double
// replaces (sdk::FakeClient in fake_client.h).
using ClientWrapper = sdk::Client;

// Builds a fresh client for one operation (or one parallel task of it).
// Production code binds NewClient to the global options; tests hand in a
// substitute.
using ClientFactory = std::function<Result<std::unique_ptr<ClientWrapper>>()>;

// What the wrapper steps that call through the indirection hold: built on
// their stack around the client NewClient returned (or a substitute).
struct Client {
  std::unique_ptr<ClientWrapper> Wrapper;
};

}  // namespace oxt::wrapper
