# Debian package of the three programs (cmake --build BUILD --target package), and the
# files a desktop installation needs besides the programs: manual pages, the
# software-centre entry, the copyright file and the changelog. scripts/check-package.sh
# builds it as a Release build and checks it as Debian does. Included from the top
# CMakeLists after the programs, so their install rules come first.

set(KORVEL_PACKAGE_NAME korvel-diagnost)

# Manual pages: the version is filled in, then each page is compressed as Debian
# installs them (gzip -n keeps the package reproducible).
set(korvel_man_pages)
foreach(program korvel-diagnost korvel-dump korvel-sim)
  set(source ${CMAKE_CURRENT_LIST_DIR}/man/${program}.1)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${source} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND gzip -9nf -k ${page}
                     DEPENDS ${page}
                     COMMENT "Compressing manual page ${program}.1")
  list(APPEND korvel_man_pages ${page}.gz)
endforeach()
add_custom_target(korvel-man-pages ALL DEPENDS ${korvel_man_pages})
install(FILES ${korvel_man_pages} DESTINATION share/man/man1)

install(FILES ${PROJECT_SOURCE_DIR}/resources/ru.korvel.diagnost.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/${KORVEL_PACKAGE_NAME})

# The package's changelog, compressed as Debian ships it (gzip -9n: no name or time, so the
# package is reproducible). Its newest entry names the package's version (check-package.sh).
set(korvel_changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${korvel_changelog}
                   COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${korvel_changelog}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
                   COMMENT "Compressing the Debian changelog")
add_custom_target(korvel-changelog ALL DEPENDS ${korvel_changelog})
install(FILES ${korvel_changelog} DESTINATION share/doc/${KORVEL_PACKAGE_NAME})
# What lintian says wrongly of this package, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME ${KORVEL_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KORVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for Korvel GPS/GLONASS trackers on a serial port")
set(KORVEL_PACKAGE_MAINTAINER "Korvel Diagnost maintainers <diagnost@korvel.ru>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_DEBIAN_PACKAGE_NAME ${KORVEL_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.korvel.ru/")
# Dependencies are read from the programs' libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and messages in the user's language; the report's font (Cyrillic in PDF and print).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core")
# The long description; CPack puts the summary first and formats the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvel Diagnost is the workshop tool for Korvel vehicle trackers: it shows live
everything a tracker reports over a serial port (usually a USB-serial adapter),
sends it service commands, records fuel-sensor calibration tables and keeps a
time-stamped receive log.

The package also holds korvel-dump, which prints the decoded values of a
capture or a device, and korvel-sim, a simulated tracker on a pseudo-terminal.

Serial devices belong to the group dialout. A user outside it cannot open
them: add the user with the command sudo usermod -aG dialout $USER, then log
in again.")

include(CPack)
