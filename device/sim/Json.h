// A small JSON value: what the inspection entry answers and what the dump prints.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Json {
    enum Type { Null, Bool, Number, String, Array, Object };
    Type type = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Json> items;                            // Array
    std::vector<std::pair<std::string, Json>> members;  // Object, in order

    static Json null() { return {}; }
    static Json boolean(bool v) {
        Json j;
        j.type = Bool;
        j.b = v;
        return j;
    }
    static Json number(double v) {
        Json j;
        j.type = Number;
        j.n = v;
        return j;
    }
    static Json string(std::string v) {
        Json j;
        j.type = String;
        j.s = std::move(v);
        return j;
    }
    static Json array(std::vector<Json> v = {}) {
        Json j;
        j.type = Array;
        j.items = std::move(v);
        return j;
    }
    static Json object() {
        Json j;
        j.type = Object;
        return j;
    }

    const Json* find(const std::string& key) const;  // Object member, if any
    void set(const std::string& key, Json v);        // replaces or appends
    std::string dump() const;                        // one line
    std::string typeName() const;
};

// Parses a whole text; nothing and a reason when it is not one JSON value.
std::optional<Json> parseJson(const std::string& text, std::string* error = nullptr);
std::string quoteJson(const std::string& s);

}  // namespace sim
