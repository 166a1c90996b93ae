// Text forms of the OpenAPI client records, compiled once here.

#include "apicore/openapi/models.h"

namespace oxt::apicore::openapi {

OXT_RECORD_TEXT(GlobalParameters)
OXT_RECORD_TEXT(Config)
OXT_RECORD_TEXT(Params)

}  // namespace oxt::apicore::openapi
