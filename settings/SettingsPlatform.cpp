/*
 * Builds a new listener settings page on each call, already carrying the library's listener name.
 */
#include "settings/SettingsPlatform.h"

#include "core/Preferences.h"

namespace md {

Strong<LAListenerSettingsViewController> newListenerSettingsPage() {
    auto page = objc::adopt(new LAListenerSettingsViewController());
    page->setListenerName(NSSTR(ListenerName));
    return page;
}

}  // namespace md
