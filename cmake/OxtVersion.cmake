# The version is the first 9 hex digits of the source revision, a hyphen and
# the build time as yyyymmddHHMM. It is fixed when the build is configured.
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE OXT_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE rev_rc)
if(NOT rev_rc EQUAL 0 OR OXT_REVISION STREQUAL "")
  set(OXT_REVISION "000000000")
endif()
string(SUBSTRING "${OXT_REVISION}" 0 9 OXT_REVISION_SHORT)
string(TIMESTAMP OXT_BUILD_TIME "%Y%m%d%H%M")
set(OXT_VERSION "${OXT_REVISION_SHORT}-${OXT_BUILD_TIME}")
message(STATUS "oxt version ${OXT_VERSION}")
