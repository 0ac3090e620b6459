# Warnings and sanitizer flags shared by every target of the project.
add_compile_options(-Wall -Wextra -Werror)
# GCC 12 at -O3 reports overlapping copies inside std::string's own code (char_traits) that cannot
# happen (GCC bug 105329); left as an error it breaks every Release build, so it stays a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=restrict)
endif()

if(ZELVANE_SANITIZE AND ZELVANE_TSAN)
  message(FATAL_ERROR "ZELVANE_SANITIZE and ZELVANE_TSAN cannot be combined")
endif()
if(ZELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZELVANE_FUZZ)
  # Coverage for the libraries under test; the fuzzer targets add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The windows' Create overloads hide the base window's Create on purpose (each window class is
  # created its own way); clang's -Wall reports that, GCC's does not.
  add_compile_options(-Wno-overloaded-virtual)
endif()
if(ZELVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zelvane_unity_skip_foreign(target): the product's own sources that a test program compiles in
# (files outside tests/, added with target_sources) keep a unit of their own: their file-scope
# names are the product's (a Json alias, say) and may mean something else in the tests. Called at
# the end of the test program's folder, when every source is known.
function(zelvane_unity_skip_foreign target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE)
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(NOT at EQUAL 0)
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# zelvane_test(NAME name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest executable per layer.
function(zelvane_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # A test program's files are compiled a few at a time as one unit (ZELVANE_UNITY_TESTS), which
  # parses GoogleTest and the layers' headers once per unit instead of once per file. Helpers in
  # anonymous namespaces must then differ in name between the files of a program; a file that
  # cannot sets SKIP_UNITY_BUILD_INCLUSION on itself.
  set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ${ZELVANE_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zelvane_unity_skip_foreign [[${T_NAME}]])")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Helpers every layer's test support shares (tests/common).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  # gtest_discover_tests cannot carry list-valued properties, so each test gets one label and one
  # environment entry; tests that depend on the time zone set TZ themselves.
  # Under ThreadSanitizer (no leak checking there) a layer's thread tests may name a suppression
  # file in ZELVANE_TSAN_SUPPRESSIONS before calling zelvane_layer_tests.
  list(GET T_LABELS -1 label)
  set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(ZELVANE_TSAN AND label STREQUAL "threads" AND ZELVANE_TSAN_SUPPRESSIONS)
    set(environment "TSAN_OPTIONS=suppressions=${ZELVANE_TSAN_SUPPRESSIONS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS "${label}" ENVIRONMENT "${environment}")
endfunction()

# zelvane_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target, built only with ZELVANE_FUZZ,
# placed in build-fuzz/fuzz/ where `./zelvane test` runs each for a bounded time.
if(ZELVANE_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(zelvane_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ZELVANE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# zelvane_layer_tests(LAYER LIBS ...): the test executables of one layer, from the *_test.cpp files
# of the calling folder. Files named *_thread_test.cpp cross threads: they form a second executable
# labelled "threads", which the ThreadSanitizer build runs.
if(NOT TARGET thread_tests)
  add_custom_target(thread_tests)
endif()
function(zelvane_layer_tests LAYER)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB thread_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_thread_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  set(plain_tests ${all_tests})
  if(thread_tests)
    list(REMOVE_ITEM plain_tests ${thread_tests})
  endif()
  if(plain_tests)
    zelvane_test(NAME ${LAYER}_tests SOURCES ${plain_tests} ${support} LIBS ${L_LIBS} LABELS ${LAYER})
  endif()
  if(thread_tests)
    zelvane_test(NAME ${LAYER}_thread_tests SOURCES ${thread_tests} ${support} LIBS ${L_LIBS}
                 LABELS "${LAYER};threads")
    add_dependencies(thread_tests ${LAYER}_thread_tests)
  endif()
endfunction()
