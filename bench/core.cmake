# The home-screen core's recurring costs: the preferences poll and a full application.
if(TARGET springboard-host AND TARGET Melodeck)
  md_bench(bench_core SOURCES core_bench.cpp LIBS springboard-host Foundation)
  add_dependencies(bench_core Melodeck)
  if(TARGET resources)
    add_dependencies(bench_core resources)
  endif()
endif()
