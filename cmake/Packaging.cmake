# What `cmake --install` puts beside the program (the manual page, the service unit, the
# documentation), and the Debian package that `cpack -G DEB` builds from the same rules.
# Every version below is the project's own.
include(GNUInstallDirs)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

find_program(GZIP_PROGRAM gzip REQUIRED)

# orvane_gzip(<source> <output>): compressed the way Debian wants it, -9 and no name or time.
function(orvane_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(VERSION ${PROJECT_VERSION})
configure_file(${packaging_dir}/orvane.1 ${packaging_out}/orvane.1 @ONLY)
configure_file(${packaging_dir}/debian/changelog.in ${packaging_out}/changelog @ONLY)
set(ORVANE_FULL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(ORVANE_FULL_SYSCONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR})
configure_file(${packaging_dir}/orvane.service.in ${packaging_out}/orvane.service @ONLY)
set(ORVANE_METAINFO ${packaging_out}/io.github.orvane.Orvane.metainfo.xml)
configure_file(${packaging_dir}/io.github.orvane.Orvane.metainfo.xml.in ${ORVANE_METAINFO} @ONLY)

orvane_gzip(${packaging_out}/orvane.1 ${packaging_out}/orvane.1.gz)
orvane_gzip(${packaging_out}/changelog ${packaging_out}/changelog.gz)
add_custom_target(packaging_files ALL DEPENDS ${packaging_out}/orvane.1.gz ${packaging_out}/changelog.gz)

install(FILES ${packaging_out}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_out}/changelog.gz ${packaging_dir}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane)
set(ORVANE_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the service unit is installed, under the prefix or absolute")
install(FILES ${packaging_out}/orvane.service DESTINATION ${ORVANE_SYSTEMD_UNIT_DIR})
# Software centres list the desktop application from this; without the window there is none.
if(ORVANE_BUILD_UI)
    install(FILES ${ORVANE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "The Orvane developers <orvane@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small static-file web server with a desktop window")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # orvane_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION httpd)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis; this is the rest.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvane serves the files of local folders over HTTP/1.0, answering GET and HEAD\n"
    "requests, one request per connection. A table of aliases maps URL folders to\n"
    "local folders. The window starts and stops the server and shows every request\n"
    "in a log; without a window it runs in the terminal or as a systemd service.")
# The libraries the binary links (Qt 6 Widgets, xcb, libqrencode4) come from dpkg-shlibdeps;
# the window needs Qt's platform plugins, and the content types come from /etc/mime.types.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "media-types")
if(ORVANE_BUILD_UI)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging_dir}/debian/postinst ${packaging_dir}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
