/*
 * Builds text from a printf-style format and an array of typed arguments. format copies plain
 * characters and hands each directive to readDirective, then to formatArg, which checks the
 * argument's kind before printing it. Text and objects are fitted by fitText, while numbers go to
 * snprintf through a rebuilt directive. A mismatch between format and arguments throws
 * MessageError through misuse, so no partial text is returned.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/NSString.h"
#include "platform/foundation/Utf8.h"

namespace objc::detail {

namespace {

using Kind = FormatArg::Kind;

struct Directive {
    std::string flags;
    // For width and precision, -1 means not written, which keeps an explicit precision of 0 apart
    // from none.
    int width = -1;
    int precision = -1;
    char conversion = 0;
    std::string text;  // as written, for messages
};

[[noreturn]] void misuse(const char* fmt, const std::string& what) {
    throw MessageError(std::string("format \"") + fmt + "\": " + what);
}

const char* kindName(const FormatArg& a) {
    switch (a.kind) {
        case Kind::Object:
            return "an object";
        case Kind::Text:
            return "a C string";
        case Kind::Signed:
        case Kind::Unsigned:
            return "an integer";
        case Kind::Real:
            return "a floating-point number";
    }
    return "?";
}

// Leaves i on the first character that is not a digit. Without digits the answer is 0, so "%.f"
// gets precision 0, as in printf.
int readNumber(const char* fmt, size_t& i) {
    int n = 0;
    while (fmt[i] >= '0' && fmt[i] <= '9') n = n * 10 + (fmt[i++] - '0');
    return n;
}

// Reads the directive starting at fmt[i] == '%'; length modifiers are read and dropped, since
// the argument's own type says how wide it is.
Directive readDirective(const char* fmt, size_t& i) {
    // For "%08.3f" the flags become "0", the width 8, the precision 3 and the conversion 'f'. The
    // flag loop takes leading zeros, so they never reach the width.
    Directive d;
    size_t from = i++;
    while (fmt[i] && strchr("-+ #0", fmt[i])) d.flags += fmt[i++];
    if (fmt[i] >= '0' && fmt[i] <= '9') d.width = readNumber(fmt, i);
    if (fmt[i] == '.') {
        ++i;
        d.precision = readNumber(fmt, i);
    }
    while (fmt[i] && strchr("hlqLzjt", fmt[i])) ++i;
    d.conversion = fmt[i];
    // A format that ends inside a directive leaves i on the terminator, so the caller's loop
    // cannot run past it.
    if (fmt[i]) ++i;
    d.text.assign(fmt + from, i - from);
    // The zero test is needed because strchr also finds the terminator: a lone "%" at the end
    // would otherwise pass as a conversion.
    if (!d.conversion || !strchr("@sdiuxXocfFeEgG", d.conversion))
        misuse(fmt, "\"" + d.text + "\" is not a conversion this platform formats");
    return d;
}

// Width and precision on text count characters, so a cut never splits one.
std::string fitText(std::string s, const Directive& d) {
    size_t chars = 0;
    for (size_t i = 0, bad = 0; i < s.size(); ++chars) {
        // Tested before stepping over a character, so i is on a boundary: "%.2s" of "héé" keeps
        // the three bytes of "hé".
        if (d.precision >= 0 && chars == size_t(d.precision)) {
            s.resize(i);
            break;
        }
        const size_t n = utf8SequenceLength(s, i, bad);
        // Where no valid sequence starts, the step is bad bytes, counted as one character.
        i += n ? n : bad;
    }
    if (d.width > 0 && chars < size_t(d.width)) {
        // Text is padded with spaces only; "%-5.3s" of "abcdef" gives "abc" and two spaces.
        std::string pad(size_t(d.width) - chars, ' ');
        s = d.flags.find('-') != std::string::npos ? s + pad : pad + s;
    }
    return s;
}

// The written length modifiers are gone by now; length supplies the one that fits the value
// passed, so "%5d" becomes "%5lld".
std::string printfDirective(const Directive& d, const char* length) {
    std::string directive = "%" + d.flags;
    if (d.width >= 0) directive += std::to_string(d.width);
    if (d.precision >= 0) directive += "." + std::to_string(d.precision);
    return directive + length + d.conversion;
}

// The first snprintf only measures, the second writes. The extra byte is for the terminator, which
// lands on the string's own. The directive must suit T, since snprintf cannot check it.
template <class T>
std::string printed(const std::string& directive, T v) {
    int n = snprintf(nullptr, 0, directive.c_str(), v);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    snprintf(out.data(), out.size() + 1, directive.c_str(), v);
    return out;
}

std::string formatArg(const char* fmt, const Directive& d, const FormatArg& a, size_t index) {
    // index counts from 0, while the message counts arguments from 1.
    auto expect = [&](bool ok, const char* wanted) {
        if (!ok)
            misuse(fmt, "argument " + std::to_string(index + 1) + " for \"" + d.text + "\" is " +
                            kindName(a) + "; it takes " + wanted);
    };
    switch (d.conversion) {
        case '@':
            expect(a.kind == Kind::Object, "an object");
            return fitText(a.object ? a.object->description() : "(null)", d);
        case 's':
            expect(a.kind == Kind::Text, "a C string");
            return fitText(a.text ? a.text : "(null)", d);
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            expect(a.kind == Kind::Real, "a floating-point number");
            return printed(printfDirective(d, ""), a.d);
        case 'c':
            expect(a.kind == Kind::Signed || a.kind == Kind::Unsigned, "an integer");
            // Without a length modifier %c takes an int, hence the cast.
            return printed(printfDirective(d, ""), static_cast<int>(a.i));
        // readDirective refused all other conversions, so only d, i, u, x, X and o arrive here.
        default:
            expect(a.kind == Kind::Signed || a.kind == Kind::Unsigned, "an integer");
            if (d.conversion == 'd' || d.conversion == 'i') return printed(printfDirective(d, "ll"), a.i);
            return printed(printfDirective(d, "ll"), a.u);
    }
}

}  // namespace

std::string format(const char* fmt, const FormatArg* args, size_t count) {
    if (!fmt) throw MessageError("format: nil format string");
    std::string out;
    size_t used = 0;
    for (size_t i = 0; fmt[i];) {
        if (fmt[i] != '%') {
            out += fmt[i++];
        } else if (fmt[i + 1] == '%') {
            // "%%" prints one percent sign and uses up no argument.
            out += '%';
            i += 2;
        } else {
            Directive d = readDirective(fmt, i);
            // Checked before args[used] is read, which would otherwise be past the end.
            if (used == count) misuse(fmt, "\"" + d.text + "\" has no argument");
            out += formatArg(fmt, d, args[used], used);
            ++used;
        }
    }
    // Leftover arguments are an error too: three arguments for "%d of %d" throw "3 arguments given
    // for 2 conversions".
    if (used < count)
        misuse(fmt, std::to_string(count) + " arguments given for " + std::to_string(used) + " conversions");
    return out;
}

}  // namespace objc::detail
