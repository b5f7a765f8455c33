# A Debian package of both programs: `cpack -G DEB` in the build folder.
# It holds quillmoor and quillmoor-cli, their decoder helper (in libexec),
# the desktop entry, the icon (SVG and a 256-pixel PNG) and the AppStream
# metadata; its dependencies are those dpkg-shlibdeps finds for the programs.
set(CPACK_PACKAGE_NAME "quillmoor")
set(CPACK_PACKAGE_VENDOR "The Quillmoor developers")
set(CPACK_PACKAGE_VERSION "${QUILLMOOR_FILE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep your pictures in an encrypted, password-protected vault")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillmoor keeps pictures in an encrypted vault in the user's home folder.\n"
  "Pictures are imported one by one or as whole folder trees, shown as\n"
  "thumbnails by folder, viewed, exported back to identical files, moved and\n"
  "deleted. quillmoor-cli works on the same vault from a terminal.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "The Quillmoor developers <packages@quillmoor.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUILLMOOR_WEBSITE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The picture loaders libvips opens at run time, which no link shows:
# HEIC and AVIF, JPEG XL, and the fonts the window is drawn in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1, libjxl0.7, fonts-liberation2, qt6-qpa-plugins")

set(CPACK_GENERATOR "DEB")
include(CPack)
