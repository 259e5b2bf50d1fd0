// The two identifiers both sides of the system agree on, kept in one place: the Settings
// side and the home screen must name the same preferences file and the same listener.
#pragma once

#define MELODECK_PREFERENCES_DOMAIN "com.melodeck.prefs"
#define MELODECK_LISTENER_NAME "com.melodeck.listener"
#define MELODECK_PREFERENCES_FOLDER "/var/mobile/Library/Preferences/"
// The folder of the system's own files (images, languages) on the device.
#define MELODECK_SUPPORT_FOLDER "/Library/Application Support/Melodeck/"
