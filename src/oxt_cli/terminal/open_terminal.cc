#include "oxt_cli/terminal/open_terminal.h"

#include "apicore/sign/time_text.h"
#include "openapi_wrapper/client_wrapper.h"

namespace oxt::terminal {
namespace {

// The keys of the configured credential (a key pair or temporary keys from
// the credentials URI), as a service call would use them.
Result<SigningKeys> FetchKeys(const util::RootConfiguration& root) {
  auto client = wrapper::NewClient(root);
  if (!client) return Fail(std::move(client.error()));
  SigningKeys keys;
  auto id = (*client)->GetAccessKeyId();
  if (!id) return Fail(std::move(id.error()));
  auto secret = (*client)->GetAccessKeySecret();
  if (!secret) return Fail(std::move(secret.error()));
  auto token = (*client)->GetSecurityToken();
  if (!token) return Fail(std::move(token.error()));
  keys.id = std::move(*id);
  keys.secret = std::move(*secret);
  keys.token = std::move(*token);
  return keys;
}

// Closes the connection on every way out of the session.
struct StopOnExit {
  WebSocketTerminal& session;
  ~StopOnExit() { session.Stop(); }
};

}  // namespace

Result<void> OpenTerminal(const util::RootConfiguration& root,
                          const OpenTerminalConfiguration& options,
                          const manager::CommandManager& edition,
                          const LocalTerminal& terminal) {
  if (options.PodId.empty()) return Fail("the pod id is empty", ErrorKind::kValidation);
  auto keys = FetchKeys(root);  // checks the protocol too
  if (!keys) return Fail(std::move(keys.error()));
  auto request = BuildOpeningRequest(root.Endpoint, root.Protocol, options.PodId, options.Shell);
  if (!request) {
    return Fail("Failed to dial websocket: " + request.error().text, ErrorKind::kTransport);
  }
  SignOpeningRequest(*request,
                     edition.GenerateHttpHeader(root.AccessId, root.AccessKey, wrapper::kProductName),
                     *keys, apicore::sign::GetHttpDate(), apicore::sign::GetNonce());
  auto session = NewWebSocketTerminal(*request, options.PodId);
  if (!session) {
    return Fail("Failed to dial websocket [" + request->Url() + "]: " + session.error().text,
                ErrorKind::kTransport);
  }
  StopOnExit stop{**session};
  return (*session)->Run(terminal);
}

}  // namespace oxt::terminal
