// JSON of the dumps and of the inspection entry's answers: nlohmann's ordered value, so that
// names keep the order they were asked in.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sim {

using Json = nlohmann::ordered_json;

// Parses a whole text; nothing and a reason when it is not exactly one JSON value.
std::optional<Json> parseJson(const std::string& text, std::string* error = nullptr);
// One line; bytes that are not UTF-8 come out as U+FFFD rather than failing the dump.
std::string dumpJson(const Json& v);
// A number as the dumps show it: whole values as integers, the rest exactly; null when not finite.
Json jsonNumber(double v);
// "a number", "a text", ... for messages.
std::string typeName(const Json& v);
// One step of an expect's FIELD into a dumped value: a frame's x/y/w/h, a colour's r/g/b/a,
// a list's or a text's count, a list's index or an object's member; none when there is none.
std::optional<Json> stepInto(const Json& v, const std::string& part);

}  // namespace sim
