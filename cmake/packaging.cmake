# What `cmake --install` puts under its prefix (./dev install adds --strip),
# and the Debian package CPack makes of the same files.
#
# An installed vnw finds its standard library in <prefix>/share/vorlan/include,
# beside its own bin/ folder (FindInstallDir, platform/host.cpp).

install(TARGETS vnw RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION share/vorlan/include)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vnw.1 DESTINATION share/man/man1 OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/vorlan)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/vorlan OPTIONAL PATTERN vnw.1 EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/doc/vorlan/examples FILES_MATCHING PATTERN "*.vnw")

# Installing and packaging need vnw alone: they do not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The package's version is the interpreter's own.
file(STRINGS ${CMAKE_SOURCE_DIR}/frontend/messages.h version_line REGEX "^#define VORLAN_VERSION ")
string(REGEX MATCH "\"([^\"]+)\"" version_line "${version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VERSION ${CMAKE_MATCH_1})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter of Vorlan, a small language with English and Russian keywords")
set(CPACK_PACKAGE_CONTACT "The Vorlan project")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries vnw links
include(CPack)
