# GoogleTest for a host whose libraries Debian's libgtest-dev does not carry:
# built here, with this build's toolchain, from the source the same package
# ships in /usr/src/googletest. The presets of such hosts include this file at
# the end of the project() call, before the tests ask for GoogleTest.
set(BUILD_GMOCK OFF CACHE BOOL "The tests use GoogleTest alone")
set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built for these tests only")
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The targets GTest::gtest and GTest::gtest_main now exist; find_package(GTest)
# takes them through a package file that says no more than that.
set(EDITIONS_GTEST_PACKAGE_DIR ${CMAKE_BINARY_DIR}/googletest-package)
file(WRITE ${EDITIONS_GTEST_PACKAGE_DIR}/GTestConfig.cmake
  "# GTest::gtest and GTest::gtest_main are built from source in this tree.\n")
set(GTest_DIR ${EDITIONS_GTEST_PACKAGE_DIR} CACHE PATH "GoogleTest built from source in this tree" FORCE)
