// The panel's shared state: every global of the home-screen side, in one place. The added
// and replaced methods pass no objects to one another; they share these. The object globals
// hold what they refer to, so the panel's own objects live until the process ends.
#pragma once

#include "platform/backdrop/UIBackdropView.h"
#include "platform/ring/ProgressRingView.h"
#include "platform/uikit/UIKit.h"

class MPMusicPlayerController;
class MPMediaQuery;

namespace md {

// ---- settings and device values ----
extern bool enabled;     // YES: the master switch "enable"; NO: upkeep and banner do nothing
extern float max;        // 60.0: shift of the title block and buttons in table and banner layouts
extern float time_wait;  // 0.0: refresh period and track-change lock length, set at launch
extern CGRect rect;      // the main screen's bounds, set at load

// ---- host objects and data lists ----
extern Strong<NSObject> Spring;                      // the SpringBoard instance, set at launch
extern Strong<MPMusicPlayerController> musicPlayer;  // the system music player, set at load
extern Strong<MPMediaQuery> fullList;                // every library item; the player's queue
extern Strong<NSMutableArray> songList;              // the song table's list, stepped by back and next
extern Strong<NSMutableArray> songArtist;            // the other songs of the now-playing album
extern Strong<NSMutableArray> result;                // search results, created at load
extern UIView* musicIcon;                            // the Music app's SBIconView, not owned

// ---- views, all built at launch ----
extern Strong<UIWindow> window;
extern Strong<UIImageView> cover;
extern Strong<_UIBackdropView> main;
extern Strong<UIView> grabbers;
extern Strong<UIImageView> grabs;
extern Strong<UIView> music;
extern Strong<UIView> container;
extern Strong<UIImageView> art;
extern Strong<_UIBackdropView> blurTable;
extern Strong<UITableView> tablev;
extern Strong<UIView> container1;
extern Strong<UILabel> title;
extern Strong<UILabel> artist;
extern Strong<UIButton> play;
extern Strong<UIButton> back;
extern Strong<UIButton> next;
extern Strong<ProgressRingView> ring;
extern Strong<UITableView> tableView;
extern Strong<UIView> top;
extern Strong<UIView> bottom;
extern Strong<UIView> searchCont;
extern Strong<UITextField> searchBar;
extern Strong<UIImageView> search_icon;

// ---- state flags and counters ----
extern bool isShow;       // the panel is up after an icon drag
extern bool isBanner;     // banner mode is up
extern bool tabled;       // the table layout shows
extern bool isGrabbing;   // a finger drags the panel or the banner
extern bool isSearching;  // the song table lists `result`
extern bool added;        // the drag recogniser is on `musicIcon`
extern bool hide;         // YES: the nothing-playing layout
extern bool changeTrack;  // the track-change lock
extern int32_t p;         // fires of the running track-change timer

// ---- saved geometry ----
extern CGRect saved;  // musicIcon's frame when a touch last began on it
extern CGRect firstPos;
extern CGRect firstMusic, firstMusicIcon, firstContainer, firstPlay, firstBack, firstNext, firstArt;
extern float firstPosBanner;
extern float firstContainer1, firstPlay1, firstBack1, firstNext1;

// ---- Settings application side ----
// The page the wizard and the credits card are presented on.
extern Strong<NSObject> where;
// The Apex switch's pending value while its alert is open; kept afterwards.
extern Strong<NSObject> value1;

// ---- the support folder ----
// A support-folder image drawn in its view's tint colour, read from the file at each call;
// nil when the file is missing.
UIImage* templateImage(const char* fileName);

}  // namespace md
