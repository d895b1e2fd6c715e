# The Debian package: `cmake --build build --target package` writes
# orvento_<version>_amd64.deb into the build folder (CPack, DEB generator).
# Its version is the project's, which comes from rt::AppVersion.

set(ORVENTO_PACKAGE_CONTACT "Taldrin <orvento@taldrin.pl>" CACHE STRING "Maintainer of the Debian package")
set(ORVENTO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
set(ORVENTO_ICON_SIZES 16 22 24 32 48 64 128 256)

# The program's icon in the sizes of the hicolor theme, drawn from its SVG.
add_executable(orvento_iconrender ${CMAKE_CURRENT_LIST_DIR}/iconrender.cpp)
target_link_libraries(orvento_iconrender PRIVATE Qt6::Gui)
set(ORVENTO_ICON_FILES)
foreach(size ${ORVENTO_ICON_SIZES})
    list(APPEND ORVENTO_ICON_FILES ${ORVENTO_PACKAGE_DIR}/icons/${size}x${size}/orvento.png)
endforeach()
add_custom_command(OUTPUT ${ORVENTO_ICON_FILES}
    COMMAND orvento_iconrender ${CMAKE_SOURCE_DIR}/ui/icons/orvento.svg ${ORVENTO_PACKAGE_DIR}/icons ${ORVENTO_ICON_SIZES}
    DEPENDS orvento_iconrender ${CMAKE_SOURCE_DIR}/ui/icons/orvento.svg
    COMMENT "Program icon in the hicolor sizes")

# The manual page, from the program's own --help text.
add_custom_command(OUTPUT ${ORVENTO_PACKAGE_DIR}/orvento.1.gz
    COMMAND ${CMAKE_COMMAND} -DORVENTO=$<TARGET_FILE:orvento> -DOUT=${ORVENTO_PACKAGE_DIR}/orvento.1.gz
            -DVERSION=${PROJECT_VERSION} -DDATE=${ORVENTO_VERSION_DATE} -P ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake
    DEPENDS orvento ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake
    COMMENT "Manual page orvento.1")

# Debian's changelog and copyright files of a native package.
set(CPACK_PACKAGE_CONTACT "${ORVENTO_PACKAGE_CONTACT}")
execute_process(COMMAND date -u -R -d "${ORVENTO_VERSION_DATE} 00:00:00 UTC"
    OUTPUT_VARIABLE ORVENTO_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${ORVENTO_PACKAGE_DIR}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${ORVENTO_PACKAGE_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pl.taldrin.orvento.metainfo.xml.in
    ${ORVENTO_PACKAGE_DIR}/pl.taldrin.orvento.metainfo.xml @ONLY)
add_custom_command(OUTPUT ${ORVENTO_PACKAGE_DIR}/changelog.gz
    COMMAND gzip -9nkf ${ORVENTO_PACKAGE_DIR}/changelog
    DEPENDS ${ORVENTO_PACKAGE_DIR}/changelog)

add_custom_target(orvento_package_files ALL
    DEPENDS ${ORVENTO_ICON_FILES} ${ORVENTO_PACKAGE_DIR}/orvento.1.gz ${ORVENTO_PACKAGE_DIR}/changelog.gz)

install(TARGETS orvento RUNTIME DESTINATION bin)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pl.taldrin.orvento.desktop DESTINATION share/applications)
install(FILES ${ORVENTO_PACKAGE_DIR}/pl.taldrin.orvento.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/ui/icons/orvento.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${ORVENTO_ICON_SIZES})
    install(FILES ${ORVENTO_PACKAGE_DIR}/icons/${size}x${size}/orvento.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ORVENTO_PACKAGE_DIR}/orvento.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${ORVENTO_PACKAGE_DIR}/copyright ${ORVENTO_PACKAGE_DIR}/changelog.gz
    DESTINATION share/doc/orvento)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/setup-server.sh DESTINATION share/doc/orvento/examples)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/orvento-backup.service ${CMAKE_SOURCE_DIR}/scripts/orvento-backup.timer
    DESTINATION share/doc/orvento/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvento)
set(CPACK_PACKAGE_VENDOR Taldrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "training office program: courses, participants and payments")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvento is the desktop program of a training company. Its staff plan
training cycles with their classes, instructors, groups, rooms and devices,
enrol participants, set payment installments and book payments against
them, print contracts and schedules, and send e-mail and payment reminders.
.
Several workstations share one Firebird database on the office's server;
a single workstation works on the embedded engine with no server at all.
The examples hold a script that sets up the office's server in one step
and the systemd units of its nightly backup.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.taldrin.pl)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the embedded engine (a plugin of the client
# library), the fonts the printouts fall back on, the SVG drawing of the icons
# and the icon theme, Qt's Polish texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, fonts-liberation, libqt6svg6, breeze-icon-theme, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server, firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
