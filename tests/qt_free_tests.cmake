# The tests without Qt, for a build without the window: on Linux with -DQUOVEL_WINDOW=OFF, and
# the Windows build, whose tests run under wine. Every tests/*_test.cpp that includes no Qt
# header is one test program, except those named below.
file(GLOB QUOVEL_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
set(QUOVEL_EXCLUDED_TESTS)
if(WIN32)
  # Faults that only Linux can make: a full file system mounted for the test, resource limits,
  # FIFOs and child processes killed by signals.
  list(APPEND QUOVEL_EXCLUDED_TESTS faults_test)
  # Hard and symbolic links, permission bits and the umask, made with POSIX calls; the Windows
  # placement has its own test (windows_placement_test) of the same promises.
  list(APPEND QUOVEL_EXCLUDED_TESTS convert_test)
  # The text of a pipe is kept in memory and unnamed files, which Windows lacks: there a pipe
  # is read once (into a file) or refused.
  list(APPEND QUOVEL_EXCLUDED_TESTS input_spool_test)
  # The preview window's peak reader, which is not built for Windows: no window there yet.
  # The WAV reader's test makes FIFOs and reads devices; its --stats runs are checked against
  # the Linux build's in windows_program.
  list(APPEND QUOVEL_EXCLUDED_TESTS peak_reader_test wav_reader_test)
else()
  list(APPEND QUOVEL_EXCLUDED_TESTS windows_placement_test)  # Windows calls
endif()
# The WAV reader against libsndfile: made below where the WAV reader is built.
list(APPEND QUOVEL_EXCLUDED_TESTS wav_sndfile_test)

if(CMAKE_CROSSCOMPILING)
  # GoogleTest built by the cross compiler from Debian's sources (package googletest).
  set(QUOVEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${QUOVEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUOVEL_GTEST_SOURCE_DIR}: "
      "bash scripts/deps.sh windows")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUOVEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(WIN32)
  # wine in a prefix of its own in the build folder, set up once before the tests (the first
  # start takes some seconds), with no display and no debugging chatter. The user's language
  # is Russian, the program's own, as in the tests on Linux.
  set(QUOVEL_WINE_ENV WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all DISPLAY=
    WAYLAND_DISPLAY= LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 LANGUAGE=)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "The Windows tests run under wine, which was not found: "
      "bash scripts/deps.sh windows")
  endif()
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
    ENVIRONMENT "${QUOVEL_WINE_ENV}")
endif()

foreach(source IN LISTS QUOVEL_UNIT_TEST_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  file(STRINGS ${source} qt_includes REGEX "^#include <Q")
  if(qt_includes OR name IN_LIST QUOVEL_EXCLUDED_TESTS)
    continue()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE quovel_frontend quovel_help GTest::gtest
    GTest::gtest_main)
  if(TARGET quovel_peaks)
    target_link_libraries(${name} PRIVATE quovel_peaks)
  endif()
  target_compile_definitions(${name} PRIVATE QUOVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUOVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # One start of wine for each program, not for each test in it.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
      ENVIRONMENT "${QUOVEL_WINE_ENV}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endforeach()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  add_executable(wav_sndfile_test wav_sndfile_test.cpp)
  target_link_libraries(wav_sndfile_test PRIVATE quovel_frontend PkgConfig::SNDFILE GTest::gtest
    GTest::gtest_main)
  gtest_discover_tests(wav_sndfile_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

if(WIN32)
  # The program's console runs under wine, against the Linux build's files.
  set(QUOVEL_REFERENCE_PROGRAM "" CACHE FILEPATH
    "The Linux build's program, whose files the Windows program's must equal")
  add_test(NAME windows_program
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program/windows_program_test.sh
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:quovel> "${QUOVEL_REFERENCE_PROGRAM}")
  set_tests_properties(windows_program PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
    ENVIRONMENT "${QUOVEL_WINE_ENV}")
endif()
