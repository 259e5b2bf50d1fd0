#include "device/sim/Languages.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

namespace sim {
namespace {

// language[-Script][-REGION], each part in the case the phone writes it.
const std::regex& codeShape() {
    static const std::regex shape("([a-z]{2,3})(-([A-Z][a-z]{3}))?(-([A-Z]{2}|[0-9]{3}))?");
    return shape;
}

// One field of every entry of an iso-codes table ("/usr/share/iso-codes/json/iso_639-2.json").
std::set<std::string> isoTable(const char* name, const char* list,
                               std::initializer_list<const char*> fields) {
    std::set<std::string> codes;
    std::ifstream in(std::string("/usr/share/iso-codes/json/") + name);
    auto table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.contains(list)) return codes;
    for (const auto& entry : table[list])
        for (const char* f : fields)
            if (entry.contains(f) && entry[f].is_string()) codes.insert(entry[f].get<std::string>());
    return codes;
}

}  // namespace

std::string languageCodeProblem(const std::string& code) {
    if (std::regex_match(code, codeShape())) return "";
    return "bad language code \"" + code +
           "\" (a language as the phone stores it: two or three small letters, then perhaps a script "
           "and a region: en, pt-BR, zh-Hans, es-419)";
}

std::string languageCodeNote(const std::string& code) {
    static const auto languages = isoTable("iso_639-2.json", "639-2", {"alpha_2", "alpha_3"});
    static const auto scripts = isoTable("iso_15924.json", "15924", {"alpha_4"});
    static const auto regions = isoTable("iso_3166-1.json", "3166-1", {"alpha_2"});
    std::smatch m;
    if (!std::regex_match(code, m, codeShape())) return "";
    std::string unknown;
    auto check = [&](const std::set<std::string>& known, const std::string& part, const char* what) {
        if (!known.empty() && !part.empty() && !known.count(part))
            unknown += std::string(unknown.empty() ? "" : ", ") + what + " " + part;
    };
    check(languages, m[1], "language");
    check(scripts, m[3], "script");
    if (m[5].length() == 2) check(regions, m[5], "region");
    if (unknown.empty()) return "";
    return "\"" + code + "\" is well-formed, but ISO knows no " + unknown + "; it is stored as written";
}

}  // namespace sim
