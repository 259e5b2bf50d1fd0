/*
 * Checks language codes in two stages. The shape is tested by splitting the code into language,
 * script and region; a code that splits can then be looked up in the system's ISO tables, where an
 * unknown part yields only a note.
 */
#include "device/sim/Languages.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace sim {
namespace {

struct CodeParts {
    std::string language, script, region;
};

// The caller must make sure that from + n does not pass the end of s. The cast matters because the
// ctype functions are undefined for negative char values.
bool all(const std::string& s, size_t from, size_t n, int (*is)(int)) {
    for (size_t i = from; i < from + n; ++i)
        if (!is(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// language[-Script][-REGION], each part in the case the phone writes it: two or three small
// letters, then perhaps a capitalised four-letter script, then perhaps two capitals or three digits.
std::optional<CodeParts> splitCode(const std::string& code) {
    CodeParts parts;
    size_t dash = code.find('-');
    parts.language = code.substr(0, dash);
    if (parts.language.size() < 2 || parts.language.size() > 3 ||
        !all(parts.language, 0, parts.language.size(), islower))
        return std::nullopt;
    // The rest keeps its leading dash, so each later part is measured with it: "zh-Hant-TW" leaves
    // "-Hant-TW", eight characters.
    std::string rest = dash == std::string::npos ? "" : code.substr(dash);
    // Cuts off the dash and the n characters after it: take(4) on "-Hant-TW" returns "Hant" and
    // leaves "-TW" for the region test.
    auto take = [&rest](size_t n) {
        std::string part = rest.substr(1, n);
        rest.erase(0, n + 1);
        return part;
    };
    if (rest.size() >= 5 && (rest.size() == 5 || rest[5] == '-') &&
        isupper(static_cast<unsigned char>(rest[1])) && all(rest, 2, 3, islower))
        parts.script = take(4);
    if (rest.size() == 3 && all(rest, 1, 2, isupper))
        parts.region = take(2);
    else if (rest.size() == 4 && all(rest, 1, 3, isdigit))
        parts.region = take(3);
    // Whatever neither test took makes the code malformed: "en-" leaves "-", and "pt-br" leaves
    // "-br" because its region is in small letters.
    if (!rest.empty()) return std::nullopt;
    return parts;
}

// One field of every entry of an iso-codes table ("/usr/share/iso-codes/json/iso_639-2.json").
std::set<std::string> isoTable(const char* name, const char* list,
                               std::initializer_list<const char*> fields) {
    std::set<std::string> codes;
    std::ifstream in(std::string("/usr/share/iso-codes/json/") + name);
    // With exceptions turned off, a missing or broken file gives a discarded value, and so an
    // empty set.
    auto table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.contains(list)) return codes;
    for (const auto& entry : table[list])
        for (const char* f : fields)
            if (entry.contains(f) && entry[f].is_string()) codes.insert(entry[f].get<std::string>());
    return codes;
}

}  // namespace

std::string languageCodeProblem(const std::string& code) {
    if (splitCode(code)) return "";
    return "bad language code \"" + code +
           "\" (a language as the phone stores it: two or three small letters, then perhaps a script "
           "and a region: en, pt-BR, zh-Hans, es-419)";
}

std::string languageCodeNote(const std::string& code) {
    // The tables are read on the first call and kept for the life of the process.
    static const auto languages = isoTable("iso_639-2.json", "639-2", {"alpha_2", "alpha_3"});
    static const auto scripts = isoTable("iso_15924.json", "15924", {"alpha_4"});
    static const auto regions = isoTable("iso_3166-1.json", "3166-1", {"alpha_2"});
    auto parts = splitCode(code);
    if (!parts) return "";
    std::string unknown;
    auto check = [&](const std::set<std::string>& known, const std::string& part, const char* what) {
        // An empty set means the table could not be read, so nothing is judged against it; an
        // absent script or region is passed over too.
        if (!known.empty() && !part.empty() && !known.count(part))
            unknown += std::string(unknown.empty() ? "" : ", ") + what + " " + part;
    };
    check(languages, parts->language, "language");
    check(scripts, parts->script, "script");
    // The region table is loaded with two-letter codes only, so the 419 of "es-419" is not looked
    // up.
    if (parts->region.size() == 2) check(regions, parts->region, "region");
    if (unknown.empty()) return "";
    return "\"" + code + "\" is well-formed, but ISO knows no " + unknown + "; it is stored as written";
}

}  // namespace sim
