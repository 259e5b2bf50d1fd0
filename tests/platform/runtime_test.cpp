#include <gtest/gtest.h>

#include "platform/foundation/Foundation.h"
#include "platform/substrate/substrate.h"

namespace {

class Base : public NSObject {
    OBJC_CLASS(Base, NSObject)
public:
    int value = 7;
};
class Derived : public Base {
    OBJC_CLASS(Derived, Base)
};

void Base::objcMethods(Class c) {
    objc::addMethod(c, "value", [](Base* self, SEL) { return self->value; });
    objc::addMethod(c, "add:to:", [](Base* self, SEL, int a, int b) { return a + b + self->value; });
    objc::addMethod(c, "same:as:", [](Base*, SEL, id a, id b) { return a == b; });
    objc::addMethod(c, "run:", [](Base*, SEL, Block b) { b.call<void>(true); });
}
void Derived::objcMethods(Class) {}

Slot<int(Base*, SEL)> origValue;
int hookedValue(Base* self, SEL cmd) { return origValue(self, cmd) * 10; }

Slot<int(Base*, SEL, int, int)> origAdd;
int hookedAdd(Base* self, SEL cmd, int a, int b) { return origAdd(self, cmd, a + 1, b + 1); }

}  // namespace

TEST(Runtime, ClassesByNameAndKinds) {
    Derived d;
    // A class is registered when first used: use it before asking for it by name, whatever
    // order the compiler evaluates the arguments in.
    Class derived = Derived::class_();
    EXPECT_EQ(objc_getClass("Derived"), derived);
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    EXPECT_EQ(class_getSuperclass(Derived::class_()), Base::class_());
    EXPECT_TRUE(object_isKindOfClass(&d, Base::class_()));
    EXPECT_FALSE(object_isKindOfClass(new Base(), Derived::class_()));
    EXPECT_TRUE(msg<bool>(&d, "isKindOfClass:", objc_getClass("NSObject")));
    EXPECT_TRUE(msg<bool>(&d, "respondsToSelector:", sel_registerName("value")));
    EXPECT_FALSE(msg<bool>(&d, "respondsToSelector:", sel_registerName("nothing")));
    EXPECT_EQ(msg<int>(&d, "value"), 7);  // found through the superclass
    EXPECT_EQ(sel_registerName("value"), sel_getUid("value"));
}

TEST(Runtime, AddNeverReplacesAndChecksTypes) {
    Base b;
    IMP other = objc::makeIMP(+[](Base*, SEL) { return 99; });
    EXPECT_FALSE(class_addMethod(Base::class_(), sel_registerName("value"), other, "i@:"));
    EXPECT_EQ(msg<int>(&b, "value"), 7);
    EXPECT_TRUE(class_addMethod(Base::class_(), sel_registerName("answer"), other, "i@:"));
    EXPECT_EQ(msg<int>(&b, "answer"), 99);
    // The type string must describe the implementation.
    EXPECT_THROW(class_addMethod(Base::class_(), sel_registerName("answer2"), other, "v@:"), objc::MessageError);
    // A class the process lacks: nothing happens and nothing fails.
    EXPECT_FALSE(class_addMethod(objc_getClass("SpringBoard"), sel_registerName("x"), other, "i@:"));
    IMP slot = other;
    MSHookMessageEx(objc_getClass("SpringBoard"), sel_registerName("x"), other, &slot);
    EXPECT_EQ(slot, nullptr);
}

TEST(Runtime, BadSendsNameClassAndSelector) {
    Derived d;
    try {
        msg<void>(&d, "nothing:", 1);
        FAIL();
    } catch (const objc::MessageError& e) {
        EXPECT_NE(std::string(e.what()).find("-[Derived nothing:]"), std::string::npos) << e.what();
    }
    try {
        msg<int>(&d, "add:to:", 1.0, 2);  // a double where an int is expected
        FAIL();
    } catch (const objc::MessageError& e) {
        std::string w = e.what();
        EXPECT_NE(w.find("Derived add:to:"), std::string::npos) << w;
        EXPECT_NE(w.find("i@:ii"), std::string::npos) << w;
    }
    EXPECT_THROW(msg<double>(&d, "value"), objc::MessageError);  // wrong result type
}

TEST(Runtime, NilReceiverAnswersZero) {
    id none = nullptr;
    EXPECT_EQ(msg<int>(none, "value"), 0);
    EXPECT_FALSE(msg<bool>(none, "anything:", 3));
    EXPECT_EQ(msg<id>(none, "x"), nullptr);
    EXPECT_EQ(msg<CGRect>(none, "frame"), CGRectZero);
}

TEST(Runtime, HookKeepsReplacedImplementation) {
    Base b;
    Derived d;
    b.value = 3;
    d.value = 4;
    // Hook the inherited method on the subclass alone.
    MSHookMessageEx(Derived::class_(), sel_registerName("value"), &hookedValue, &origValue);
    ASSERT_TRUE(origValue);
    EXPECT_EQ(msg<int>(&d, "value"), 40);
    EXPECT_EQ(msg<int>(&b, "value"), 3);
    // The slot runs the replaced implementation with the same receiver and arguments.
    MSHookMessageEx(Base::class_(), sel_registerName("add:to:"), &hookedAdd, &origAdd);
    EXPECT_EQ(msg<int>(&b, "add:to:", 1, 2), 2 + 3 + 3);
    EXPECT_EQ(origAdd(&b, sel_registerName("add:to:"), 1, 2), 6);
}

TEST(Runtime, BlocksAndRuntimeClasses) {
    bool got = false;
    Base b;
    msg<void>(&b, "run:", Block([&](bool finished) { got = finished; }));
    EXPECT_TRUE(got);
    msg<void>(&b, "run:", Block());  // an empty block does nothing
    Block wrong([](int) {});
    EXPECT_THROW(wrong.call<void>(true), objc::MessageError);

    Class k = objc_allocateClassPair(Base::class_(), "Made");
    objc::addMethod(k, "twice", [](Base* self, SEL) { return self->value * 2; });
    objc_registerClassPair(k);
    id made = msg<id>(objc_getClass("Made"), "new");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(class_getName(object_getClass(made)), "Made");
    EXPECT_EQ(msg<int>(made, "twice"), 14);
    EXPECT_EQ(msg<int>(made, "value"), 7);
    EXPECT_EQ(objc_allocateClassPair(nullptr, "Made"), nullptr);  // the name is taken
}
