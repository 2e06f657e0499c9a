# The log store's tests, with their support and their helper program: they link the store,
# base and GoogleTest alone (no Qt, no application object, no texts, no Windows paths).
# tests/CMakeLists.txt includes this file, and so does the store's own build without Qt
# (tests/logstore/CMakeLists.txt). Tests see the support's headers as "support/<name>.h".
set(store_tests_dir ${CMAKE_CURRENT_LIST_DIR})

# Files' bytes, for the tests and the helper programs alike: the standard library alone.
add_library(testbytes STATIC ${store_tests_dir}/support/bytefiles.cpp
                             ${store_tests_dir}/support/bytefiles.h)
target_include_directories(testbytes PUBLIC ${store_tests_dir})
target_link_libraries(testbytes PRIVATE project_options)

add_library(logtestsupport STATIC
  ${store_tests_dir}/support/fake_steady_clock.h
  ${store_tests_dir}/support/folders.cpp ${store_tests_dir}/support/folders.h
  ${store_tests_dir}/support/log_child.cpp ${store_tests_dir}/support/log_child.h
  ${store_tests_dir}/support/power_cut_disk.cpp ${store_tests_dir}/support/power_cut_disk.h
  ${store_tests_dir}/support/on_log_step.h
  ${store_tests_dir}/support/same_bytes.h
  ${store_tests_dir}/support/scoped_override.h
  ${store_tests_dir}/support/test_seed.cpp ${store_tests_dir}/support/test_seed.h)
target_link_libraries(logtestsupport PUBLIC testbytes logstore_internal base GTest::gtest
                      PRIVATE project_options)

# The helper that appends, crashes and holds the lock as another game would.
add_executable(child_gamelog ${store_tests_dir}/child_gamelog.cpp)
target_link_libraries(child_gamelog PRIVATE testbytes logstore_internal project_options)

# The store's file, journal, crash simulation and injected failures, with GoogleTest's main.
set(store_suites test_logcrash test_logjournal test_logstorage test_logstore)
foreach(name ${store_suites})
  add_executable(${name} ${store_tests_dir}/${name}.cpp)
  target_link_libraries(${name} PRIVATE logtestsupport GTest::gtest_main project_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
endforeach()
foreach(suite test_logstorage test_logstore)
  target_compile_definitions(${suite} PRIVATE CHILD_GAMELOG="$<TARGET_FILE:child_gamelog>")
  add_dependencies(${suite} child_gamelog)
endforeach()

# The fuzzing target of the journal's header is linked by scripts/fuzz with clang's
# libFuzzer; compiling it here too keeps it in step with the code it calls.
add_library(fuzz_journal_compiles OBJECT ${store_tests_dir}/fuzz_journal.cpp)
target_link_libraries(fuzz_journal_compiles PRIVATE logstore_internal project_options)

set_target_properties(testbytes logtestsupport child_gamelog ${store_suites}
                      fuzz_journal_compiles PROPERTIES AUTOMOC OFF)

# None of them loads a Qt library, directly or through another.
set(store_programs)
foreach(name ${store_suites} child_gamelog)
  list(APPEND store_programs $<TARGET_FILE:${name}>)
endforeach()
add_test(NAME Layers.LogStoreTestsLinkNoQt
         COMMAND sh ${store_tests_dir}/links_no_qt.sh ${store_programs})
