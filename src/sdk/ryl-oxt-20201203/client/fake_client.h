#pragma once

// A test double of the service client. Every named operation of the client
// ends in its one generic call (Client::CallOperation); this double
// overrides that call alone: it records each call as it arrives and answers
// it from a handler set per operation. An operation without a handler fails
// with "unexpected call of <Action>". Include only from tests.
//
//   sdk::FakeClient fake;
//   fake.Reply(sdk::OperationId::GetJob,
//              sdk::GetJobResponse().SetBody(sdk::GetJobResponseBody().SetJobId("j1")));
//   ... code under test calls GetJobWithOptions("j1", request, headers, runtime)
//   ... on the fake itself or on fake.Handle() ...
//   ASSERT_EQ(fake.Calls().size(), 1u);
//   EXPECT_EQ(fake.Calls()[0].path, std::vector<std::string>{"j1"});
//   EXPECT_EQ(fake.Calls()[0].Request<sdk::GetJobRequest>(), request);

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apicore/json/value.h"
#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"

namespace oxt::sdk {

// One call as it reached the generic call path.
struct RecordedCall {
  OperationId id{};
  std::vector<std::string> path;   // path arguments in template order
  apicore::json::Object request;   // the request's fields under their JSON keys
  HeaderMap headers;
  RuntimeOptions runtime;

  // The request decoded back into its record.
  template <class Req>
  Req Request() const {
    Req out;
    (void)apicore::model::Convert(request, out);
    return out;
  }
};

// The result map the API core would hand back for `response`.
template <class Resp>
apicore::json::Object ResultMapOf(const Resp& response) {
  return apicore::model::ToMap(response).value_or(apicore::json::Object{});
}

class FakeClient : public Client {
 public:
  using Handler = std::function<Result<apicore::json::Object>(const RecordedCall&)>;

  // Every call of `id` is answered by `handler` (replacing an earlier one).
  // Handlers may run on any thread that calls the client.
  FakeClient& On(OperationId id, Handler handler) {
    std::lock_guard lock(mu_);
    handlers_[id] = std::move(handler);
    return *this;
  }

  // Every call of `id` is answered with the response record `response`.
  template <class Resp>
  FakeClient& Reply(OperationId id, const Resp& response) {
    return On(id, [map = ResultMapOf(response)](const RecordedCall&)
                      -> Result<apicore::json::Object> { return map; });
  }

  // Every call of `id` fails with `error`.
  FakeClient& FailWith(OperationId id, Error error) {
    return On(id, [error = std::move(error)](const RecordedCall&)
                      -> Result<apicore::json::Object> { return Fail(error); });
  }

  // A client that sends every call to this fake, for code that owns and
  // drops the clients it is given. The fake must outlive it.
  std::unique_ptr<Client> Handle();

  // The calls so far, in order; or those of one operation.
  std::vector<RecordedCall> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<RecordedCall> Calls(OperationId id) const {
    std::lock_guard lock(mu_);
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls_) {
      if (c.id == id) out.push_back(c);
    }
    return out;
  }

  // Forgets the calls so far (handlers stay).
  void ClearCalls() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }

  Result<apicore::json::Object> CallOperation(OperationId id,
                                              std::initializer_list<std::string_view> path,
                                              const apicore::json::Object& request,
                                              const HeaderMap& headers,
                                              const RuntimeOptions& runtime,
                                              // Handlers answer with a result map, whose
                                              // body is decoded the usual way.
                                              apicore::openapi::BodyReader* /*reader*/) override {
    RecordedCall call;
    call.id = id;
    for (std::string_view p : path) call.path.emplace_back(p);
    call.request = request;
    call.headers = headers;
    call.runtime = runtime;
    Handler handler;
    {
      std::lock_guard lock(mu_);
      calls_.push_back(call);
      if (auto it = handlers_.find(id); it != handlers_.end()) handler = it->second;
    }
    // Outside the lock: a handler may look at the calls or block on a test.
    if (!handler) {
      return Fail("unexpected call of " + std::string(GetOperation(id).action));
    }
    return handler(call);
  }

 private:
  mutable std::mutex mu_;
  std::map<OperationId, Handler> handlers_;
  std::vector<RecordedCall> calls_;
};

namespace detail {
class ForwardingClient final : public Client {
 public:
  explicit ForwardingClient(FakeClient& to) : to_(to) {}
  Result<apicore::json::Object> CallOperation(OperationId id,
                                              std::initializer_list<std::string_view> path,
                                              const apicore::json::Object& request,
                                              const HeaderMap& headers,
                                              const RuntimeOptions& runtime,
                                              apicore::openapi::BodyReader* reader) override {
    return to_.CallOperation(id, path, request, headers, runtime, reader);
  }

 private:
  FakeClient& to_;
};
}  // namespace detail

inline std::unique_ptr<Client> FakeClient::Handle() {
  return std::make_unique<detail::ForwardingClient>(*this);
}

}  // namespace oxt::sdk
