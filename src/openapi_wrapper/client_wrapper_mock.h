/*
 * A gmock double of the service client. It overrides Init and, for each operation that
 * OXT_WRAPPER_OPERATIONS names, both the plain call and its WithOptions form, so a test can set
 * expectations on either. The four local macros are undefined at the end so their names do not
 * reach the files that include this one.
 */
#pragma once

// A gmock substitute for the service client, for tests of wrapper functions.
// Include only from tests.

#include <gmock/gmock.h>

#include "openapi_wrapper/client_wrapper.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::wrapper {

// Each shape macro declares two mocks: the plain call, and the WithOptions form, which appends the
// header map and the runtime options. This shape is for operations that take only a request
// object.
#define OXT_WRAPPER_MOCK_R(Name, Req, Resp)                                  \
  MOCK_METHOD(Result<sdk::Resp>, Name, (const sdk::Req&), (override));       \
  MOCK_METHOD(Result<sdk::Resp>, Name##WithOptions,                          \
              (const sdk::Req&, const sdk::HeaderMap&, const sdk::RuntimeOptions&), \
              (override));
// Operations that take one string path parameter and no request.
#define OXT_WRAPPER_MOCK_P(Name, P1, Resp)                                   \
  MOCK_METHOD(Result<sdk::Resp>, Name, (const std::string&), (override));    \
  MOCK_METHOD(Result<sdk::Resp>, Name##WithOptions,                          \
              (const std::string&, const sdk::HeaderMap&, const sdk::RuntimeOptions&), \
              (override));
// One string path parameter followed by a request.
#define OXT_WRAPPER_MOCK_PR(Name, P1, Req, Resp)                             \
  MOCK_METHOD(Result<sdk::Resp>, Name, (const std::string&, const sdk::Req&), \
              (override));                                                   \
  MOCK_METHOD(Result<sdk::Resp>, Name##WithOptions,                          \
              (const std::string&, const sdk::Req&, const sdk::HeaderMap&,   \
               const sdk::RuntimeOptions&),                                  \
              (override));
// Two string path parameters followed by a request.
#define OXT_WRAPPER_MOCK_PPR(Name, P1, P2, Req, Resp)                        \
  MOCK_METHOD(Result<sdk::Resp>, Name,                                       \
              (const std::string&, const std::string&, const sdk::Req&), (override)); \
  MOCK_METHOD(Result<sdk::Resp>, Name##WithOptions,                          \
              (const std::string&, const std::string&, const sdk::Req&,      \
               const sdk::HeaderMap&, const sdk::RuntimeOptions&),           \
              (override));

class MockClientWrapper : public ClientWrapper {
 public:
  MOCK_METHOD(Result<void>, Init, (const apicore::openapi::Config&), (override));
  OXT_WRAPPER_OPERATIONS(OXT_WRAPPER_MOCK_R, OXT_WRAPPER_MOCK_P, OXT_WRAPPER_MOCK_PR,
                         OXT_WRAPPER_MOCK_PPR)
};

#undef OXT_WRAPPER_MOCK_R
#undef OXT_WRAPPER_MOCK_P
#undef OXT_WRAPPER_MOCK_PR
#undef OXT_WRAPPER_MOCK_PPR

}  // namespace oxt::wrapper
