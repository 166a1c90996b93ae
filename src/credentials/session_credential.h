#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/credential.h"

namespace oxt::credentials {

// Transport settings of the library's own HTTP calls. Timeouts are in
// seconds, 0 meaning no limit.
struct Runtime {
  int ReadTimeout = 0;
  int ConnectTimeout = 0;
  std::string Proxy;
  std::string Host;
  std::string STSEndpoint;
};

// Keys from the last successful fetch.
struct SessionCredential {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string SecurityToken;
};

// Bookkeeping of the refresh rule.
struct CredentialUpdater {
  int64_t credentialExpiration = 0;  // seconds the keys were valid at fetch
  int64_t lastUpdateTimestamp = 0;   // Unix seconds of the fetch
  double inAdvanceScale = 0;         // 0 stands for 0.95

  // True once the share inAdvanceScale of the validity has passed.
  bool NeedUpdateCredential(int64_t now) const;
};

namespace detail {
// Current time of the injected clock, in Unix seconds.
int64_t NowUnix();
// Parses a UTC time written YYYY-MM-DDTHH:MM:SSZ (fractional seconds right
// after the seconds are accepted and ignored) into Unix seconds.
Result<int64_t> ParseExpiration(std::string_view text);
// The error text of a fetch answer that lacks keys. Secrets are shown only
// as empty or not.
std::string MissingKeysText(std::string_view prefix, std::string_view id_name,
                            const std::string& id, std::string_view secret_name,
                            const std::string& secret, const std::string* token,
                            const std::string& expiration);
}  // namespace detail

// Base of the kinds that fetch temporary keys. Before answering a getter it
// fetches when it has no keys yet or when the refresh rule says so.
class RefreshingCredential : public Credential {
 public:
  Result<std::string> GetAccessKeyId() override;
  Result<std::string> GetAccessKeySecret() override;
  std::string GetBearerToken() override { return ""; }
  Result<CredentialModel> GetCredential() override;
  Result<std::string> GetSecurityToken() override;

  const CredentialUpdater& updater() const { return updater_; }

 protected:
  // `serve_cached`: when a fetch fails while the cached keys are still
  // inside their validity, the key getters answer from the cache.
  RefreshingCredential(bool serve_cached, double in_advance_scale, Runtime runtime);

  // One fetch; on an answer it calls Store.
  virtual Result<void> Fetch() = 0;

  // Keeps fetched keys and updates the bookkeeping. An expiration that does
  // not parse keeps the keys but fails, and the next use fetches again.
  Result<void> Store(SessionCredential keys, const std::string& expiration);

  Runtime runtime_;

 private:
  Result<void> RefreshIfNeeded();
  Result<std::string> Get(std::string SessionCredential::*field);

  std::optional<SessionCredential> session_;
  CredentialUpdater updater_;
  bool serve_cached_;
};

}  // namespace oxt::credentials
