# A settings page of 20 rows: built and laid out, and its first frame.
md_bench(bench_settings SOURCES settings/settings_bench.cpp LIBS Preferences Render)
