# The font file installed with the programs (share/telk2/TELK.FNT): made at build time by
# telkfont from free bitmap fonts of Debian's packages, X11's PCF fonts read as they are.
# Fonts 0 to 5 are, in this order:
#   0 Mono 16x32       fixed, like the built-in font in size   (Terminus Font, xfonts-terminus)
#   1 Helvetica 24     proportional                            (xfonts-100dpi)
#   2 Times 24         proportional                            (xfonts-100dpi)
#   3 Mono 12x24       fixed, 133 characters a line            (Terminus Font)
#   4 Helvetica Bold   proportional                            (xfonts-100dpi)
#   5 Mono Bold 16x32  fixed                                   (Terminus Font)
# The fonts made from Terminus Font do not carry its name, which its licence reserves for
# the original.
# All are drawn with square pixels, so they are 'H' fonts: at fine resolution (/HR) every
# row shows, at normal resolution every other one.
#
# Without the font packages the programs still build and the tests still run;
# the font file is then left out and installing (cmake --install, the Debian package)
# stops with a message that names what to install (scripts/install-deps.sh installs it).

set(TELK_FONT_SOURCES
  "Mono 16x32|misc/ter-u32n_unicode.pcf.gz"
  "Helvetica 24|100dpi/helvR24.pcf.gz"
  "Times 24|100dpi/timR24.pcf.gz"
  "Mono 12x24|misc/ter-u24n_unicode.pcf.gz"
  "Helvetica Bold|100dpi/helvB24.pcf.gz"
  "Mono Bold 16x32|misc/ter-u32b_unicode.pcf.gz")
set(TELK_X11_FONT_DIR /usr/share/fonts/X11 CACHE PATH "Where X11's bitmap fonts are (misc/, 100dpi/)")

set(font_missing)
set(font_arguments)
set(font_pcfs)
foreach(entry IN LISTS TELK_FONT_SOURCES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 pcf)
  if(NOT EXISTS ${TELK_X11_FONT_DIR}/${pcf})
    list(APPEND font_missing ${TELK_X11_FONT_DIR}/${pcf})
  endif()
  list(APPEND font_arguments --name "${name}" ${TELK_X11_FONT_DIR}/${pcf})
  list(APPEND font_pcfs ${TELK_X11_FONT_DIR}/${pcf})
endforeach()

set(TELK_FONT_FILE ${CMAKE_BINARY_DIR}/fonts/TELK.FNT)
if(font_missing)
  message(STATUS "The installed font file is left out: missing ${font_missing} "
                 "(apt-get install xfonts-terminus xfonts-100dpi, or bash scripts/install-deps.sh)")
  install(CODE "message(FATAL_ERROR \"The font file TELK.FNT could not be made: missing ${font_missing}. Install xfonts-terminus and xfonts-100dpi (bash scripts/install-deps.sh), configure again and build.\")")
else()
  add_custom_command(
    OUTPUT ${TELK_FONT_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND $<TARGET_FILE:telkfont> --resolution H --paired-rows ${font_arguments} -o ${TELK_FONT_FILE}
    DEPENDS telkfont ${font_pcfs}
    COMMENT "Making the font file TELK.FNT from Debian's bitmap fonts"
    VERBATIM)
  add_custom_target(font_file ALL DEPENDS ${TELK_FONT_FILE})
  # The demo builds all that installing needs.
  if(TARGET demo)
    add_dependencies(demo font_file)
  endif()
  install(FILES ${TELK_FONT_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/telk2)
endif()
