# `cpack` in a build folder makes the package a user downloads: a .deb of the
# native programs, a .zip of the Windows build; both hold the README.
set(CPACK_PACKAGE_NAME editions)
set(CPACK_PACKAGE_VENDOR "editions")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The vak and tavoli editions: thirteen small programs that read a DOS text file and write their answers")
set(CPACK_PACKAGE_CONTACT "editions maintainers")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The programs are linked statically; the editions command takes these from
  # the system (the names are this Debian release's).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libstdc++6, libgcc-s1, libfmt9, libssl3, libtomlplusplus3")
endif()
include(CPack)
