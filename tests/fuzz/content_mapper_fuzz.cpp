// Content-mapper entries from an arbitrary configuration (what contentMappersFromConfig reads):
// never an error, at most one definition per entry, no null options, and every definition
// written as JavaScript sees it reads back the same.
#include "fenro_client/api/content_mapper.h"
#include "fenro_core/json.h"
#include "fenro_core/record.h"
#include "fuzz_target.h"

FENRO_FUZZ_TARGET(content_mapper) {
  using namespace fenro;
  Result<Json> config = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!config.ok()) return 0;
  std::vector<ContentMapperDefinition> defs = ContentMapperDefinition::from_raw_config(*config);
  std::size_t entries = 0;
  if (config->is_object() && config->contains("contentMappers") && (*config)["contentMappers"].is_array()) {
    entries = (*config)["contentMappers"].size();
  }
  fuzz::check(defs.size() <= entries, "at most one definition per entry");
  for (const ContentMapperDefinition& d : defs) {
    fuzz::check(!d.options || !d.options->is_null(), "null options count as absent");
    Json written = record::to_value(d);
    Result<ContentMapperDefinition> again = record::from_value<ContentMapperDefinition>(written);
    fuzz::check(again.ok(), "a written definition reads");
    fuzz::check(record::to_value(*again) == written, "a written definition reads the same");
    Result<ContentMapperDefinition> from_text = record::from_text<ContentMapperDefinition>(json::dump(written));
    fuzz::check(from_text.ok() && record::to_value(*from_text) == written, "text and value readers agree");
  }
  return 0;
}
