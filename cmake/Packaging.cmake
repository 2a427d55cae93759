# cpack -G DEB: a Debian package of the two programs and their desktop files.
set(CPACK_PACKAGE_NAME tarvik2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})  # from project(), as the programs have it
set(CPACK_PACKAGE_VENDOR "The TARVIK-2 ground station team")
set(CPACK_PACKAGE_CONTACT "TARVIK-2 ground station team <tarvik2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Decode, chart and export the telemetry of the TARVIK-2 satellite")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads KISS capture files and telemetry server logs of the TARVIK-2 satellite's\n"
    "AX.25 frames, decodes its beacon, MEM and ADCS packets and shows them in one\n"
    "window with a chart of any channel; tarvik2-decode does the same for scripts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarvik2)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the programs themselves (dpkg-shlibdeps); what they
# load by name is added: Qt's platform plugins, and the font family the
# window's pixel layout is measured for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-urw-base35, libsqlite3-0")
# Reception from audio runs the soundmodem; without it the rest works and the
# program says how to install it. arecord lists the capture devices.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "direwolf, alsa-utils")

include(CPack)
