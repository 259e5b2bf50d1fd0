/*
 * Wraps the JSON library for the dumps: parsing without exceptions, printing on one line, tidy
 * numbers, and walking into a value one named step at a time. An expectation's path is followed by
 * feeding each step's result to the next.
 */
#include "device/sim/Json.h"

#include <charconv>
#include <cmath>

namespace sim {

std::optional<Json> parseJson(const std::string& text, std::string* error) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::string dumpJson(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json jsonNumber(double v) {
    if (!std::isfinite(v)) return nullptr;
    // Below 2^53 a whole double fits an int64_t exactly, so 3.0 is shown as 3 while 0.5 stays a
    // double.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
    return v;
}

std::string typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return v.is_number() ? "a number" : "a value";
    }
}

std::optional<Json> stepInto(const Json& v, const std::string& part) {
    if (v.is_array()) {
        if (part == "count") return Json(v.size());
        static const char* xywh[] = {"x", "y", "w", "h"};
        static const char* rgba[] = {"r", "g", "b", "a"};
        // Four entries may be a frame or a colour, so both sets of names work on either: "w" and
        // "b" both give entry 2.
        if (v.size() == 4)
            for (size_t i = 0; i < 4; ++i)
                if (part == xywh[i] || part == rgba[i]) return v[i];
        if (v.size() == 2) {
            if (part == "x") return v[0];
            if (part == "y") return v[1];
        }
        size_t i = 0;
        auto r = std::from_chars(part.data(), part.data() + part.size(), i);
        // The whole part must be digits and in range: "1x" and "-1" are refused, and so is "3" for
        // a list of three.
        if (!part.empty() && r.ec == std::errc() && r.ptr == part.data() + part.size() && i < v.size())
            return v[i];
        return std::nullopt;
    }
    // This counts bytes, not characters: "é" in UTF-8 counts 2.
    if (v.is_string() && part == "count") return Json(v.get_ref<const std::string&>().size());
    if (v.is_object() && v.contains(part)) return v[part];
    return std::nullopt;
}

}  // namespace sim
