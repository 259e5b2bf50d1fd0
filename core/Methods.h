// The methods the library adds to SpringBoard and the replacements of the home screen's
// own methods. Each is installed by name through the runtime (Install.cpp); the folder
// that owns a method implements it.
#pragma once

#include "platform/foundation/Foundation.h"
#include "platform/uikit/UIKit.h"

namespace md {

// ---- added to SpringBoard, in the order they are installed ----
int deviceNumber(id self, SEL cmd);                                   // core
void presentBanner(id self, SEL cmd, UIPanGestureRecognizer* g);      // presentation
void showBanner(id self, SEL cmd);                                    // presentation
void dismissBanner(id self, SEL cmd);                                 // presentation
void textDidChange(id self, SEL cmd, UITextField* field);             // panel
void textFieldDidBeginEditing(id self, SEL cmd, UITextField* field);  // panel
void textFieldDidEndEditing(id self, SEL cmd, UITextField* field);    // panel
bool textFieldShouldReturn(id self, SEL cmd, UITextField* field);     // panel
void spostaTodo(id self, SEL cmd, UIPanGestureRecognizer* g);         // presentation
void showTable(id self, SEL cmd);                                     // panel
void dismisWithNoAction(id self, SEL cmd);                            // presentation
bool gestureRecognizerShouldReceiveTouch(id self, SEL cmd, UIGestureRecognizer* g,
                                         UITouch* t);  // presentation
bool gestureRecognizerShouldRecognizeSimultaneously(id self, SEL cmd, UIGestureRecognizer* a,
                                                    UIGestureRecognizer* b);  // presentation
void playStop(id self, SEL cmd);                                              // panel
void playBackSong(id self, SEL cmd);                                          // panel
void playNextSong(id self, SEL cmd);                                          // panel
void change(id self, SEL cmd, NSTimer* timer);                                // panel
void changePreferences(id self, SEL cmd);                                     // core
void changesPrefs(id self, SEL cmd);                                          // core
void infoMusic(id self, SEL cmd);                                             // panel
void Loping1(id self, SEL cmd);                                               // presentation
void sposta(id self, SEL cmd, UIPanGestureRecognizer* g);                     // presentation
void sposta1(id self, SEL cmd, UIPanGestureRecognizer* g);                    // presentation
void dismis(id self, SEL cmd, Block completion);                              // presentation
void present(id self, SEL cmd);                                               // presentation

// ---- replacements; each slot keeps the home screen's own implementation ----
void applicationDidFinishLaunching(id self, SEL cmd, id application);  // core
extern Slot<void(NSObject*, SEL, id)> orig_applicationDidFinishLaunching;
void touchesBegan(id self, SEL cmd, NSSet* touches, UIEvent* event);  // presentation
extern Slot<void(NSObject*, SEL, NSSet*, UIEvent*)> orig_touchesBegan;
bool clickedMenuButton(id self, SEL cmd);  // presentation
extern Slot<bool(NSObject*, SEL)> orig_clickedMenuButton;
bool handleMenuDoubleTap(id self, SEL cmd);  // presentation
extern Slot<bool(NSObject*, SEL)> orig_handleMenuDoubleTap;
void presentBannerForContext(id self, SEL cmd, id context, int reason);  // presentation
extern Slot<void(NSObject*, SEL, id, int)> orig_presentBannerForContext;
void handleDisplayTurnedOff(id self, SEL cmd);  // presentation
extern Slot<void(NSObject*, SEL)> orig_handleDisplayTurnedOff;
void prepareForUIUnlock(id self, SEL cmd);  // presentation
extern Slot<void(NSObject*, SEL)> orig_prepareForUIUnlock;
void hostWillPresent(id self, SEL cmd);  // presentation
extern Slot<void(NSObject*, SEL)> orig_hostWillPresent;
void controlCenterWillPresent(id self, SEL cmd);  // presentation
extern Slot<void(NSObject*, SEL)> orig_controlCenterWillPresent;
void presentVolumeHUDWithVolume(id self, SEL cmd, float level);  // panel
extern Slot<void(NSObject*, SEL, float)> orig_presentVolumeHUDWithVolume;

}  // namespace md

namespace md {
// The system's own small classes (each made once, never released).
id newMusicz();             // panel: the song table's data source and delegate
id newMusicsAlbum();        // panel: the album table's data source and delegate
id newActivatorListener();  // core: the QLActivatorListener

// ---- what core calls of the other folders, beside the methods above ----
void songListChanged();  // panel: the search index follows the song list now, not at a keystroke
// presentation: the Music icon and the drag recogniser kept on it.
bool lookUpMusicIcon();       // stores the icon view in `musicIcon`, logs when the app is missing;
                              // answers whether the app exists
void attachDragRecognizer();  // replaces every recogniser of `musicIcon` with one for `sposta:`
void stripIconRecognizers();  // removes every recogniser of `musicIcon`
bool musicIconInFolder();     // whether `musicIcon` lies in a folder now
}  // namespace md
