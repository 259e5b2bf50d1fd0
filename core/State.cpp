#include "core/State.h"

namespace md {

bool enabled = YES;
float max = 60.0f;
float time_wait = 0.0f;
CGRect rect;

id Spring = nil;
MPMusicPlayerController* musicPlayer = nil;
MPMediaQuery* fullList = nil;
NSMutableArray* songList = nil;
NSMutableArray* songArtist = nil;
NSMutableArray* result = nil;
UIView* musicIcon = nil;

UIWindow* window = nil;
UIImageView* cover = nil;
_UIBackdropView* main = nil;
UIView* grabbers = nil;
UIImageView* grabs = nil;
UIView* music = nil;
UIView* container = nil;
UIImageView* art = nil;
_UIBackdropView* blurTable = nil;
UITableView* tablev = nil;
UIView* container1 = nil;
UILabel* title = nil;
UILabel* artist = nil;
UIButton* play = nil;
UIButton* back = nil;
UIButton* next = nil;
ProgressRingView* ring = nil;
UITableView* tableView = nil;
UIView* top = nil;
UIView* bottom = nil;
UIView* searchCont = nil;
UITextField* searchBar = nil;
UIImageView* search_icon = nil;

bool isShow = NO;
bool isBanner = NO;
bool tabled = NO;
bool isGrabbing = NO;
bool isSearching = NO;
bool added = NO;
bool hide = YES;
bool changeTrack = NO;
int32_t p = 0;

CGRect saved;
CGRect firstPos;
CGRect firstMusic, firstMusicIcon, firstContainer, firstPlay, firstBack, firstNext, firstArt;
float firstPosBanner = 0;
float firstContainer1 = 0, firstPlay1 = 0, firstBack1 = 0, firstNext1 = 0;

Weak<NSObject> where;
Strong<NSObject> value1;

}  // namespace md
