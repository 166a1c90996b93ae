/*
 * Checks the data source item parsers and convertToJSON against request bodies written out in
 * full. Each case compares the whole JSON body, so a field that is wrongly set or wrongly left out
 * fails it. Items the grammar refuses, including URIs with a port, are checked one by one.
 */
#include "openapi_wrapper/data_source_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace oxt::wrapper {
namespace {

// The record as the request body carries it (absent fields left out), so a
// case says both what is set and what is not.
std::string Body(const sdk::CreateJobRequestDataSources& ds) {
  // Serialises through the model's own JSON writer, so the expected text follows its field order
  // and leaves out fields that are not set.
  return apicore::model::ToJson(ds);
}

TEST(DataSourceItemsTest, IdAndUriItems) {
  // `uri` picks parseDataSourceUri over parseDataSource, and `body` is the exact JSON expected for
  // `item`.
  struct Case {
    bool uri;
    std::string item;
    std::string body;
  };
  const Case cases[] = {
      {false, "d-1",
       R"({"DataSourceId":"d-1","MountPath":"","DataSourceVersion":"","Options":""})"},
      {false, "d-1:ver1:/mnt/data",
       R"({"DataSourceId":"d-1","MountPath":"/mnt/data","DataSourceVersion":"ver1","Options":""})"},
      {false, "d-1:ver1:/mnt/data:{a:b,c:d}",
       R"({"DataSourceId":"d-1","MountPath":"/mnt/data","DataSourceVersion":"ver1","Options":"{\"a\":\"b\",\"c\":\"d\"}"})"},
      {false, "d-1:ver1:/mnt/data:{a:b}:qrv:zam::123:role/r",
       R"({"DataSourceId":"d-1","MountPath":"/mnt/data","DataSourceVersion":"ver1","Options":"{\"a\":\"b\"}","RoleArn":"qrv:zam::123:role/r"})"},
      {false, "d-1::/mnt/data::qrv:zam::123:role/r",
       R"({"DataSourceId":"d-1","MountPath":"/mnt/data","DataSourceVersion":"","Options":"","RoleArn":"qrv:zam::123:role/r"})"},
      // Without the empty options part the ARN is read as options.
      {false, "d-1:ver1:/mnt/data:qrv:zam::123:role/r",
       R"({"DataSourceId":"d-1","MountPath":"/mnt/data","DataSourceVersion":"ver1","Options":"{\"qrv\":\"zam::123:role/r\"}"})"},
      {false, "",
       R"({"DataSourceId":"","MountPath":"","DataSourceVersion":"","Options":""})"},
      {true, "obx://bucket/path::/mnt/data:{key1:val1}:qrv:zam::123:role/myrole",
       R"({"Uri":"obx://bucket/path","MountPath":"/mnt/data","Options":"{\"key1\":\"val1\"}","RoleArn":"qrv:zam::123:role/myrole"})"},
      // A numeric version right after a bare host is a version, not a port.
      {true, "obx://bucket:3:/mnt",
       R"({"Uri":"obx://bucket","MountPath":"/mnt","Options":""})"},
      {true, "obx://bucket",
       R"({"Uri":"obx://bucket","MountPath":"","Options":""})"},
  };
  // SCOPED_TRACE puts the item into any failure message, which tells the cases of one loop apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto got = c.uri ? parseDataSourceUri(c.item) : parseDataSource(c.item);
    // ASSERT stops this case before `*got` would be read from an error; the error text is printed
    // with it.
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(Body(*got), c.body);
  }
}

TEST(DataSourceItemsTest, ItemsOutsideTheGrammarAreRejected) {
  // A line break inside or after the options is outside the grammar and must fail instead of being
  // cut short.
  EXPECT_FALSE(parseDataSource("d-1:v:/m:{a:b\nc:d}").has_value());
  EXPECT_FALSE(parseDataSource("d-1:v:/m:{a}\n").has_value());
  // A URI without "://" fails, and so does an empty URI item, although an empty id item is
  // accepted above.
  EXPECT_FALSE(parseDataSourceUri("bucket/path:v:/m").has_value());
  EXPECT_FALSE(parseDataSourceUri("").has_value());
  auto err = parseDataSourceUri("no-scheme");
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().kind, ErrorKind::kValidation);
  // The error must name the offending item so the user can find it among several.
  EXPECT_NE(err.error().text.find("no-scheme"), std::string::npos);

  // A port would cut the URI before it: refused, naming the item.
  for (const char* item : {"http://host:8080/p:/mnt", "http://host:8080", "obx://b:1/x::/m"}) {
    // Each item puts a number after the host that is not followed by the mount path alone, so it
    // is read as a port and refused.
    auto port = parseDataSourceUri(item);
    ASSERT_FALSE(port.has_value()) << item;
    // The whole message is fixed, with the item in brackets.
    EXPECT_EQ(port.error().text, std::string("invalid data source uri [") + item +
                                     "], a uri with a port number is not supported");
  }
}

TEST(ConvertToJSONTest, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "{}"},
      {"", "{}"},
      {" {{b: 2 , a :1}} ", R"({"a":"1","b":"2"})"},
      {"{a:1,a:2}", R"({"a":"2"})"},
      {"{novalue,k:v:w}", R"({"k":"v:w"})"},
      {"{x:<&>}", R"({"x":"\u003c\u0026\u003e"})"},
      {"{z:1,B:2,a:3}", R"({"B":"2","a":"3","z":"1"})"},
  };
  // The input goes into the failure message, since the pairs themselves carry no name.
  for (const auto& [in, want] : cases) EXPECT_EQ(convertToJSON(in), want) << in;
}

}  // namespace
}  // namespace oxt::wrapper
