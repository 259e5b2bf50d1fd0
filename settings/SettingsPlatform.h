// The gesture library's settings page for this library's listener: the style page's
// Activator row and the wizard both open it.
#pragma once

#include "platform/activator/LAListenerSettingsViewController.h"

namespace md {

Strong<LAListenerSettingsViewController> newListenerSettingsPage();

}  // namespace md
