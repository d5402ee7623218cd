# Installing: the program, its help file where the help engine looks (the data directory,
# found from the executable's place), a desktop entry, AppStream metadata and the icon in the
# standard places, so that Velmora shows in a desktop's application menu and software centre,
# and the copyright and changelog a Debian package carries; velmora-cli (installed by src/cli)
# with its man page and its bash completion, where man and bash-completion look. The Debian
# package is built by CPack from these same rules.

# The desktop entry and the AppStream metadata are named by this id: the reverse of the
# project's own domain, then the program.
set(VELMORA_APP_ID example.velmora.velmora)
# The day this version was released, for the metadata's release and the changelog entry.
set(VELMORA_RELEASE_DATE 2026-12-20)
set(VELMORA_RELEASE_DATE_RFC2822 "Sun, 20 Dec 2026 12:00:00 +0000")

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "support@velmora.example")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Velmora developers <${CPACK_PACKAGE_CONTACT}>")

install(FILES help/Velhelp.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(FILES resources/${VELMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(resources/${VELMORA_APP_ID}.metainfo.xml.in ${VELMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VELMORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/velmora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
velmora_install_man_page(${PROJECT_SOURCE_DIR}/doc/velmora-cli.1)
install(FILES completion/velmora-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME velmora-cli)
foreach(size 48 128)
  install(FILES resources/velmora-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velmora.png)
endforeach()

# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE
# (from "Permission" on), indented as the format wants, a lone "." for each empty line.
file(READ LICENSE licence)
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
set(VELMORA_LICENSE_TEXT " ${licence}")
# The package's own documents go where the package's name says, not the project's (DOCDIR
# would be share/doc/Velmora).
set(VELMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(packaging/debian/copyright.in doc/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright DESTINATION ${VELMORA_DOC_DIR})
configure_file(packaging/debian/changelog.in doc/changelog @ONLY)
velmora_gzip_file(${CMAKE_CURRENT_BINARY_DIR}/doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz DESTINATION ${VELMORA_DOC_DIR})

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop disk catalogue: record your disks, find your files")
# One line of the long description each (Debian wants at most 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Velmora keeps a catalogue of the files on removable disks and any other drive."
  "Name a disk, record it once, and later search the catalogue by file name, disk"
  "name or comment with wildcard patterns to learn on which disk and in which"
  "directory a file lies. velmora-cli does the same from a shell, on the same"
  "catalogue.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links are found by dpkg-shlibdeps; the Qt platform plugins are
# loaded at run time, so no linker tool sees them: they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
