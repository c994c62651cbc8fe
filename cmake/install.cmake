# Installation as a Linux tool (programs, man pages, documents, examples) and the
# Debian package made from it with CPack. Included at the end of the top-level
# CMakeLists.txt, once every program target exists.

include(GNUInstallDirs)

# Directories made by the install get these permissions whatever the umask says.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# telkview comes with its own issue; until its target exists it is simply left out.
set(TELK_INSTALLED_PROGRAMS telk2 telk pdtelkfnt telkfont)
if(TARGET telkview)
  list(APPEND TELK_INSTALLED_PROGRAMS telkview)
endif()

install(TARGETS ${TELK_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages are installed compressed, as Debian wants them; -n keeps the name and time
# stamp out of the gzip header so that the same page always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages)
foreach(program IN LISTS TELK_INSTALLED_PROGRAMS)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${page}
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1
    COMMENT "Compressing the man page ${program}.1"
    VERBATIM)
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documents: the README, the licence in Debian's format, the example letter with its
# images and a configuration file to start from.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/letter.txt
  ${PROJECT_SOURCE_DIR}/examples/letterhead.pcx
  ${PROJECT_SOURCE_DIR}/examples/logo.pcx
  ${PROJECT_SOURCE_DIR}/examples/telk.cnf
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian changelog of the package, dated with the release and compressed like the
# man pages. The package's version is the project's with a Debian revision.
set(TELK_DEBIAN_RELEASE 1)
set(TELK_PACKAGE_VERSION ${PROJECT_VERSION}-${TELK_DEBIAN_RELEASE})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cmake --workflow --preset package, or cpack in a configured build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telk2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "telk2 developers")
set(CPACK_PACKAGE_CONTACT "telk2 developers <telk2@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of text, images and PDF documents into ZyXEL fax files")
# The long description, wrapped as Debian wants it (lines under 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
"telk2 draws text files (code page 437 or UTF-8) with bitmap fonts, adds
PCX, PNG, TIFF and JPEG images, renders PDF and PostScript documents
through Ghostscript, and writes one fax file for a fax modem program:
a 16-byte ZyXEL header followed by ITU-T T.4 Group 3 Modified Huffman
scan lines of 1728 pixels. Grey is made black and white so that text
stays solid and legible and photos keep their tone. Text files may carry
dot commands that change settings, include images, documents and other
text files, or lay an image or a PDF letterhead under the text that
follows. A CUPS printer (filter, backend and PPD) prints any program's
pages into such fax files.

The package also holds telk, the same converter as its 16-bit DOS build
behaved; pdtelkfnt, which converts the fonts of the PELDA fax product
into the converters' font file; telkfont, which makes such a file from
BDF and PSF bitmap fonts; and a font file of fixed (from Terminus Font),
Helvetica and Times fonts that the converters find by themselves.")
if(TARGET telkview)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
telkview checks a fax file and writes its pages as PBM, PNG,
TIFF Class F or raw G3 files.")
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TELK_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The converters load libpng, libtiff and libjpeg with dlopen when they first read such an
# image, which dpkg-shlibdeps cannot see: they are named here (cpack merges them with what
# it computes), at the versions the readers' entry points need, and the check after cpack
# refuses a package whose Depends lacks one of them.
set(CPACK_TELK_LOADED_PACKAGES libpng16-16 libtiff6 libjpeg62-turbo)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpng16-16 (>= 1.6.2), libtiff6 (>= 4.5.0), libjpeg62-turbo (>= 1.3.1)")
# Documents are rendered by Ghostscript, run as a program: not a library the programs link.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ghostscript")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-daemon, cups-filters")
# No package without its Depends: cpack stops when dpkg-shlibdeps is missing, and removes a
# package that came out without Depends all the same.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-requirements.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/check-depends.cmake)
include(CPack)

# The installed tree as a user gets it: every program runs, every page renders.
if(TELK_TESTS)
  add_test(NAME install
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh
      --cmake ${CMAKE_COMMAND}
      --build ${CMAKE_BINARY_DIR}
      --version ${PROJECT_VERSION}
      --bindir ${CMAKE_INSTALL_BINDIR}
      --mandir ${CMAKE_INSTALL_MANDIR}
      --docdir ${CMAKE_INSTALL_DOCDIR}
      --datadir ${CMAKE_INSTALL_DATADIR}
      ${TELK_INSTALLED_PROGRAMS})
  set_tests_properties(install PROPERTIES TIMEOUT 300)
  # The package's guards: no package without Depends nor without the libraries loaded with
  # dlopen, and a clear word when dpkg-dev is missing.
  add_test(NAME package_depends
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package_depends_test.sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}
      ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
endif()
