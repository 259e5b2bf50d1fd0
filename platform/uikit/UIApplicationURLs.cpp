/*
 * Finds the installed app that claims a URL's scheme and opens URLs accordingly. A claimed URL
 * goes to the application opener; one that no app claims is offered to the URL handler. Both hooks
 * and the record of opened URLs are function-local statics, shared by the whole process.
 */
#include <algorithm>

#include "platform/uikit/UIApplication.h"

namespace {

std::function<bool(NSString*)>& urlHandler() {
    static std::function<bool(NSString*)> h;
    return h;
}

std::vector<std::string>& opened() {
    static std::vector<std::string> urls;
    return urls;
}

std::function<void(const std::string&)>& applicationOpener() {
    static std::function<void(const std::string&)> o;
    return o;
}

// "cydia://package/x" -> "cydia", lower-cased as schemes compare; "" when there is none.
std::string schemeOf(NSString* url) {
    if (!url) return "";
    const std::string& s = url->str();
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = lowercaseUTF8(s.substr(0, colon));
    // A colon that comes later in the text does not make a scheme: "a/b:c" yields "a/b", which
    // fails on the slash and gives "".
    bool plain = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    return plain ? scheme : "";
}

bool claims(NSDictionary* app, const std::string& scheme) {
    auto* types = dynamic_cast<NSArray*>(app->objectForKey("CFBundleURLTypes"));
    // A missing or mistyped entry casts to null and is passed over, here by looping over an empty
    // array.
    for (id t : types ? *types : *NSArray::array()) {
        auto* type = dynamic_cast<NSDictionary*>(t);
        auto* schemes = type ? dynamic_cast<NSArray*>(type->objectForKey("CFBundleURLSchemes")) : nullptr;
        if (!schemes) continue;
        for (id s : *schemes)
            if (auto* name = dynamic_cast<NSString*>(s); name && lowercaseUTF8(name->str()) == scheme)
                return true;
    }
    return false;
}

}  // namespace

std::string UIApplication::applicationForURL(NSString* url) {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return "";
    // Read anew at each call, so a changed list takes effect at once. Without a list both groups
    // are skipped and the answer is "".
    NSDictionary* list = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kInstallationList));
    // Searched in this order, so a system app wins a scheme that a user app claims too.
    for (const char* group : {"System", "User"}) {
        auto* apps = list ? dynamic_cast<NSDictionary*>(list->objectForKey(group)) : nullptr;
        if (!apps) continue;
        for (const std::string& id : apps->keys())
            if (auto* app = dynamic_cast<NSDictionary*>(apps->objectForKey(id)); app && claims(app, scheme))
                return id;
    }
    return "";
}

// Asks only the installation list; a URL that just the handler would take answers false.
bool UIApplication::canOpenURL(NSString* url) const { return !applicationForURL(url).empty(); }

bool UIApplication::openURL(NSString* url) {
    if (!url || url->str().empty()) return false;
    std::string app = applicationForURL(url);
    if (app.empty()) {
        auto& h = urlHandler();
        // A URL the handler declines is not recorded as opened.
        if (!h || !h(url)) return false;
        opened().push_back(url->str());
        return true;
    }
    NSLog("UIApplication: opening %@ in %s", url, app);
    // Recorded before the opener runs, and counted as opened even when no opener is set.
    opened().push_back(url->str());
    if (auto& open = applicationOpener()) open(app);
    return true;
}

void UIApplication::setApplicationOpener(std::function<void(const std::string&)> opener) {
    applicationOpener() = std::move(opener);
}

const std::vector<std::string>& UIApplication::openedURLs() { return opened(); }

void UIApplication::setURLHandler(std::function<bool(NSString*)> handler) {
    urlHandler() = std::move(handler);
}
