#include "device/sim/Json.h"

#include "platform/foundation/DeviceLayerOnly.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

const Json* Json::find(const std::string& key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

void Json::set(const std::string& key, Json v) {
    for (auto& [k, old] : members)
        if (k == key) {
            old = std::move(v);
            return;
        }
    members.emplace_back(key, std::move(v));
}

std::string Json::typeName() const {
    switch (type) {
        case Null:
            return "null";
        case Bool:
            return "a boolean";
        case Number:
            return "a number";
        case String:
            return "a text";
        case Array:
            return "a list";
        case Object:
            return "an object";
    }
    return "?";
}

std::string quoteJson(const std::string& s) { return jsonQuote(s); }

static std::string numberText(double v) {
    if (!std::isfinite(v)) return "null";
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string Json::dump() const {
    switch (type) {
        case Null:
            return "null";
        case Bool:
            return b ? "true" : "false";
        case Number:
            return numberText(n);
        case String:
            return quoteJson(s);
        case Array: {
            std::string out = "[";
            for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i].dump();
            return out + "]";
        }
        case Object: {
            std::string out = "{";
            for (size_t i = 0; i < members.size(); ++i)
                out += (i ? ", " : "") + quoteJson(members[i].first) + ": " + members[i].second.dump();
            return out + "}";
        }
    }
    return "null";
}

namespace {

struct Parser {
    const std::string& t;
    size_t i = 0;
    std::string err;

    void ws() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    }
    bool fail(const std::string& why) {
        if (err.empty()) err = why + " at offset " + std::to_string(i);
        return false;
    }
    bool literal(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (t.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800)
            out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)),
                out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F)),
                out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
    bool hex4(unsigned& v) {
        if (i + 4 > t.size()) return fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = t[i++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }
    bool str(std::string& out) {
        ++i;  // the opening quote
        while (i < t.size()) {
            char c = t[i++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= t.size()) break;
            char e = t[i++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && t.compare(i, 2, "\\u") == 0) {
                        i += 2;
                        unsigned lo = 0;
                        if (!hex4(lo)) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default:
                    return fail("bad escape");
            }
        }
        return fail("unterminated text");
    }
    bool value(Json& out, int depth) {
        if (depth > 200) return fail("too deeply nested");
        ws();
        if (i >= t.size()) return fail("unexpected end");
        char c = t[i];
        if (c == '{') {
            out = Json::object();
            ++i;
            ws();
            if (i < t.size() && t[i] == '}') return ++i, true;
            while (true) {
                ws();
                if (i >= t.size() || t[i] != '"') return fail("expected a key");
                std::string k;
                if (!str(k)) return false;
                ws();
                if (i >= t.size() || t[i] != ':') return fail("expected ':'");
                ++i;
                Json v;
                if (!value(v, depth + 1)) return false;
                out.members.emplace_back(std::move(k), std::move(v));
                ws();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == '}') return ++i, true;
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            out = Json::array();
            ++i;
            ws();
            if (i < t.size() && t[i] == ']') return ++i, true;
            while (true) {
                Json v;
                if (!value(v, depth + 1)) return false;
                out.items.push_back(std::move(v));
                ws();
                if (i < t.size() && t[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < t.size() && t[i] == ']') return ++i, true;
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            out = Json::string("");
            return str(out.s);
        }
        if (literal("true")) return out = Json::boolean(true), true;
        if (literal("false")) return out = Json::boolean(false), true;
        if (literal("null")) return out = Json::null(), true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            const char* start = t.c_str() + i;
            char* end = nullptr;
            double v = std::strtod(start, &end);
            if (end == start) return fail("bad number");
            i += size_t(end - start);
            out = Json::number(v);
            return true;
        }
        return fail("unexpected character");
    }
};

}  // namespace

std::optional<Json> parseJson(const std::string& text, std::string* error) {
    Parser p{text, 0, {}};
    Json v;
    if (!p.value(v, 0)) {
        if (error) *error = p.err;
        return std::nullopt;
    }
    p.ws();
    if (p.i != text.size()) {
        if (error) *error = "trailing text at offset " + std::to_string(p.i);
        return std::nullopt;
    }
    return v;
}

}  // namespace sim
