# The renderer: a whole frame with the panel up, at the 5s's 640 × 1136 pixels.
md_bench(bench_render SOURCES render/render_bench.cpp LIBS melodeck-sim-core)
add_dependencies(bench_render melodeck-sim)
