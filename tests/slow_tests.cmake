# Included by CTest after a test executable's discovered tests (`quib_suite_tests` holds their
# names): labels "slow" the tests that take many seconds under the sanitizers. CI runs them; a
# quick local loop leaves them out with `ctest -LE slow`.
set(quib_slow_test_patterns
  "\\.CentralDirectoryIsBoundedTo64MiB$"
  "\\.NodeLimitIsExact"
  "/ManyMembers\\."
  "/Zip64Plans\\."
  "^PngXmpPacket\\.StopsInflatingAtTheLimit$")

foreach(test IN LISTS quib_suite_tests)
  foreach(pattern IN LISTS quib_slow_test_patterns)
    if(test MATCHES "${pattern}")
      set_tests_properties("${test}" PROPERTIES LABELS slow)
    endif()
  endforeach()
endforeach()
