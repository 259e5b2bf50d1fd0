// Helpers of the core's tests: a launched phone with chosen preferences, counters on the
// library's methods, the system log, and other processes.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/activator/libactivator.h"
#include "platform/backdrop/UIBackdropView.h"
#include "platform/ring/ProgressRingView.h"
#include "platform/substrate/substrate.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

extern char** environ;

namespace coretest {

using Prefs = std::vector<std::pair<std::string, id>>;

inline id yes() { return NSNumber::numberWithBool(true); }
inline id no() { return NSNumber::numberWithBool(false); }
inline id str(const char* s) { return NSSTR(s); }

// The preferences file's contents as the Settings side leaves them (unapplied).
inline std::string prefsXML(const Prefs& prefs, bool checked = false) {
    auto* d = NSMutableDictionary::dictionary();
    for (auto& [k, v] : prefs) d->setObject(v, k);
    d->setObject(NSNumber::numberWithBool(checked), "checked");
    return plist::toXML(d);
}

// A phone booted with the preferences file already there (or raw file contents), launched.
inline springboard::FixtureOptions withPrefs(const Prefs& prefs, springboard::FixtureOptions o = {}) {
    o.files.push_back({md_test_preferencesPath(), prefsXML(prefs)});
    return o;
}
inline springboard::FixtureOptions withPrefsFile(const std::string& contents,
                                                 springboard::FixtureOptions o = {}) {
    o.files.push_back({md_test_preferencesPath(), contents});
    return o;
}

// Counts the sends of a no-argument SpringBoard method, passing each on.
template <int Tag>
struct Counter {
    static inline int calls = 0;
    static inline Slot<void(NSObject*, SEL)> orig;
    static void fn(NSObject* self, SEL cmd) {
        ++calls;
        orig(self, cmd);
    }
    static void install(const char* sel) {
        calls = 0;
        MSHookMessageEx(objc_getClass("SpringBoard"), sel_registerName(sel), &fn, &orig);
    }
};

// Whether the preferences file holds the "checked" flag as a boolean true.
inline bool checkedInFile() {
    NSDictionary* d = md_test_readPrefs();
    auto* n = d ? dynamic_cast<NSNumber*>(d->objectForKey("checked")) : nullptr;
    return n && n->kind() == NSNumber::Kind::Bool && n->boolValue();
}

inline std::string readHostFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline int countLines(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Runs the other-process settings writer; answers its pid.
inline pid_t spawnWriter(const std::string& root, const std::vector<std::string>& args) {
    std::vector<std::string> all = {MD_PREFS_WRITER, root};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, MD_PREFS_WRITER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

inline int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<UIGestureRecognizer*> recognizersOf(UIView* v) {
    return v ? v->gestureRecognizers() : std::vector<UIGestureRecognizer*>{};
}

inline UIView* musicIconView() { return springboard::Host::shared().iconViewFor("com.apple.Music"); }

}  // namespace coretest
