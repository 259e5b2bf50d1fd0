# The home-screen core's recurring costs: the preferences poll and a full application.
md_bench(bench_core SOURCES core_bench.cpp LIBS springboard-host Foundation)
md_uses_package(bench_core)
