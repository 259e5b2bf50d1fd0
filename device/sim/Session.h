// One simulated device of this process and the script commands run against it: the
// device root, the home screen with Melodeck loaded, the clock, the finger, the dumps.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "device/sim/Json.h"
#include "device/sim/Script.h"
#include "platform/foundation/CGGeometry.h"

class UIView;

namespace sim {

struct SessionOptions {
    std::string deviceRoot;       // "" → a fresh temporary folder, removed at the end
    bool keepRoot = false;        // keep a temporary root (its path is printed)
    std::string outDir;           // where relative snapshot names land ("" → the current folder)
    bool realClock = false;       // the window's clock instead of the virtual one
    std::ostream* out = nullptr;  // dumps; standard output when none
    bool installed = false;       // the root is installed already (a host process of a run)
};

// Whether `value` (of the name `c` expects) holds what `c` says; throws naming both when not.
void checkExpectation(const Command& c, Json value);

class Session {
public:
    explicit Session(SessionOptions o);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& root() const { return root_; }
    bool launched() const { return launched_; }

    // How time passes. Virtual by default; the window passes real time frame by frame.
    void setAdvance(std::function<void(double seconds)> advance) { advance_ = std::move(advance); }
    // On the virtual clock: called at every `interval` of virtual time once launched.
    void setFrameObserver(double interval, std::function<void()> fn);

    // Runs a script; throws ScriptError naming the failing line.
    void run(const std::vector<Command>& script);
    void execute(const Command& c);  // throws ScriptError

    void launch();
    void advance(double seconds);
    // {"t": …, "NAME": value, …}; with no names, everything. Throws for an unknown name.
    Json dump(const std::vector<std::string>& names);
    CGPoint resolve(const Target& t);  // throws for an unknown icon or view
    std::string snapshotPath(const std::string& name) const;
    // The system's preferences domain, asked of the library itself.
    std::string preferencesDomain();
    void writePref(const std::string& key, const Json& value);
    bool snapshot(const std::string& name);

private:
    void prepareRoot();
    void setLibrary(const Command& c);
    void drag(CGPoint from, CGPoint to, double seconds);
    void tap(CGPoint at);
    void expect(const Command& c);
    Json hostValue(const std::string& name);
    std::vector<std::string> logSinceLastDump(bool consume);

    SessionOptions opt_;
    std::string root_;
    bool temporary_ = false;
    bool launched_ = false;
    std::string profile_ = "iphone5s";
    std::vector<std::string> uninstalled_;
    std::function<void(double)> advance_;
    double frameInterval_ = 0, nextFrame_ = 0;
    std::function<void()> frameObserver_;
    std::string domain_;
    size_t logOffset_ = 0;
};

// Library entries, found after launch (the loader opens Melodeck.dylib with RTLD_GLOBAL).
const char* inspectLibrary(const char* names);  // nil when the library is not loaded
UIView* libraryView(const char* name);
const char* libraryPreferencesDomain();

}  // namespace sim
