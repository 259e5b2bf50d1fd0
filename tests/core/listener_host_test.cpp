// The Activator listener: what it tells Activator, and what an event does.
#include "tests/core/CoreTest.h"

using namespace coretest;
using springboard::Fixture;

namespace {

NSString* listenerName() { return NSSTR(MELODECK_LISTENER_NAME); }

// Asks Activator's own registry anew on each call, so the current fixture must already have
// registered the listener under this name.
id listener() { return LASharedActivator->listenerForName(listenerName()); }

// The cast turns both a nil answer and an object of another class into nullptr, so a non-null
// result also proves that the listener answered with a UIImage.
UIImage* icon(const char* sel, double scale) {
    return dynamic_cast<UIImage*>(
        msg<id>(listener(), sel, static_cast<id>(LASharedActivator), listenerName(), scale));
}

}  // namespace

TEST(Listener, AnswersActivator) {
    Fixture f;
    id l = listener();
    ASSERT_NE(l, nullptr);
    Class cls = object_getClass(l);
    EXPECT_STREQ(class_getName(cls), "QLActivatorListener");
    EXPECT_EQ(class_getSuperclass(cls), NSObject::class_());
    // The vector keeps the order in which the class lists its selectors, so the comparison below
    // fails on a missing, extra or moved method alike.
    std::vector<std::string> methods;
    for (SEL s : cls->order) methods.push_back(sel_getName(s));
    EXPECT_EQ(methods, (std::vector<std::string>{
                           "activator:receiveEvent:",
                           "activator:requiresIconForListenerName:scale:",
                           "activator:requiresSmallIconForListenerName:scale:",
                           "activator:requiresLocalizedGroupForListenerName:",
                           "activator:requiresLocalizedTitleForListenerName:",
                           "activator:requiresLocalizedDescriptionForListenerName:",
                           "activator:requiresCompatibleEventModesForListenerWithName:",
                       }));

    EXPECT_EQ(LASharedActivator->localizedTitleForListenerName(listenerName())->str(), "Melodeck");
    EXPECT_EQ(LASharedActivator->localizedDescriptionForListenerName(listenerName())->str(),
              "Present/Dimiss Melodeck");
    // The listener does implement the group method, as the list above shows; it answers nil, so
    // there is no group text to compare.
    EXPECT_EQ(LASharedActivator->localizedGroupForListenerName(listenerName()), nullptr);
    NSArray* modes = LASharedActivator->compatibleEventModesForListenerWithName(listenerName());
    ASSERT_NE(modes, nullptr);
    std::vector<std::string> m;
    for (id x : *modes) m.push_back(x->description());
    EXPECT_EQ(m, (std::vector<std::string>{"springboard", "lockscreen", "application"}));
    // Any other name asked about gets the same answers.
    EXPECT_EQ(msg<id>(l, "activator:requiresLocalizedTitleForListenerName:",
                      static_cast<id>(LASharedActivator), NSSTR("other"))
                  ->description(),
              "Melodeck");

    for (const char* sel : {"activator:requiresIconForListenerName:scale:",
                            "activator:requiresSmallIconForListenerName:scale:"}) {
        // The image for scale 1.0 is the yardstick: it already comes from the @2x file, and the
        // requests at 2.0 and 3.0 must match its size, so the scale asked for has no effect on the
        // image.
        UIImage* one = icon(sel, 1.0);
        ASSERT_NE(one, nullptr) << sel;
        EXPECT_EQ(one->fileName(), "MelodeckSettingsIcon@2x.png");
        for (double scale : {2.0, 3.0}) {
            UIImage* other = icon(sel, scale);
            ASSERT_NE(other, nullptr);
            EXPECT_NE(other, one) << "read afresh on each request";
            EXPECT_EQ(other->size(), one->size()) << sel << " at scale " << scale;
        }
    }
    // Without the file both icons are no image.
    std::filesystem::remove(
        f.hostPath("/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettingsIcon@2x.png"));
    // Both icons were read successfully just before the file went, so nil here also shows that no
    // earlier image is kept and handed out again.
    EXPECT_EQ(icon("activator:requiresIconForListenerName:scale:", 2.0), nullptr);
    EXPECT_EQ(icon("activator:requiresSmallIconForListenerName:scale:", 2.0), nullptr);
}

TEST(Listener, EveryEventSendsShowBanner) {
    Fixture f;
    // The count is static and belongs to the number 20, not to an object; the number keeps it
    // apart from counters with other numbers.
    Counter<20>::install("showBanner");
    for (const char* mode : {"springboard", "lockscreen", "application"})
        f.host().sendActivatorEvent(MELODECK_LISTENER_NAME, mode);
    // One event per mode, three modes: the total is 3 only if the handler reacts in all of them,
    // on the lock screen and inside an application too.
    EXPECT_EQ(Counter<20>::calls, 3);
}
