// Foundation of the device: value objects, property lists, files under the device root,
// the system log, user defaults, the run loop and timers.
#pragma once

#include "platform/foundation/CGGeometry.h"
#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSDictionary.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/NSValue.h"
#include "platform/foundation/PropertyList.h"
