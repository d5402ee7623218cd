# Installing: the program, its help file where the help engine looks (the data directory,
# found from the executable's place), a desktop entry and the icon in the standard places, so
# that Velmora shows in a desktop's application menu; velmora-cli (installed by src/cli) with
# its man page and its bash completion, where man and bash-completion look. The Debian package
# is built by CPack from these same rules.

install(FILES help/Velhelp.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(FILES resources/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/velmora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES doc/velmora-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/velmora-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME velmora-cli)
foreach(size 48 128)
  install(FILES resources/velmora-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velmora.png)
endforeach()

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "support@velmora.example")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop disk catalogue: record your disks, find your files")
set(CPACK_PACKAGE_DESCRIPTION "Velmora keeps a catalogue of the files on removable disks and \
any other drive. Name a disk, record it once, and later search the catalogue by file name, disk \
name or comment with wildcard patterns to learn on which disk and in which directory a file lies. \
velmora-cli does the same from a shell, on the same catalogue.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Velmora developers <support@velmora.example>")
# The libraries the program links are found by dpkg-shlibdeps; the Qt platform plugins are
# loaded at run time, so no linker tool sees them: they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
