# The window's sound: decoding and output cost, the time from play to sound, a seek.
if(TARGET melodeck-audio)
  md_bench(bench_audio SOURCES audio_bench.cpp LIBS melodeck-audio)
endif()
