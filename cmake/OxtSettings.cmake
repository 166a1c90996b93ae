# Shared compile settings: every target of the project links oxt_settings.
add_library(oxt_settings INTERFACE)
target_compile_features(oxt_settings INTERFACE cxx_std_23)
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(oxt_settings INTERFACE -Wall -Wextra -Wpedantic)
if(OXT_WERROR)
  target_compile_options(oxt_settings INTERFACE -Werror)
endif()
target_include_directories(oxt_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(OXT_SANITIZE)
  target_compile_options(oxt_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(oxt_settings INTERFACE -fsanitize=address,undefined)
endif()

# oxt_component(<name> [DEPS <targets...>] [TEST_DEPS <targets...>])
# Builds the static library <name> from every *.cc of the calling folder
# except *_test.cc and *_fuzz.cc, and, when tests are on and the folder has
# *_test.cc files, the test program <name>_test registered with CTest.
function(oxt_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz)\\.cc$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC oxt_settings ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE oxt_settings ${ARG_DEPS})
  endif()
  if(OXT_BUILD_TESTS AND OXT_BUILD_UNIT_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
    if(tests)
      add_executable(${name}_test ${tests})
      target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS}
        GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "OXT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endif()
endfunction()

# oxt_test_environment(<target> <NAME=value...>)
# Sets the environment of every test that gtest_discover_tests found in
# <target> (call it after that). Values may hold generator expressions.
function(oxt_test_environment target)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT
    "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${ARGN}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
