// One simulated device of this process and what the script commands do with it: the
// device root, the home screen with Melodeck loaded, the clock, the finger, the dumps.
#pragma once

#include <functional>
#include <optional>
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
    std::string package;          // installed into the root; "" → the package the build made
    bool keepRoot = false;        // keep a temporary root (its path is printed)
    std::string outDir;           // where relative snapshot names land ("" → the current folder)
    std::ostream* out = nullptr;  // dumps; standard output when none
    bool installed = false;       // the root is installed already (a host process of a run)
    bool restarted = false;       // a home screen started again: the device as it is on disk
};

// What a dump asks of its sources.
struct DumpRequest {
    std::vector<std::string> names;  // none: everything
    bool consume = true;             // a dump moves on past the log lines it shows; expect does not
    bool presentation = false;       // views as they are on screen at this instant
};

// A source of named values for dump and expect (the library's inspection entry, the home
// screen; another process's can be added). `read` answers an object of the asked names it
// knows (everything when none are asked), or nothing when the source is not there.
struct DumpSource {
    std::string label;
    std::function<std::optional<Json>(const DumpRequest&)> read;
};

// A finger's steps, wherever the finger is (this process, or the app in front).
struct FingerSteps {
    std::function<void(CGPoint)> down, move;
    std::function<void()> up;
    std::function<void(double seconds)> wait;
};
// Down, a move every 1/60 s of `seconds` in a straight line, up.
void stroke(CGPoint from, CGPoint to, double seconds, const FingerSteps& f);
// Down, up 0.05 s later.
void tapWith(CGPoint at, const FingerSteps& f);
// The point, when it lies on the screen of that profile; throws naming the screen's size. A
// touch lands on the screen; a finger moving on may leave it.
CGPoint onScreen(CGPoint p, const std::string& profile);

// A dumped value stepped into by an `expect` FIELD ("frame.w", "rows.0.on"). Throws when a
// step finds nothing.
Json fieldOf(Json value, const std::string& name, const std::string& field);

class Session {
public:
    explicit Session(SessionOptions o);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& root() const { return root_; }
    bool launched() const { return launched_; }
    std::ostream& out() const;

    // How time passes: the virtual clock at once, or (the window) paced frame by frame.
    void setAdvance(std::function<void(double seconds)> advance) { advance_ = std::move(advance); }
    // On the virtual clock: called at every `interval` of virtual time once launched.
    void setFrameObserver(double interval, std::function<void()> fn);

    // Runs a script; throws ScriptError naming the failing line.
    void run(const std::vector<Command>& script);
    void execute(const Command& c);  // throws ScriptError

    // What the commands do (each throws std::exception naming what went wrong).
    void setProfile(const std::string& name);
    void uninstall(const std::string& app) { uninstalled_.push_back(app); }
    void installApp(const std::string& app) { installed_.push_back(app); }
    // The device's accounts: "mail" or "text".
    void setDeviceAccount(const std::string& which, bool on);
    void setLanguages(const std::vector<std::string>& codes);
    // Replaces (from a host file) or, with no file, removes a file of the support folder.
    void changeSupportFile(const std::string& name, const std::string& hostFile);
    void setLibrary(const std::string& kind, const std::string& path);
    void writePref(const std::string& key, const Json& value);
    // As another program writes the preferences file: no lock, no "checked" stamp.
    void writeRawPref(const std::string& key, const Json& value);
    void writeRawPrefsFile(const std::string& hostFile);
    // The preferences folder and file refuse every write (even this process's, as root).
    void setPrefsReadOnly(bool on);
    void launch();
    void advance(double seconds);
    void drag(CGPoint from, CGPoint to, double seconds);
    void tap(CGPoint at);
    CGPoint resolve(const Target& t);  // throws for an unknown icon or view
    // Where a touch lands: also throws for a point off the screen (a move may leave it).
    CGPoint resolveTouch(const Target& t);
    bool snapshot(const std::string& name);
    std::string snapshotPath(const std::string& name) const;

    // {"t": …, "NAME": value, …}; with no names, everything. Throws for an unknown name.
    Json dump(const DumpRequest& request);
    // The value an `expect` compares: NAME, then each FIELD step. Throws when there is none.
    Json value(const std::string& name, const std::string& field, bool presentation = false);
    void addDumpSource(DumpSource s) { sources_.push_back(std::move(s)); }

private:
    void prepareRoot();
    std::optional<Json> hostValues(const DumpRequest& r);
    std::vector<std::string> logSinceLastDump(bool consume);

    SessionOptions opt_;
    std::string root_;
    bool temporary_ = false;
    int runLock_ = -1;  // held in a temporary root while the run lasts
    bool launched_ = false;
    bool booted_ = false;
    bool prefsReadOnly_ = false;
    std::vector<Command> atBoot_;  // commands before launch that need the booted device
    std::string profile_ = "iphone5s";
    std::vector<std::string> uninstalled_, installed_;
    std::function<void(double)> advance_;
    double frameInterval_ = 0, nextFrame_ = 0;
    std::function<void()> frameObserver_;
    size_t logOffset_ = 0;
    std::vector<DumpSource> sources_;
};

// Library entries, found after launch (the loader opens Melodeck.dylib with RTLD_GLOBAL).
const char* inspectLibrary(const char* names);  // nil when the library is not loaded
UIView* libraryView(const char* name);

// A command's refusal: thrown as the error the run reports.
[[noreturn]] void fail(const std::string& why);

}  // namespace sim
