#pragma once

// The login proxy's answer, apart from the login code so that the emulator
// can check its answers against it.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"

namespace oxt::wrapper {

// The login proxy's answer; unknown members are ignored.
struct GetSessionResponse {
#define OXT_FIELDS(X)               \
  X(Id, std::int64_t)               \
  X(GmtCreate, std::string)         \
  X(GmtModified, std::string)       \
  X(Uuid, std::string)              \
  X(Name, std::string)              \
  X(Type, std::string)              \
  X(ParentUserId, std::string)      \
  X(AccessId, std::string)          \
  X(AccessKey, std::string)         \
  X(ExtraInfo, std::string)         \
  X(Message, std::string)
  OXT_RECORD(GetSessionResponse, OXT_FIELDS);
#undef OXT_FIELDS
};

}  // namespace oxt::wrapper
