#include <gtest/gtest.h>

#include <random>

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
    objc::addMethod(c, "widened:", [](Base*, SEL, long v) { return v * 2; });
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
    EXPECT_THROW(class_addMethod(Base::class_(), sel_registerName("answer2"), other, "v@:"),
                 objc::MessageError);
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

// A method remembers the last way of calling it that passed its checks: every other way is
// still checked at every send, however often one passed before, in any order.
TEST(Runtime, EachWayOfCallingIsCheckedHoweverOftenAnotherPassed) {
    Derived d;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(msg<int>(&d, "add:to:", 1, 2), 10);
        EXPECT_THROW(msg<int>(&d, "add:to:", 1.0, 2), objc::MessageError);
        EXPECT_THROW(msg<double>(&d, "add:to:", 1, 2), objc::MessageError);
        EXPECT_EQ(msg<int>(&d, "add:to:", 4, 5), 16);
        EXPECT_EQ(msg<long>(&d, "widened:", 21L), 42L);
        // The same encoding but another C++ type than the method's: refused as well.
        EXPECT_THROW(msg<long>(&d, "widened:", 21LL), std::bad_any_cast);
        EXPECT_THROW(msg<long long>(&d, "widened:", 21L), std::bad_any_cast);
    }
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

namespace {

// Counts its own frees, so that a test sees exactly when an object goes.
class Tracked : public NSObject {
    OBJC_CLASS(Tracked, NSObject)
public:
    explicit Tracked(int* freed = nullptr) : freed_(freed) {}
    ~Tracked() override {
        if (freed_) ++*freed_;
    }
    Strong<NSObject> held;  // what this one owns, for chains and cycles
    Block block;

private:
    int* freed_;
};
void Tracked::objcMethods(Class) {}

}  // namespace

TEST(Memory, CountsAndMessages) {
    int freed = 0;
    auto* t = new Tracked(&freed);
    EXPECT_EQ(t->retainCount(), 1u);
    EXPECT_EQ(t->retain(), t);
    EXPECT_EQ(msg<id>(t, "retain"), t);
    EXPECT_EQ(msg<unsigned>(t, "retainCount"), 3u);
    msg<void>(t, "release");
    t->release();
    EXPECT_EQ(freed, 0);
    t->release();
    EXPECT_EQ(freed, 1);
    // Classes live for the process whatever is sent to them.
    Class k = Tracked::class_();
    k->release();
    EXPECT_EQ(objc_getClass("Tracked"), k);
}

TEST(Memory, PoolsNestAndFreeWhatNobodyKeeps) {
    int freed = 0;
    Strong<Tracked> kept;
    {
        objc::AutoreleasePool outer;
        Tracked* later = static_cast<Tracked*>((new Tracked(&freed))->autorelease());
        {
            objc::AutoreleasePool inner;
            msg<id>(new Tracked(&freed), "autorelease");
            kept = static_cast<Tracked*>((new Tracked(&freed))->autorelease());
        }
        EXPECT_EQ(freed, 1);  // the inner pool's temporary; the kept one survives
        EXPECT_EQ(later->retainCount(), 1u);
    }
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(kept->retainCount(), 1u);
    kept = nullptr;
    EXPECT_EQ(freed, 3);
}

TEST(Memory, AutoreleaseWithoutAPoolLivesOn) {
    int freed = 0;
    auto* t = static_cast<Tracked*>((new Tracked(&freed))->autorelease());
    { objc::AutoreleasePool later; }
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(t->retainCount(), 1u);
}

TEST(Memory, StrongReleasesOnReassignmentAndDestruction) {
    int freed = 0;
    auto* a = new Tracked(&freed);
    {
        Strong<Tracked> s = objc::adopt(a);  // takes the +1 over
        EXPECT_EQ(a->retainCount(), 1u);
        Strong<NSObject> copy = s;  // a second owner, as a base type
        EXPECT_EQ(a->retainCount(), 2u);
        Strong<NSObject> moved = std::move(copy);
        EXPECT_EQ(a->retainCount(), 2u);
        EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from reference holds nothing
        s = s.get();         // self-assignment keeps it
        EXPECT_EQ(freed, 0);
        s = objc::adopt(new Tracked(&freed));
        EXPECT_EQ(freed, 0);  // `moved` still holds the first
        moved = nullptr;
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(s);
        EXPECT_NE(s.get(), nullptr);
    }
    EXPECT_EQ(freed, 2);
}

// A list filled with objects that another list holds counts none of them, and holds that list
// instead, until it changes otherwise. Through every change, and once the other list is let
// go, each object lives exactly while a list holds it (or holds the list that holds it).
TEST(Memory, AListOfObjectsHeldByAnotherFreesEachExactlyOnce) {
    struct Change {
        const char* what;
        void (*apply)(NSMutableArray*, id other);
        bool holdsTheOther;  // the list still holds the other list afterwards
    };
    const Change changes[] = {
        {"none", [](NSMutableArray*, id) {}, true},
        {"an object added", [](NSMutableArray* l, id o) { l->addObject(o); }, false},
        {"an object inserted", [](NSMutableArray* l, id o) { l->insertObject(o, 0); }, false},
        {"an object removed", [](NSMutableArray* l, id) { l->removeObject(l->firstObject()); }, false},
        {"the first removed", [](NSMutableArray* l, id) { l->removeObjectAtIndex(0); }, false},
        {"emptied", [](NSMutableArray* l, id) { l->removeAllObjects(); }, false},
        {"set to another list", [](NSMutableArray* l, id o) { l->setArray(NSArray::arrayWithObjects({o})); },
         false},
        {"another list added",
         [](NSMutableArray* l, id o) { l->addObjectsFromArray(NSArray::arrayWithObjects({o})); }, false},
        {"a slot replaced",
         [](NSMutableArray* l, id o) {
             std::vector<id>& slots = l->mutableItems();
             slots[0]->release();
             slots[0] = o->retain();
         },
         false},
        {"more added the same way", [](NSMutableArray* l, id o) { l->addObjectsHeldBy(nullptr, {o}); },
         false},
    };
    for (bool mutableKeeper : {false, true}) {
        for (const Change& c : changes) {
            int freed[4] = {};
            std::vector<id> objects;
            for (int& f : freed) objects.push_back(new Tracked(&f));
            const std::vector<id> kept = {objects[0], objects[1], objects[2]};
            NSArray* keeper = mutableKeeper ? new NSMutableArray(kept) : new NSArray(kept);
            auto* list = new NSMutableArray();
            list->addObjectsHeldBy(keeper, {objects[0], objects[2]});
            {
                objc::AutoreleasePool pool;  // the lists a change makes for a moment go with it
                c.apply(list, objects[3]);
            }
            std::vector<bool> alive;
            for (size_t i = 0; i < 4; ++i)
                alive.push_back(list->containsObject(objects[i]) ||
                                (i < 3 && c.holdsTheOther && !mutableKeeper));
            for (id o : objects) o->release();
            keeper->release();
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(freed[i], alive[i] ? 0 : 1)
                    << c.what << ", object " << i << (mutableKeeper ? ", a mutable list" : "");
            list->release();
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(freed[i], 1) << c.what << ", object " << i;
        }
    }
}

TEST(Memory, ChainsFreeWithTheirHolder) {
    int freed = 0;
    auto* head = new Tracked(&freed);
    head->held = objc::adopt(new Tracked(&freed));
    static_cast<Tracked*>(head->held.get())->held = objc::adopt(new Tracked(&freed));
    head->release();
    EXPECT_EQ(freed, 3);
}

TEST(Memory, WeakReadsNilOnceTheObjectGoes) {
    int freed = 0;
    auto* t = new Tracked(&freed);
    Weak<Tracked> w = t;
    Weak<NSObject> other = t;
    EXPECT_EQ(w.get(), t);
    EXPECT_EQ(t->retainCount(), 1u);  // holds nothing alive
    Weak<Tracked> copy = w;  // NOLINT(performance-unnecessary-copy-initialization): a copy must zero too
    t->release();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_FALSE(other);
    EXPECT_EQ(copy.get(), nullptr);
    // A stack object's weak references clear when it goes out of scope.
    Weak<Tracked> local;
    {
        Tracked onStack;
        local = &onStack;
        EXPECT_TRUE(local);
    }
    EXPECT_FALSE(local);
}

TEST(Memory, ProbeCountsLiveObjectsByClass) {
    size_t before = objc::liveObjects();
    size_t trackedBefore = objc::liveObjectsByClass()["Tracked"];
    Strong<Tracked> a = objc::adopt(new Tracked());
    Strong<Tracked> b = objc::adopt(new Tracked());
    EXPECT_EQ(objc::liveObjects(), before + 2);
    EXPECT_EQ(objc::liveObjectsByClass()["Tracked"], trackedBefore + 2);
    b = nullptr;
    EXPECT_EQ(objc::liveObjectsByClass()["Tracked"], trackedBefore + 1);
}

TEST(Memory, CycleThroughABlockStaysVisibleToTheProbe) {
    size_t before = objc::liveObjectsByClass()["Tracked"];
    {
        Strong<Tracked> t = objc::adopt(new Tracked());
        Strong<Tracked> captured = t;
        t->block = Block([captured] { (void)captured; });  // the block owns its holder
    }
    EXPECT_EQ(objc::liveObjectsByClass()["Tracked"], before + 1);
    {
        Strong<Tracked> t = objc::adopt(new Tracked());
        Weak<Tracked> captured = t.get();
        t->block = Block([captured] { (void)captured; });  // a weak capture breaks it
    }
    EXPECT_EQ(objc::liveObjectsByClass()["Tracked"], before + 1);
}

namespace {

// Neither a Base nor at the object's start: another base comes first.
struct Mixin {
    virtual ~Mixin() = default;
    int mixed = 3;
};
class Mixed : public Mixin, public Derived {
    OBJC_CLASS(Mixed, Derived)
};
void Mixed::objcMethods(Class) {}

template <class T>
std::string castsAlike(NSObject* o) {
    T* fast = objc::as<T>(o);
    T* plain = dynamic_cast<T*>(o);
    return fast == plain ? "" : std::string("as<") + typeid(T).name() + "> of " + objc::describeClass(o);
}

}  // namespace

// The cast answered from the last casts of the same types, against dynamic_cast, over
// objects of every kind (a runtime subclass, one whose object part is not at its start),
// each asked again and again in a seeded random order, so that every answer kept is used.
TEST(Runtime, CastsAnswerAsDynamicCastHoweverOftenAsked) {
    Class made = objc_allocateClassPair(Derived::class_(), "MadeFromDerived");
    objc_registerClassPair(made);
    std::vector<Strong<NSObject>> objects = {objc::adopt(new NSObject()),
                                             objc::adopt(new Base()),
                                             objc::adopt(new Derived()),
                                             objc::adopt(new Mixed()),
                                             objc::adopt(class_createInstance(made)),
                                             NSSTR("text"),
                                             NSNumber::numberWithBool(true)};
    const std::vector<std::string (*)(NSObject*)> casts = {&castsAlike<NSObject>, &castsAlike<Base>,
                                                           &castsAlike<Derived>,  &castsAlike<Mixed>,
                                                           &castsAlike<NSString>, &castsAlike<const Base>};
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        NSObject* o = objects[rng() % objects.size()];
        ASSERT_EQ(casts[rng() % casts.size()](o), "") << i;
    }
    EXPECT_EQ(objc::as<Base>(static_cast<NSObject*>(nullptr)), nullptr);
}
