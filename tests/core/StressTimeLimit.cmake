# Read by ctest when it runs the tests: the two-process stress's time limit follows the writes
# asked for (MELODECK_STRESS_WRITES, 2,000 by default). Each write reads the growing file
# whole, so the run grows with the square of the writes: 2 minutes, and 1 s for every 75,000
# of their square (10,000 writes: 1,453 s; the writer that takes no lock needed 1,115 s on a
# loaded machine, the two locked writers 298 s). The test stops itself a little before, saying so.
set(writes "$ENV{MELODECK_STRESS_WRITES}")
if(NOT writes MATCHES "^[1-9][0-9]*$")
  set(writes 2000)
endif()
math(EXPR limit "120 + ${writes} * ${writes} / 75000")
set_tests_properties(PreferencesStress.TwoSettingsWritersAndThePollOnTheRealClock
  PreferencesStress.ThePollAgainstAWriterThatTakesNoLock
  PROPERTIES TIMEOUT ${limit} ENVIRONMENT "MELODECK_STRESS_LIMIT=${limit}")
