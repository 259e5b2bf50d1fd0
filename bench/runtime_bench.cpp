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
    objc::addMethod(c, "tableView:heightForRow:", [](Probe* self, SEL, id, long row) { return double(row + 44); });
}
void ProbeChild::objcMethods(Class) {}

void BM_MessageSend(benchmark::State& state) {
    auto* p = new ProbeChild();
    long row = 0;
    for (auto _ : state) benchmark::DoNotOptimize(msg<double>(p, "tableView:heightForRow:", static_cast<id>(p), row++));
}
BENCHMARK(BM_MessageSend);

void BM_VirtualCallBaseline(benchmark::State& state) {
    Probe* p = new ProbeChild();
    long row = 0;
    for (auto _ : state) benchmark::DoNotOptimize(p->height(row++));
}
BENCHMARK(BM_VirtualCallBaseline);

}  // namespace
