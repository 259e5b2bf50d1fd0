// What the system asks of the home screen and of its media controller: typed calls over
// message sends by name. The system links against no class of the home screen.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md::host {

// SBApplicationController sharedInstance applicationWithDisplayIdentifier: (nil when missing)
id applicationWithDisplayIdentifier(NSString* displayIdentifier);
// SBIconController sharedInstance model expectedIconForDisplayIdentifier:
id expectedIconForDisplayIdentifier(NSString* displayIdentifier);
// SBIconViewMap homescreenMap mappedIconViewForIcon:
UIView* mappedIconViewForIcon(id icon);
NSString* iconViewBundleIdentifier(UIView* iconView);  // icon application bundleIdentifier
bool iconViewIsInDock(UIView* iconView);
bool iconViewIsEditing(UIView* iconView);
UIView* iconImageView(UIView* iconView);                 // _iconImageView
UIImage* iconImageViewContentsImage(UIView* imageView);  // contentsImage
CGRect frameOf(UIView* v);                               // frame, by message send
void setFrameOf(UIView* v, CGRect f);                    // setFrame:
UIView* superviewOf(UIView* v);
NSArray* gestureRecognizersOf(UIView* v);  // gestureRecognizers
void addGestureRecognizerTo(UIView* v, UIGestureRecognizer* g);
void removeGestureRecognizerFrom(UIView* v, UIGestureRecognizer* g);
void setUserInteractionEnabledOf(UIView* v, bool enabled);
// SpringBoard _accessibilityFrontMostApplication (nil on the home screen)
id frontMostApplication(id springBoard);
// UIApplication sharedApplication
id sharedApplication();
NSString* displayIdentifierOf(id application);
// SBControlCenterController sharedInstance dismissAnimated:
void dismissControlCenter(bool animated);

// SBMediaController sharedInstance (looked up by name at first use and kept)
id mediaController();
bool isPlaying();
bool togglePlayPause();
double trackElapsedTime();
double trackDuration();
UIImage* artwork();
NSString* nowPlayingTitle();
NSString* nowPlayingArtist();
NSString* nowPlayingAlbum();

}  // namespace md::host
