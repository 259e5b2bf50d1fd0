// Who this project is to the outside: the package, its maintainer, its web host and the
// accounts the settings link to. All of them are made up for this project, kept here once;
// the package's control file is made from these lines too, so keep each a plain
// `#define NAME "text"`.
#pragma once

#define MELODECK_PACKAGE_ID "com.melodeck.melodeck"
#define MELODECK_MAINTAINER "Melodeck Packaging <packages@melodeck.example>"
#define MELODECK_AUTHOR "The Melodeck Team <team@melodeck.example>"
#define MELODECK_WEB_HOST "melodeck.example"
#define MELODECK_FOLLOW_HOST "twitter.example"
#define MELODECK_FOLLOW_HANDLE "melodeckteam"
#define MELODECK_DONATION_BUTTON_ID "MDK7QX2DONATE"
