// The cost of one message send, the seam every call of the system goes through, beside a
// plain virtual call.
#include <benchmark/benchmark.h>

#include "platform/foundation/Foundation.h"

namespace {

class Probe : public NSObject {
    OBJC_CLASS(Probe, NSObject)
public:
    virtual long height(long row) const { return row + 44; }
};
class ProbeChild : public Probe {
    OBJC_CLASS(ProbeChild, Probe)
};
void Probe::objcMethods(Class c) {
    objc::addMethod(
        c, "tableView:heightForRow:", [](Probe* self, SEL, id, long row) { return double(row + 44); });
}
void ProbeChild::objcMethods(Class) {}

void BM_MessageSend(benchmark::State& state) {
    auto* p = new ProbeChild();
    long row = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(msg<double>(p, "tableView:heightForRow:", static_cast<id>(p), row++));
}
BENCHMARK(BM_MessageSend);

void BM_VirtualCallBaseline(benchmark::State& state) {
    Probe* p = new ProbeChild();
    long row = 0;
    for (auto _ : state) benchmark::DoNotOptimize(p->height(row++));
}
BENCHMARK(BM_VirtualCallBaseline);

// What reference counting adds on the hot paths: a strong store, and a temporary handed
// out autoreleased and freed when its pool drains.
void BM_StrongStore(benchmark::State& state) {
    Strong<NSObject> a = objc::adopt(new ProbeChild()), b = objc::adopt(new ProbeChild());
    Strong<NSObject> slot;
    bool flip = false;
    for (auto _ : state) {
        slot = (flip = !flip) ? a : b;
        benchmark::DoNotOptimize(slot.get());
    }
}
BENCHMARK(BM_StrongStore);

void BM_AutoreleasedTemporary(benchmark::State& state) {
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        benchmark::DoNotOptimize((new ProbeChild())->autorelease());
    }
}
BENCHMARK(BM_AutoreleasedTemporary);

void BM_PlainTemporary(benchmark::State& state) {
    for (auto _ : state) {
        auto* p = new ProbeChild();
        benchmark::DoNotOptimize(p);
        p->release();
    }
}
BENCHMARK(BM_PlainTemporary);

}  // namespace
