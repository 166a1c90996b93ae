// From the text of a pipeline file to the definitions that are sent.

#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.h"
#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "base/text.h"

namespace oxt::pipeline {
namespace {

// Splits at every `sep`; an empty text gives one empty part.
std::vector<std::string> SplitAll(std::string_view text, char sep) {
  // A trailing separator keeps an empty last part. "x:y" gives two parts and "a:b:c:" gives four,
  // so both fail the three-part component check.
  std::vector<std::string> parts;
  for (;;) {
    const size_t at = text.find(sep);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Whether the first byte, read as a Latin-1 character, is a letter.
bool StartsWithLetter(std::string_view name) {
  if (name.empty()) return false;
  // The cast makes bytes from 0x80 up compare as high values instead of negative ones.
  const auto c = static_cast<unsigned char>(name.front());
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Latin-1 letters: feminine and masculine ordinals, micro sign, and the
  // accented letters apart from the multiplication and division signs.
  return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

struct Component {
  std::string identifier, provider, version;
};

Result<Component> SplitComponent(const std::string& component) {
  // An empty component takes the default identifier, provider and version together.
  if (component.empty()) {
    return Component{std::string(kDefaultComponentIdentifier),
                     std::string(kDefaultComponentProvider),
                     std::string(kDefaultComponentVersion)};
  }
  std::vector<std::string> parts = SplitAll(component, ':');
  // Empty parts are allowed as long as there are exactly three, so "a::b" gives an empty provider.
  if (parts.size() != 3) {
    return Fail("please provide component field as {identifier}:{provider}:{version}",
                ErrorKind::kValidation);
  }
  return Component{std::move(parts[0]), std::move(parts[1]), std::move(parts[2])};
}

}  // namespace

std::map<std::string, std::string> ParseParams(std::string_view text,
                                               std::ostream& warnings) {
  std::string normalised;
  normalised.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so CRLF and LF files parse alike, and a lone CR
    // stays part of the line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised.push_back(text[i]);
  }
  std::map<std::string, std::string> params;
  for (const std::string& line : SplitAll(normalised, '\n')) {
    // Lines of spaces or tabs only are skipped without a warning.
    if (base::TrimSpace(line).empty()) continue;
    // The split is at the first "=", so "x = 1=2" gives the name x and the value "1=2".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      warnings << "Warning: Unkown param format in params_file: " << line << "\n";
      continue;
    }
    const std::string_view name = base::TrimSpace(std::string_view(line).substr(0, eq));
    // An empty name, or one starting with a digit or an underscore, is warned about and dropped.
    if (!StartsWithLetter(name)) {
      warnings << "Warning: Invalid param name in params_file: " << line << "\n";
      continue;
    }
    // A later line with the same name overwrites the earlier one, so "y=first" followed by "y =
    // second" keeps "second".
    params[std::string(name)] =
        std::string(base::TrimSpace(std::string_view(line).substr(eq + 1)));
  }
  return params;
}

Result<std::map<std::string, std::string>> ReadParamsFile(const std::string& path,
                                                          std::ostream& warnings) {
  auto text = base::ReadWholeFile(path);
  // The read error is passed on unchanged, for example "open <path>: No such file or directory".
  if (!text) return Fail(std::move(text.error()));
  return ParseParams(*text, warnings);
}

// Turns each simple step into one PipelineStep. The name comes from the map key, the three
// metadata parts from the component, and the arguments from the parameters file overlaid by inline
// args. The first component or file error stops the whole conversion.
Result<SubPipelineDef> ConvertSimplePipelineSpec(const SimplePipelineSpec& spec,
                                                 std::ostream& warnings) {
  SubPipelineDef def;
  def.ApiVersion = std::string(kApiVersionV1);
  // Steps come out ordered by name: the map is ordered byte-wise.
  for (const auto& [name, simple] : spec.Pipeline) {
    auto component = SplitComponent(simple.Component);
    if (!component) return Fail(std::move(component.error()));

    std::map<std::string, std::string> args;
    if (!simple.ArgsFile.empty()) {
      auto from_file = ReadParamsFile(simple.ArgsFile, warnings);
      if (!from_file) return Fail(std::move(from_file.error()));
      args = std::move(*from_file);
    }
    // Inline args are applied after the file, so an inline key replaces the file's value for the
    // same name.
    for (const auto& [key, value] : simple.Args) args[key] = value;

    PipelineStep step;
    step.Metadata.Identifier = component->identifier;
    step.Metadata.Name = name;
    step.Metadata.Provider = component->provider;
    step.Metadata.Version = component->version;
    // Every argument becomes a string YamlValue with an empty From, so a number given inline such
    // as 64 arrives as "64".
    for (auto& [key, value] : args) {  // ordered by name, byte-wise
      step.Spec.Arguments.Parameters.push_back(
          Parameter{.From = "", .Name = key, .Value = YamlValue::String(value)});
    }
    // Requirements are copied as given. Whether they name real steps is left to
    // CheckSubPipelineDef.
    step.Spec.Dependencies = simple.Requires;
    def.Spec.Pipelines.push_back(std::move(step));
  }
  return def;
}

Result<PipelineDef> LoadAndConvertPipelineSpec(std::string_view content) {
  // Sends the simple form's parameter-file warnings to std::cerr.
  return LoadAndConvertPipelineSpec(content, std::cerr);
}

Result<PipelineDef> LoadAndConvertPipelineSpec(std::string_view content,
                                               std::ostream& warnings) {
  auto docs = NewPipelineSpecFromYaml(content);
  if (!docs) return Fail(std::move(docs.error()));
  // Only the last document's apiVersion decides the form. With core/v1, every document is returned
  // as the full form. Another non-empty version fails. No documents, or an empty version, falls
  // through to the simple form.
  if (!docs->empty()) {
    const std::string& version = docs->back().ApiVersion;
    if (version == kApiVersionV1) return docs;
    if (!version.empty()) {
      return Fail("unkown pipeline ApiVersion :" + version, ErrorKind::kValidation);
    }
  }
  // The simple form is read again from the whole content, not from the last document.
  auto simple = NewSimplePipelineSpecFromYaml(content);
  if (!simple) return Fail(std::move(simple.error()));
  auto def = ConvertSimplePipelineSpec(*simple, warnings);
  if (!def) return Fail(std::move(def.error()));
  return PipelineDef{std::move(*def)};
}

}  // namespace oxt::pipeline
