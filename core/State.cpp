/*
 * Gives the home-screen globals their storage and the values they hold until launch and the first
 * preference poll replace them. The object globals start empty, so changesPrefs tests each view
 * before styling it.
 */
#include "core/State.h"

#include "core/Identifiers.h"

#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

// While "apex" is true, applyEnable returns before touching this, so the starting YES can outlast
// a stored "enable" of NO.
bool enabled = YES;
float max = 60.0f;
float time_wait = 0.0f;
CGRect rect;

Strong<NSObject> Spring;
Strong<MPMusicPlayerController> musicPlayer;
Strong<MPMediaQuery> fullList;
// With "cloud" off, refillSongList only refills an array that already exists; while this is null,
// the list stays missing.
Strong<NSMutableArray> songList;
Strong<NSMutableArray> songArtist;
Strong<NSMutableArray> result;
UIView* musicIcon = nil;

Strong<UIWindow> window;
Strong<UIImageView> cover;
Strong<_UIBackdropView> main;
Strong<UIView> grabbers;
Strong<UIImageView> grabs;
Strong<UIView> music;
Strong<UIView> container;
Strong<UIImageView> art;
Strong<_UIBackdropView> blurTable;
Strong<UITableView> tablev;
Strong<UIView> container1;
Strong<UILabel> title;
Strong<UILabel> artist;
Strong<UIButton> play;
Strong<UIButton> back;
Strong<UIButton> next;
Strong<ProgressRingView> ring;
Strong<UITableView> tableView;
Strong<UIView> top;
Strong<UIView> bottom;
Strong<UIView> searchCont;
Strong<UITextField> searchBar;
Strong<UIImageView> search_icon;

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

Strong<NSObject> where;
Strong<NSObject> value1;

UIImage* templateImage(const char* fileName) {
    UIImage* image =
        UIImage::imageWithContentsOfFile(NSString::with(std::string(MELODECK_SUPPORT_FOLDER) + fileName));
    // Template mode draws only the image's alpha in the tint, so setTintColor recolours it without
    // a reload.
    return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}

}  // namespace md
