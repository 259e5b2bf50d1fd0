// The preferences file shared with the Settings side: lookups, the change poll and the
// application of every setting to the live panel.
#include "core/Preferences.h"
#include "platform/uikit/Messaging.h"

#include <cstring>

#include "core/BlurStyles.h"
#include "core/Identifiers.h"
#include "core/Methods.h"
#include "core/State.h"
#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

const char* const PreferencesDomain = MELODECK_PREFERENCES_DOMAIN;
const char* const ListenerName = MELODECK_LISTENER_NAME;

NSString* preferencesPath() {
    static const Strong<NSString> path =
        NSString::stringWithFormat("%s%s.plist", MELODECK_PREFERENCES_FOLDER, PreferencesDomain);
    return path.get();
}

namespace {

// The file as it is now. Every lookup goes back to it; while one stat shows it unchanged,
// what its last read parsed is the answer.
NSDictionary* readPreferences(bool* exists = nullptr) {
    return dynamic_cast<NSDictionary*>(plist::currentValueOfFile(preferencesPath(), exists));
}

bool stringEquals(id v, const char* s) {
    auto* str = dynamic_cast<NSString*>(v);
    return str && str->str() == s;
}

struct NamedColor {
    const char* name;
    UIColor* (*make)();
};

UIColor* clearTint() { return UIColor::colorWithWhite(0.0, 0.45); }

const NamedColor kColors[] = {
    {"black", &UIColor::blackColor},   {"white", &UIColor::whiteColor},     {"gray", &UIColor::grayColor},
    {"red", &UIColor::redColor},       {"green", &UIColor::greenColor},     {"blue", &UIColor::blueColor},
    {"cyan", &UIColor::cyanColor},     {"magenta", &UIColor::magentaColor}, {"orange", &UIColor::orangeColor},
    {"purple", &UIColor::purpleColor}, {"brown", &UIColor::brownColor},     {"clear", &clearTint},
};

_UIBackdropViewSettings* settingsOf(const BlurStyle& s) {
    return dynamic_cast<_UIBackdropViewSettings*>(
        msg<id>(objc_getClass(s.settingsClass), "settingsForStyle:", s.style));
}

}  // namespace

// Another program may store 1 or "YES" where the Settings side stores a boolean; the value
// answers as boolValue answers on the phone. A value without boolValue (a date) is NO.
bool isTrueBoolean(id v) { return v && uikit::answers(v, "boolValue") && msg<bool>(v, "boolValue"); }

id getPref(NSString* key, id def) {
    bool exists = false;
    NSDictionary* d = readPreferences(&exists);
    if (!exists) return def;
    return d ? d->objectForKey(key) : nil;
}

bool getPrefBool(NSString* key, bool def) {
    return isTrueBoolean(getPref(key, NSNumber::numberWithBool(def)));
}

UIColor* color(NSString* key) {
    id name = getPref(key, NSSTR("clear"));
    for (const auto& c : kColors)
        if (stringEquals(name, c.name)) return c.make();
    return UIColor::blackColor();
}

NSArray* colorNames() {
    auto* names = NSMutableArray::array();
    for (const auto& c : kColors) names->addObject(NSSTR(c.name));
    return names;
}

bool writePreference(NSString* key, id value, bool markChanged) {
    std::string why;
    bool ok = plist::updateDictionaryFile(
                  preferencesPath()->str(),
                  [&](plist::DictionaryEdit& d) {
                      d.setObject(value, key);  // nil removes
                      if (markChanged) d.setObject(NSNumber::numberWithBool(false), "checked");
                  },
                  &why) == plist::Update::Written;
    if (!ok) NSLog("<Melodeck> The setting %@ was not saved: %s", key, why.c_str());
    return ok;
}

namespace {

// The poll's own rewrite waits only briefly for the lock: the next tick tries again.
constexpr double kPollPatience = 0.01;

// Writes "checked" = YES, keeping every other entry. A failure is logged once, and once more
// when the file can be written again; meanwhile every tick applies the settings again.
void markApplied() {
    static bool failing = false;
    std::string why;
    auto result = plist::updateDictionaryFile(
        preferencesPath()->str(),
        [](plist::DictionaryEdit& d) { d.setObject(NSNumber::numberWithBool(true), "checked"); }, &why,
        kPollPatience);
    // Another writer busy with the file is no failure: it is unapplied again, the next tick sees it.
    if (result == plist::Update::Raced) return;
    bool ok = result == plist::Update::Written;
    if (ok != failing) return;
    failing = !ok;
    if (failing)
        NSLog(
            "<Melodeck> The preferences file cannot be written (%s); the settings are applied again at every "
            "poll "
            "until it can",
            why.c_str());
    else
        NSLog("<Melodeck> The preferences file can be written again");
}

}  // namespace

void changePreferences(id self, SEL cmd) {
    NSDictionary* current = readPreferences();
    if (isTrueBoolean(current ? current->objectForKey("checked") : nil)) return;
    markApplied();
    msg<void>(self, "changesPrefs");
}

namespace {

// Every step reads what it needs from the file at the moment it applies it, in this order.

void refillSongList() {
    NSArray* items = fullList ? fullList->items() : nil;
    if (getPrefBool(NSSTR("cloud"), NO)) {
        songList = NSMutableArray::arrayWithArray(items);
    } else if (songList) {
        // Refilled in place: the tables keep their reference to the list object.
        songList->removeAllObjects();
        if (items)
            for (id item : *items) {
                auto* media = dynamic_cast<MPMediaItem*>(item);
                if (!media || !isTrueBoolean(media->valueForProperty(MPMediaItemPropertyIsCloudItem)))
                    songList->addObject(item);
            }
    }
    songListChanged();
    if (tableView) tableView->reloadData();
}

void applyEnable() {
    if (getPrefBool(NSSTR("apex"), NO)) return;
    NSDictionary* d = readPreferences();
    if (isTrueBoolean(d ? d->objectForKey("enable") : nil)) {
        enabled = YES;
        attachDragRecognizer();
    } else {
        enabled = NO;
        stripIconRecognizers();
    }
}

// The key is read afresh for every row compared, as every lookup goes back to the file.
const BlurStyle& chosenBlurStyle() {
    for (const auto& s : kBlurStyles)
        if (stringEquals(getPref(NSSTR("blur"), NSSTR("adaptive_light")), s.key)) return s;
    return kDefaultBlurStyle;
}

void applyArtworkCorners() {
    if (art) art->layer()->setCornerRadius(getPrefBool(NSSTR("square"), NO) ? 0.0 : 50.0);
}

void tintArtworkAndButtons(NSString* tint) {
    if (art) art->layer()->setBorderColor(color(tint)->CGColor());
    for (UIView* v : {static_cast<UIView*>(back), static_cast<UIView*>(play), static_cast<UIView*>(next),
                      static_cast<UIView*>(search_icon)}) {
        UIColor* c = color(tint);
        if (v) v->setTintColor(c);
    }
}

void tintTexts(NSString* fontTint) {
    UIColor* c = color(fontTint);
    if (searchBar) searchBar->setTextColor(c);
    c = color(fontTint);
    if (title) title->setTextColor(c);
    c = color(fontTint);
    if (artist) artist->setTextColor(c);
    NSMutableDictionary* attrs = NSMutableDictionary::dictionary();
    attrs->setObject(color(fontTint), NSForegroundColorAttributeName);
    if (searchBar)
        searchBar->setAttributedPlaceholder(NSAttributedString::initWithString(NSSTR("Search"), attrs));
}

void tintLinesRingAndGrabbers(NSString* tint) {
    for (UITableView* t : {tableView, tablev}) {
        UIColor* c = color(tint);
        if (t) t->setSeparatorColor(c);
    }
    for (UIView* v : {top, bottom}) {
        UIColor* c = color(tint);
        if (v) v->setBackgroundColor(c);
    }
    UIColor* c = color(tint);
    if (ring) ring->setPrimaryColor(c);
    c = color(tint);
    if (ring) ring->setSecondaryColor(c);
    c = color(tint);
    if (grabs) grabs->setTintColor(c);
}

void applyBlurStyle(const BlurStyle& style, _UIBackdropViewSettings* settings) {
    for (_UIBackdropView* b : {md::main, blurTable})
        if (b) b->setStyle(style.style);
    for (_UIBackdropView* b : {md::main, blurTable})
        if (b) b->setInputSettings(settings);
    for (_UIBackdropView* b : {md::main, blurTable})
        if (b) b->applySettings(settings);
}

}  // namespace

void changesPrefs(id self, SEL cmd) {
    refillSongList();
    applyEnable();
    const BlurStyle& style = chosenBlurStyle();
    _UIBackdropViewSettings* settings = settingsOf(style);
    applyArtworkCorners();
    NSString* tint = NSSTR("tint");
    NSString* fontTint = NSSTR("font_tint");
    tintArtworkAndButtons(tint);
    tintTexts(fontTint);
    tintLinesRingAndGrabbers(tint);
    applyBlurStyle(style, settings);
}

}  // namespace md
