// The people and packages the credits page and the settings bundle name, in one place.
// All of them are this project's own inventions: no real person, account or package.
// The credits row shows "Name (@handle)" sized to its text beside the chevron: on the
// narrowest screen a name and handle of about 30 characters fit.
// A plain header of literals, so that both deliverables can read it without linking.
#pragma once

#define MD_FOLLOW_WEB_HOST "social.melodeck.example"
#define MD_WEB_HOST "melodeck.example"
#define MD_DEVELOPER_HANDLE "tfenwright"
#define MD_DESIGNER_HANDLE "mirelaquist"

namespace md {

// ---- the people of the credits page ----
inline constexpr const char* DeveloperName = "Tobia Fenwright";
inline constexpr const char* DeveloperHandle = MD_DEVELOPER_HANDLE;  // without "@"
inline constexpr const char* DeveloperMailAddress = "tobia@" MD_WEB_HOST;
inline constexpr const char* DeveloperMessageAddress = "tobia.messages@" MD_WEB_HOST;
inline constexpr const char* DesignerName = "Mirela Quist";
inline constexpr const char* DesignerHandle = MD_DESIGNER_HANDLE;
inline constexpr const char* DesignerAddress = "mirela@" MD_WEB_HOST;  // mail and messages

// ---- packages ----
// This system in the package manager.
inline constexpr const char* PackageId = "com.melodeck.melodeck";

struct OtherWork {
    const char* title;
    const char* icon;  // full device path
    const char* packageId;
};
// Entries 1, 2 and 4 of the other-works strips; the own entry (third) is Melodeck itself.
inline constexpr OtherWork OtherWork1 = {"Lyricard", "/Library/Application Support/Melodeck/Lyricard.png",
                                         "com.melodeck.lyricard"};
inline constexpr OtherWork OtherWork2 = {"Tapestrip", "/Library/Application Support/Melodeck/Tapestrip.png",
                                         "com.melodeck.tapestrip"};
inline constexpr OtherWork OwnWork = {"Melodeck", "/Library/Application Support/Melodeck/Melodeck.png",
                                      PackageId};
inline constexpr OtherWork OtherWork4 = {"Nightdial", "/Library/Application Support/Melodeck/Nightdial.png",
                                         "com.melodeck.nightdial"};

// ---- web ----
// The social network's web host of the follow page ("/intent/follow?screen_name=...").
inline constexpr const char* FollowWebHost = MD_FOLLOW_WEB_HOST;
// The settings bundle's three buttons.
inline constexpr const char* FollowPageURL = "http://" MD_FOLLOW_WEB_HOST "/" MD_DEVELOPER_HANDLE;
inline constexpr const char* WebSiteURL = "http://" MD_WEB_HOST "/";
inline constexpr const char* DonationPageURL =
    "https://donate." MD_WEB_HOST "/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=MDK7Q2W9X4";

}  // namespace md
