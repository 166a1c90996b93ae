#pragma once

// A test double of the pipeline service client: it overrides the client's
// one generic call, records each call and answers it from a handler set
// per operation. An operation without a handler fails with "unexpected
// call of <Action>". Include only from tests.
//
//   rylflow::FakeClient fake;
//   fake.Reply(rylflow::OperationId::CreateRun,
//              rylflow::CreateRunResponse().SetBody(
//                  rylflow::CreateRunResponseBody().SetRunId("r-1")));
//   ... code under test gets fake.Handle() from its factory ...
//   EXPECT_EQ(fake.Calls()[0].Request<rylflow::CreateRunRequest>().Name, "n");

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apicore/json/value.h"
#include "apicore/model/record.h"
#include "sdk/rylflow-20210202/client/client.h"

namespace oxt::sdk::rylflow {

struct RecordedCall {
  OperationId id{};
  apicore::json::Object request;  // the request's fields under their JSON keys
  HeaderMap headers;

  template <class Req>
  Req Request() const {
    Req out;
    (void)apicore::model::Convert(request, out);
    return out;
  }
};

class FakeClient : public Client {
 public:
  using Handler = std::function<Result<apicore::json::Object>(const RecordedCall&)>;

  FakeClient& On(OperationId id, Handler handler) {
    handlers_[id] = std::move(handler);
    return *this;
  }
  // Every call of `id` is answered with the response record `response`.
  template <class Resp>
  FakeClient& Reply(OperationId id, const Resp& response) {
    return On(id, [map = apicore::model::ToMap(response).value_or(apicore::json::Object{})](
                      const RecordedCall&) -> Result<apicore::json::Object> { return map; });
  }
  FakeClient& FailWith(OperationId id, Error error) {
    return On(id, [error = std::move(error)](const RecordedCall&)
                      -> Result<apicore::json::Object> { return Fail(error); });
  }

  // A client that sends every call to this fake; the fake must outlive it.
  std::unique_ptr<Client> Handle();

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  std::vector<OperationId> CalledIds() const {
    std::vector<OperationId> ids;
    for (const RecordedCall& c : calls_) ids.push_back(c.id);
    return ids;
  }

  Result<apicore::json::Object> CallOperation(OperationId id,
                                              const apicore::json::Object& request,
                                              const HeaderMap& headers,
                                              const RuntimeOptions&) override {
    calls_.push_back(RecordedCall{id, request, headers});
    auto it = handlers_.find(id);
    if (it == handlers_.end()) {
      return Fail("unexpected call of " + std::string(GetOperation(id).action));
    }
    return it->second(calls_.back());
  }

 private:
  std::map<OperationId, Handler> handlers_;
  std::vector<RecordedCall> calls_;
};

namespace detail {
class ForwardingClient final : public Client {
 public:
  explicit ForwardingClient(FakeClient& to) : to_(to) {}
  Result<apicore::json::Object> CallOperation(OperationId id,
                                              const apicore::json::Object& request,
                                              const HeaderMap& headers,
                                              const RuntimeOptions& runtime) override {
    return to_.CallOperation(id, request, headers, runtime);
  }

 private:
  FakeClient& to_;
};
}  // namespace detail

inline std::unique_ptr<Client> FakeClient::Handle() {
  return std::make_unique<detail::ForwardingClient>(*this);
}

}  // namespace oxt::sdk::rylflow
