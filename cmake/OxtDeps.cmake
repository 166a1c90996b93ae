# Every dependency is a Debian package (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih INIReader)
pkg_check_modules(LIBYAML REQUIRED IMPORTED_TARGET yaml-0.1)
find_package(Boost REQUIRED)
# RapidJSON (header-only) reads JSON in the product: its SAX reader is several
# times faster than nlohmann's, which the emulator and tests keep using.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/reader.h REQUIRED)
add_library(oxt_rapidjson INTERFACE)
target_include_directories(oxt_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
# cpp-httplib serves the emulator and the tests' local servers. The Debian
# package is a compiled library whose flags come from pkg-config.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(oxt_httplib INTERFACE)
target_link_libraries(oxt_httplib INTERFACE PkgConfig::HTTPLIB)
if(OXT_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(OXT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# toml++ is compiled header-only into the one file that reads the config
# file, so the executables need not load its shared library at start-up.
find_path(TOMLPP_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(oxt_tomlpp INTERFACE)
target_include_directories(oxt_tomlpp SYSTEM INTERFACE ${TOMLPP_INCLUDE_DIR})
target_compile_definitions(oxt_tomlpp INTERFACE TOML_HEADER_ONLY=1)

# Libraries the product links. An executable whose OXT_STATIC_DEPS property
# is on (the two editions, see src/cmd) links Debian's static archives
# instead of the shared libraries: the dynamic loader then has nothing to
# load or resolve for them, which is most of a short command's run time.
# Everything else (tests, emulator, benchmarks) links the shared libraries,
# since some of them also load cpp-httplib, which brings shared OpenSSL.
# libcurl is not among them: it is opened on the first request.
#   oxt_dependency(<name> <shared target> <archive>... [LIBS <extra>...])
function(oxt_dependency name shared)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(static "$<BOOL:$<TARGET_PROPERTY:OXT_STATIC_DEPS>>")
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE $<$<NOT:${static}>:${shared}>)
  foreach(archive IN LISTS ARG_UNPARSED_ARGUMENTS)
    find_library(OXT_ARCHIVE_${archive} NAMES lib${archive}.a REQUIRED)
    target_link_libraries(${name} INTERFACE $<${static}:${OXT_ARCHIVE_${archive}}>)
  endforeach()
  foreach(lib IN LISTS ARG_LIBS)
    target_link_libraries(${name} INTERFACE $<${static}:${lib}>)
  endforeach()
  # Headers come from the shared target in both cases.
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()
# OpenSSL: an executable with static dependencies does not link it but opens
# Debian's shared libraries on first use (src/base/openssl): its archives
# would add half the data the loader relocates at every start, and libcurl
# loads the shared libraries anyway when a request is made. On processors
# without the trampolines that doing so needs, the archives are linked.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|aarch64|arm64)$")
  set(OXT_LAZY_OPENSSL ON)
else()
  set(OXT_LAZY_OPENSSL OFF)
endif()
function(oxt_openssl_dependency name shared archive)
  set(static "$<BOOL:$<TARGET_PROPERTY:OXT_STATIC_DEPS>>")
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE
    $<$<NOT:${static}>:${shared}> $<$<NOT:${static}>:oxt_openssl_linked>)
  if(OXT_LAZY_OPENSSL)
    target_link_libraries(${name} INTERFACE $<${static}:oxt_openssl_lazy>)
  else()
    find_library(OXT_ARCHIVE_${archive} NAMES lib${archive}.a REQUIRED)
    target_link_libraries(${name} INTERFACE $<${static}:${OXT_ARCHIVE_${archive}}>
      $<${static}:oxt_openssl_linked> $<${static}:${CMAKE_DL_LIBS}>
      $<${static}:Threads::Threads>)
  endif()
  # What else it needs comes after it on the link line.
  target_link_libraries(${name} INTERFACE ${ARGN})
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()
oxt_openssl_dependency(oxt_dep_ssl OpenSSL::SSL ssl oxt_dep_crypto)
oxt_openssl_dependency(oxt_dep_crypto OpenSSL::Crypto crypto)
oxt_dependency(oxt_dep_re2 PkgConfig::RE2 re2 LIBS Threads::Threads)
oxt_dependency(oxt_dep_pcre2 PkgConfig::PCRE2 pcre2-8)
oxt_dependency(oxt_dep_utf8proc PkgConfig::UTF8PROC utf8proc)
oxt_dependency(oxt_dep_inih PkgConfig::INIH INIReader inih)
oxt_dependency(oxt_dep_libyaml PkgConfig::LIBYAML yaml)
oxt_dependency(oxt_dep_yaml_cpp yaml-cpp yaml-cpp)
oxt_dependency(oxt_dep_pugixml pugixml::pugixml pugixml)
