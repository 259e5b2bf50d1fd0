/*
 * Turns script text into checked commands, and the command table into help text. parseScript takes
 * the text line by line and hands each to parseLine, which cuts it into tokens, finds the first
 * one in the table and lets that row's parse function read the rest through a LineReader. The
 * reader moves one position forward as arguments are taken, so the order of its calls is the
 * grammar of a command. Whatever is wrong leaves as a ScriptError with the line number, and
 * parseScript also checks each command's place before or after launch.
 */
#include "device/sim/Script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "device/installer/Package.h"

namespace sim {

std::string Target::text() const {
    switch (kind) {
        case Icon:
            return "icon:" + name;
        case View:
            return "view:" + name;
        case Label:
            return "label:\"" + name + "\"";
        default: {
            // The stream's default of six significant digits applies, so 100.1234567 becomes
            // 100.123; scriptNumber is the form that loses nothing.
            std::ostringstream o;
            o << at.x << "," << at.y;
            return o.str();
        }
    }
}

// The installer's form: one way to show an untrusted text everywhere.
std::string shown(std::string_view word, size_t most) { return installer::shown(word, most); }

std::string scriptNumber(double v) {
    char buf[32];
    // Without a format or precision, to_chars writes the shortest digits that still give the same
    // double (0.1 stays 0.1), in any locale. That is at most 24 characters, so the buffer holds
    // it.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string scriptText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Just the two characters tokenize unescapes within quotes get a backslash.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A command that has not been through parseLine has no entry and matches no name.
bool Command::is(std::string_view command) const { return entry && command == entry->name; }

namespace {

// The carriage return counts as blank so that lines ending in CR LF read the same.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Cuts a line into bare words and quoted texts. When `clean` is given it receives the line up to
// the comment, without trailing blanks; a # within a text does not end it.
std::vector<LineReader::Token> tokenize(const std::string& line, int number, std::string* clean) {
    std::vector<LineReader::Token> out;
    size_t i = 0, n = line.size();
    size_t end = n;
    while (i < n) {
        char c = line[i];
        if (blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            end = i;
            break;
        }
        LineReader::Token t;
        if (c == '"') {
            // Kept with the token because the quotes themselves are dropped: value() must still
            // tell the text "true" from the word true.
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) d = line[i++];
                t.text += d;
            }
            if (!closed) throw ScriptError(number, "unterminated text (a \" is missing)");
        } else {
            // A text inside a word (row:"Wallpapers & Brightness") stays in it, quotes and all.
            bool inText = false;
            // A # inside a word (row:#3) is part of it; a comment starts a word of its own.
            while (i < n && (inText || !blank(line[i]))) {
                // The quotes only switch blanks between separating and belonging here, and a
                // backslash has no special meaning.
                if (line[i] == '"') inText = !inText;
                t.text += line[i++];
            }
            if (inText) throw ScriptError(number, "unterminated text (a \" is missing)");
        }
        out.push_back(std::move(t));
    }
    if (clean) {
        *clean = line.substr(0, end);
        while (!clean->empty() && blank(clean->back())) clean->pop_back();
    }
    return out;
}

// from_chars takes no leading plus, so it is stepped over. The number must fill the whole word, so
// 12px is refused, and so are inf and nan, which from_chars would accept.
bool parseDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

std::string choiceList(std::initializer_list<const char*> choices) {
    std::string out;
    size_t k = 0;
    for (const char* c : choices) {
        // Three choices read "a, b or c", two read "a or b".
        out += k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ";
        out += c;
        ++k;
    }
    return out;
}

}  // namespace

// The first token becomes the command's name for messages; reading starts after it, at index 1.
LineReader::LineReader(std::vector<Token> tokens, int line) : t_(std::move(tokens)), line_(line) {
    if (!t_.empty()) command_ = t_[0].text;
}

void LineReader::fail(const std::string& why) const { throw ScriptError(line_, command_ + ": " + why); }

// On a mismatch nothing is consumed, so a parse function can try an optional word and go on with
// the same token.
bool LineReader::accept(const char* word) {
    if (!more() || t_[i_].quoted || t_[i_].text != word) return false;
    ++i_;
    return true;
}

// The quoted flag is not looked at, so a quoted word passes wherever oneOf, keyword or number
// reads one.
std::string LineReader::next(const char* what) {
    if (!more()) fail(std::string(what) + " is missing");
    return t_[i_++].text;
}

std::string LineReader::oneOf(const char* what, std::initializer_list<const char*> choices) {
    std::string s = next(what);
    for (const char* c : choices)
        if (s == c) return s;
    fail("expected " + choiceList(choices) + ", not " + shown(s));
}

void LineReader::keyword(const char* word) {
    std::string s = next(word);
    if (s != word) fail(std::string("expected \"") + word + "\", not " + shown(s));
}

// parseLine calls this after the row's parse function, which turns leftover words into an error.
void LineReader::done() const {
    if (more()) fail("unexpected " + shown(t_[i_].text));
}

double LineReader::number(const char* what) {
    std::string s = next(what);
    double v;
    if (!parseDouble(s, v)) fail("bad number " + shown(s) + " for " + what);
    return v;
}

// Both ends of the range are allowed. Two comparisons are enough because number() has refused NaN
// and infinity already.
double LineReader::seconds(const char* what, double most) {
    double v = number(what);
    if (v < 0) fail(std::string(what) + " must not be negative");
    if (v > most) fail(std::string(what) + " must be at most " + std::to_string(long(most)) + " seconds");
    return v;
}

// Splits at the first comma, and each half must be a whole number: 1,2,3 fails on "2,3", and "10,
// 20" without quotes fails because the blank ends the word after the comma.
Point LineReader::pointOf(const std::string& s, const char* what) const {
    size_t comma = s.find(',');
    if (comma == std::string::npos) fail("bad point " + shown(s) + " for " + what + " (write X,Y)");
    Point p;
    if (!parseDouble(s.substr(0, comma), p.x) || !parseDouble(s.substr(comma + 1), p.y))
        fail("bad number in " + shown(s) + " for " + what + " (write X,Y)");
    return p;
}

Point LineReader::point(const char* what) { return pointOf(next(what), what); }

// A word with none of the three prefixes has to be a point. tokenize leaves the quotes inside
// label:"Now Playing", so they are taken off here, and label:"" ends up as an empty name and
// fails.
Target LineReader::target(const char* what) {
    std::string s = next(what);
    Target tg;
    if (s.rfind("icon:", 0) == 0) {
        tg.kind = Target::Icon;
        tg.name = s.substr(5);
    } else if (s.rfind("view:", 0) == 0) {
        tg.kind = Target::View;
        tg.name = s.substr(5);
    } else if (s.rfind("label:", 0) == 0) {
        tg.kind = Target::Label;
        tg.name = s.substr(6);
        if (tg.name.size() >= 2 && tg.name.front() == '"' && tg.name.back() == '"')
            tg.name = tg.name.substr(1, tg.name.size() - 2);
    } else {
        tg.at = pointOf(s, what);
        return tg;
    }
    if (tg.name.empty()) fail(shown(s) + " names nothing");
    return tg;
}

namespace {
struct ValueForm {
    const char* syntax;
    const char* words;
    bool null;
};
// This list only feeds the wording. value() tests the forms itself, so a form added here has to be
// added there too.
constexpr ValueForm kValueForms[] = {{"true", "true", false},
                                     {"false", "false", false},
                                     {"null", "null", true},
                                     {"NUMBER", "a number", false},
                                     {"\"TEXT\"", "\"text\"", false}};
}  // namespace

std::string valueForms(bool withNull, bool syntax) {
    std::vector<const char*> forms;
    for (const ValueForm& f : kValueForms)
        if (withNull || !f.null) forms.push_back(syntax ? f.syntax : f.words);
    std::string out;
    for (size_t i = 0; i < forms.size(); ++i)
        out += (i == 0 ? "" : syntax ? "|" : i + 1 == forms.size() ? " or " : ", ") + std::string(forms[i]);
    return out;
}

// The token is taken directly, not through next(), because its quoted flag decides first: "12" in
// quotes is a text, a bare 12 a number.
Json LineReader::value(const char* what, bool withNull) {
    if (!more()) fail(std::string(what) + " is missing");
    const Token& tok = t_[i_++];
    if (tok.quoted) return tok.text;
    if (tok.text == "true") return true;
    if (tok.text == "false") return false;
    double v;
    if (tok.text == "null" && withNull) return nullptr;
    if (tok.text != "null" && parseDouble(tok.text, v)) return jsonNumber(v);
    fail("bad value " + shown(tok.text) + " (write " + valueForms(withNull, false) + ")");
}

const CommandEntry* findCommand(std::string_view name) {
    for (const CommandEntry& s : commandTable())
        if (name == s.name) return &s;
    return nullptr;
}

// The length is checked before any tokenizing, so an oversized line costs no further work. A row's
// parse function runs only once its command is known.
Command parseLine(const std::string& text, int number) {
    Command c;
    c.line = number;
    if (text.size() > kMaxLineBytes)
        throw ScriptError(number, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    auto tokens = tokenize(text, number, &c.text);
    if (tokens.empty()) throw ScriptError(number, "empty line");
    if (tokens[0].quoted) throw ScriptError(number, "a line starts with a command, not a text");
    LineReader in(std::move(tokens), number);
    c.entry = findCommand(in.command());
    if (!c.entry) throw ScriptError(number, "unknown command " + shown(in.command()));
    c.entry->parse(in, c);
    in.done();
    return c;
}

std::vector<Command> parseScript(const std::string& text) {
    std::vector<Command> out;
    // An editor's byte-order mark before the first command is no part of it.
    constexpr std::string_view kBOM = "\xEF\xBB\xBF";
    std::istringstream in(text.compare(0, kBOM.size(), kBOM) == 0 ? text.substr(kBOM.size()) : text);
    std::string line;
    int number = 0;
    bool launched = false;
    while (std::getline(in, line)) {
        ++number;
        // Blank and comment lines are passed over here because parseLine treats them as errors,
        // but they still count in the numbering. An overlong line skips this test and gets its
        // error from parseLine.
        if (line.size() <= kMaxLineBytes && tokenize(line, number, nullptr).empty()) continue;
        Command c = parseLine(line, number);
        // Tested ahead of the general rules so that a second launch gets a message of its own.
        if (c.is("launch")) {
            if (launched) throw ScriptError(number, "launch: the device is launched already");
            launched = true;
        } else if (launched && c.entry->when == When::Setup) {
            throw ScriptError(number, std::string(c.entry->name) + " must come before launch");
        } else if (!launched && c.entry->when == When::Launched) {
            throw ScriptError(
                number, std::string(c.entry->name) + " needs the device launched: put \"launch\" before it");
        }
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// Words of `text` in lines of at most `width` characters, each after `indent` spaces.
std::string wrapped(const std::string& text, size_t indent, size_t width) {
    std::istringstream words(text);
    std::string word, out, line;
    while (words >> word) {
        // The 1 is the joining space: at width 52 a line of 48 takes a word of 3 but not one of 4.
        // A word longer than the width gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

}  // namespace

std::string scriptHelp() {
    constexpr size_t column = 40, width = 52;
    std::string out =
        "Scripts: one command a line; \"#\" starts a comment. Points are X,Y in screen points.\n";
    for (const CommandEntry& s : commandTable()) {
        std::string head = std::string("  ") + s.name + (*s.usage ? " " : "") + s.usage;
        std::string help = s.help;
        if (s.when == When::Setup && std::string_view(s.name) != "launch") help = "(before launch) " + help;
        out += head;
        // At least two spaces part a command from its help: a head of 38 characters is padded to
        // 40, while one of 39 puts the help on the next line.
        out += head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                         : "\n" + std::string(column, ' ');
        out += wrapped(help, column, width) + "\n";
    }
    out +=
        "TARGET is X,Y, icon:APP_ID (the centre of that icon on screen) or view:NAME (the centre of\n"
        "the view the system holds under that name). Only the commands that say so take virtual time.\n";
    return out;
}

}  // namespace sim
