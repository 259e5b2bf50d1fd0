# The home-screen core's recurring costs: the preferences poll and a full application.
md_bench(bench_core SOURCES core_bench.cpp LIBS springboard-host Foundation)
add_dependencies(bench_core Melodeck resources)
