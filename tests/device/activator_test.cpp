/*
 * Registers small listener objects with the activator and checks which questions and events reach
 * them. One listener answers with data and names its modes; the other answers with pictures and
 * names none. Both record what they were asked in their own fields, which the tests read after
 * each send. A listener has to be registered under a name first, since events and questions are
 * addressed to that name. The first test goes through a booted home screen, which supplies the
 * current mode; the others speak to the shared activator directly.
 */
#include <gtest/gtest.h>

#include "platform/activator/libactivator.h"
#include "tests/support/Fixture.h"

namespace {

// A listener as a library writes one: every answer a method found by selector.
class TestListener : public NSObject {
    // The macro also declares objcMethods, defined below, which gives the class its selectors.
    OBJC_CLASS(TestListener, NSObject)
public:
    std::vector<std::string> events;  // "name@mode"
    // Shared by the large and the small icon, in the order asked.
    std::vector<double> scales;
    // The lock screen is left out on purpose: the event test needs one mode that this listener
    // refuses.
    std::vector<std::string> modes = {"springboard", "application"};
};

// Each function takes the receiver and the selector first, then the message's arguments, of which
// the unnamed id belongs to "activator:". Object answers are cast to id so that each lambda
// returns that type.
void TestListener::objcMethods(Class c) {
    objc::addMethod(c, "activator:receiveEvent:forListenerName:",
                    [](TestListener* self, SEL, id, LAEvent* e, NSString* name) {
                        self->events.push_back(name->str() + "@" + e->mode()->str());
                    });
    objc::addMethod(c, "activator:requiresLocalizedTitleForListenerName:",
                    [](TestListener*, SEL, id, NSString*) { return static_cast<id>(NSSTR("Title")); });
    objc::addMethod(c, "activator:requiresLocalizedDescriptionForListenerName:",
                    [](TestListener*, SEL, id, NSString*) { return static_cast<id>(NSSTR("Does a thing")); });
    // The selector is answered, but with nil: having the method and having no group are both
    // allowed at once.
    objc::addMethod(c, "activator:requiresLocalizedGroupForListenerName:",
                    [](TestListener*, SEL, id, NSString*) { return static_cast<id>(nullptr); });
    // The scale comes by pointer and is read through it. Four bytes here and two for the small
    // icon let a test tell by length which method was asked.
    objc::addMethod(c, "activator:requiresIconDataForListenerName:scale:",
                    [](TestListener* self, SEL, id, NSString*, double* scale) {
                        self->scales.push_back(*scale);
                        return static_cast<id>(NSData::dataWithBytes("icon", 4));
                    });
    objc::addMethod(c, "activator:requiresSmallIconDataForListenerName:scale:",
                    [](TestListener* self, SEL, id, NSString*, double* scale) {
                        self->scales.push_back(*scale);
                        return static_cast<id>(NSData::dataWithBytes("sm", 2));
                    });
    // The array is built from modes at each call, so it follows a change to that field.
    objc::addMethod(c, "activator:requiresCompatibleEventModesForListenerWithName:",
                    [](TestListener* self, SEL, id, NSString*) {
                        auto* a = NSMutableArray::array();
                        for (auto& m : self->modes) a->addObject(NSString::with(m));
                        return static_cast<id>(a);
                    });
}

// A listener of the older shape: events without the name, pictures rather than data.
class PictureListener : public NSObject {
    OBJC_CLASS(PictureListener, NSObject)
public:
    // A bare count, as this form of the event message carries no listener name to record.
    int events = 0;
    std::vector<double> scales;
    // Two by two pixels at four bytes each make the 16 bytes. The one object is kept for the
    // listener's life, so tests can compare the answer by pointer.
    UIImage* picture = UIImage::imageWithPixels(
        std::make_shared<ImagePixels>(ImagePixels{2, 2, 8, std::vector<uint8_t>(16, 255)}), 2);
};

// What is not added matters too: without a modes method or any icon data method, the activator has
// to do with the listener's silence on both.
void PictureListener::objcMethods(Class c) {
    objc::addMethod(
        c, "activator:receiveEvent:", [](PictureListener* self, SEL, id, LAEvent*) { ++self->events; });
    // The large icon's scale comes by value and the small one's by pointer. The activator has to
    // pass each in its own way for the right numbers to land in scales.
    objc::addMethod(c, "activator:requiresIconForListenerName:scale:",
                    [](PictureListener* self, SEL, id, NSString*, double scale) {
                        self->scales.push_back(scale);
                        return static_cast<id>(self->picture);
                    });
    objc::addMethod(c, "activator:requiresSmallIconForListenerName:scale:",
                    [](PictureListener* self, SEL, id, NSString*, double* scale) {
                        self->scales.push_back(*scale);
                        return static_cast<id>(self->picture);
                    });
}

TEST(Activator, EventsReachTheListenerOnlyInItsModes) {
    springboard::FixtureOptions o;
    o.deliverables = false;
    springboard::Fixture fx(o);
    auto* l = new TestListener();
    // Registered by message, with the class looked up by name at run time, as a library that links
    // to nothing of the activator would do it.
    msg<void>(msg<id>(objc_getClass("LAActivator"), "sharedInstance"),
              "registerListener:forName:", static_cast<id>(l), NSSTR("com.example.listener"));

    struct Case {
        std::string mode;
        bool taken;
    };
    for (const Case& c : {Case{"springboard", true}, Case{"lockscreen", false}, Case{"application", true}}) {
        // Cleared for each case, so the size is 1 or 0 for this event alone. For "lockscreen",
        // which is not among the listener's modes, the send answers false and the list stays
        // empty.
        l->events.clear();
        EXPECT_EQ(fx.host().sendActivatorEvent("com.example.listener", c.mode), c.taken) << c.mode;
        EXPECT_EQ(l->events.size(), c.taken ? 1u : 0u) << c.mode;
    }
    EXPECT_FALSE(fx.host().sendActivatorEvent("com.example.nobody", "springboard"));

    // Without a mode, the event comes in the mode the device is in.
    l->events.clear();
    // Two sends but one entry: with Notes open the mode is "application" and the event is taken;
    // once locked, the listener's modes do not cover the device's and the second is dropped.
    fx.host().openApp("com.apple.mobilenotes");
    fx.host().sendActivatorEvent("com.example.listener");
    fx.host().lock();
    fx.host().sendActivatorEvent("com.example.listener");
    EXPECT_EQ(l->events, std::vector<std::string>{"com.example.listener@application"});
}

TEST(Activator, TheListenersAnswersAreAskedBySelector) {
    auto* l = new TestListener();
    NSString* name = NSSTR("com.example.listener");
    LASharedActivator->registerListener(l, name);
    EXPECT_EQ(LASharedActivator->listenerForName(name), l);
    EXPECT_EQ(LASharedActivator->localizedTitleForListenerName(name)->str(), "Title");
    EXPECT_EQ(LASharedActivator->localizedDescriptionForListenerName(name)->str(), "Does a thing");
    EXPECT_EQ(LASharedActivator->localizedGroupForListenerName(name), nullptr);
    EXPECT_EQ(LASharedActivator->iconDataForListenerName(name, 2.0)->length(), 4u);
    EXPECT_EQ(LASharedActivator->smallIconDataForListenerName(name, 3.0)->length(), 2u);
    // Proves that the caller's scales arrived through the pointers: 2.0 for the large icon, then
    // 3.0 for the small.
    EXPECT_EQ(l->scales, (std::vector<double>{2.0, 3.0}));
    NSArray* modes = LASharedActivator->compatibleEventModesForListenerWithName(name);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->count(), 2u);

    // A listener that does not answer is asked nothing and gives nothing.
    LASharedActivator->registerListener(new NSObject(), NSSTR("com.example.silent"));
    EXPECT_EQ(LASharedActivator->localizedTitleForListenerName(NSSTR("com.example.silent")), nullptr);
    EXPECT_EQ(LASharedActivator->iconDataForListenerName(NSSTR("com.example.silent"), 2.0), nullptr);
    EXPECT_FALSE(LASharedActivator->sendEventToListener(
        LAEvent::eventWithName(NSSTR("e"), LAEventModeSpringBoard), NSSTR("com.example.silent")));
}

TEST(Activator, AListenerOfTheOlderShapeIsAskedInItsOwnTerms) {
    auto* l = new PictureListener();
    NSString* name = NSSTR("com.example.pictures");
    LASharedActivator->registerListener(l, name);
    // With no modes method to ask, every one of the three modes is accepted, the lock screen
    // included, hence three events.
    for (NSString* mode : {LAEventModeSpringBoard, LAEventModeLockScreen, LAEventModeApplication})
        EXPECT_TRUE(LASharedActivator->sendEventToListener(LAEvent::eventWithName(NSSTR("e"), mode), name));
    EXPECT_EQ(l->events, 3);
    EXPECT_EQ(LASharedActivator->iconForListenerName(name, 2.0), l->picture);
    EXPECT_EQ(LASharedActivator->smallIconForListenerName(name, 3.0), l->picture);
    EXPECT_EQ(l->scales, (std::vector<double>{2.0, 3.0}));
    // A picture is not turned into data for a caller that asks for data.
    EXPECT_EQ(LASharedActivator->iconDataForListenerName(name, 2.0), nullptr);
}

}  // namespace
