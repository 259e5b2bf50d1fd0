// The text forms of Debian's control files, versions and maintainer scripts.
#include <openssl/evp.h>

#include <sstream>

#include "device/installer/Internal.h"
#include "device/installer/Package.h"

namespace installer {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }

// dpkg's weight of a character outside a run of digits: "~" before everything, even the end.
int order(char c) {
    if (isDigit(c)) return 0;
    if (isAlpha(c)) return c;
    // At the end of the shorter string -1 meets 0, so "1.0~rc1" sorts before "1.0".
    if (c == '~') return -1;
    // The 256 puts punctuation after every letter: '+' weighs 299, 'a' only 97.
    if (c) return c + 256;
    return 0;
}

// Walks both strings in alternating runs, other characters by weight and digits by value. Only the
// sign of the answer counts; it is not limited to -1, 0 and 1.
int compareParts(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    auto at = [](std::string_view s, size_t k) { return k < s.size() ? s[k] : '\0'; };
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
            int ac = order(at(a, i)), bc = order(at(b, j));
            if (ac != bc) return ac - bc;
            ++i, ++j;
        }
        while (at(a, i) == '0') ++i;
        while (at(b, j) == '0') ++j;
        // With leading zeros gone, the longer run of digits is the larger number, so the first
        // difference counts only when both runs end together. For "1.10" against "1.9" it is
        // negative, yet the digit left over in the first makes the answer 1. No number is built,
        // so a long run cannot overflow.
        int firstDiff = 0;
        while (isDigit(at(a, i)) && isDigit(at(b, j))) {
            if (!firstDiff) firstDiff = at(a, i) - at(b, j);
            ++i, ++j;
        }
        if (isDigit(at(a, i))) return 1;
        if (isDigit(at(b, j))) return -1;
        if (firstDiff) return firstDiff;
    }
    return 0;
}

// The views point into the string given to split, which must outlive them.
struct Version {
    unsigned long epoch = 0;
    std::string_view upstream, revision;
};

// Cuts at the first colon and the last dash: "1:2.0-rc-3" gives epoch 1, upstream "2.0-rc" and
// revision "3".
Version split(std::string_view v) {
    Version out;
    if (size_t colon = v.find(':'); colon != std::string_view::npos) {
        // Takes the characters for digits without a check. isVersion lets through at most nine of
        // them, which fit even a 32-bit unsigned long.
        for (char c : v.substr(0, colon)) out.epoch = out.epoch * 10 + unsigned(c - '0');
        v.remove_prefix(colon + 1);
    }
    if (size_t dash = v.rfind('-'); dash != std::string_view::npos) {
        out.revision = v.substr(dash + 1);
        v = v.substr(0, dash);
    }
    out.upstream = v;
    return out;
}

// The one command a maintainer script may ask for, with the idioms that leave it as it is.
bool isRestart(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[0] != "killall" || words[1] != "SpringBoard") return false;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "2>/dev/null" || w == ">/dev/null" || w == "2>&1") continue;
        // The pair is consumed together, so "killall SpringBoard || true" passes, while a "||"
        // before any other command is refused.
        if (w == "||" && i + 1 < words.size() && (words[i + 1] == "true" || words[i + 1] == ":")) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Lines that do nothing on their own.
bool isHarmless(const std::vector<std::string>& words) {
    // The empty entry matches blank lines and lines that hold only a comment, whose words were
    // stripped before.
    static const std::vector<std::vector<std::string>> kHarmless = {
        {}, {"set", "-e"}, {"set", "-eu"}, {"set", "-u"}, {"exit", "0"}, {"exit"}, {"true"}, {":"},
    };
    for (const auto& h : kHarmless)
        if (words == h) return true;
    return false;
}

}  // namespace

std::map<std::string, std::string> parseControl(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // The field's own line may have had no value, so the text can begin with a newline;
            // readers of such lists skip the empty first line.
            if (!last.empty()) fields[last] += "\n" + line.substr(1);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        last = line.substr(0, colon);
        size_t v = line.find_first_not_of(" \t", colon + 1);
        fields[last] = v == std::string::npos ? "" : line.substr(v);
    }
    return fields;
}

std::vector<std::map<std::string, std::string>> parseStanzas(const std::string& text) {
    std::vector<std::map<std::string, std::string>> out;
    std::string stanza;
    std::istringstream in(text);
    for (std::string line;;) {
        bool more = bool(std::getline(in, line));
        // The end of the text closes a stanza as an empty line does, so the last one needs no
        // blank line after it, and several blank lines in a row add nothing.
        if (!more || line.empty()) {
            if (!stanza.empty()) out.push_back(parseControl(stanza));
            stanza.clear();
            if (!more) break;
            continue;
        }
        stanza += line + "\n";
    }
    return out;
}

std::string md5Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // High half first: the byte 0x3f becomes "3f", and an MD5 gives 32 characters.
    for (unsigned i = 0; i < n; ++i) (out += hex[digest[i] >> 4]) += hex[digest[i] & 15];
    return out;
}

bool isVersion(std::string_view v) {
    if (v.empty() || v.size() > 256) return false;
    size_t colon = v.find(':');
    if (colon != std::string_view::npos) {
        if (colon == 0 || colon > 9) return false;
        for (char c : v.substr(0, colon))
            if (!isDigit(c)) return false;
    }
    Version parts = split(v);
    if (parts.upstream.empty() || !isDigit(parts.upstream[0])) return false;
    for (char c : parts.upstream)
        if (!isAlnum(c) && c != '.' && c != '+' && c != '~' && c != '-' && c != ':') return false;
    // split answers an empty revision for "1.0-" as well as for "1.0", so only the whole text
    // tells the dangling dash apart.
    if (v.find('-') != std::string_view::npos && parts.revision.empty()) return false;
    for (char c : parts.revision)
        if (!isAlnum(c) && c != '.' && c != '+' && c != '~') return false;
    return true;
}

// The epoch outweighs all else: "1:0.1" is newer than "2.0". A missing revision equals "0", so
// "1.0" and "1.0-0" compare as the same.
int compareVersions(std::string_view a, std::string_view b) {
    Version x = split(a), y = split(b);
    if (x.epoch != y.epoch) return x.epoch < y.epoch ? -1 : 1;
    if (int c = compareParts(x.upstream, y.upstream)) return c;
    return compareParts(x.revision, y.revision);
}

// Reads the script instead of running it, and answers the commands it asks for in order. The first
// line that is neither harmless nor a restart throws, so a script is accepted whole or not at all.
std::vector<std::string> scriptCommands(const std::string& script, const std::string& which,
                                        const std::string& label) {
    std::vector<std::string> commands;
    std::istringstream in(script);
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("#!", 0) == 0) {
            // Reading by words allows a blank after "#!" and ignores options, as in "#! /bin/sh
            // -e".
            std::istringstream shebang(line.substr(2));
            std::string interpreter;
            shebang >> interpreter;
            if (interpreter != "/bin/sh" && interpreter != "/bin/bash")
                throw PackageError(label + ": its " + which + " is no shell script (" + shown(line) +
                                   "); this device runs no maintainer script but \"killall SpringBoard\"");
            continue;
        }
        std::vector<std::string> words;
        std::istringstream w(line);
        for (std::string word; w >> word;) {
            // As in the shell, "#" opens a comment only at the start of a word.
            if (word[0] == '#') break;
            words.push_back(word);
        }
        if (isHarmless(words)) continue;
        if (isRestart(words)) {
            // The plain form is stored, without the redirections and "|| true" the line may have
            // carried.
            commands.push_back("killall SpringBoard");
            continue;
        }
        throw PackageError(label + ": its " + which + " would run " + shown(line) + " (line " +
                           std::to_string(number) +
                           "); this device runs no maintainer script but \"killall SpringBoard\"");
    }
    return commands;
}

}  // namespace installer
