# Packs the VGA-style console fonts (8x16 and 8x8 PSF files of Debian's
# console-setup-linux) into a generated source, so the binary carries its font.
set(QUAVEL_FONT_DIR /usr/share/consolefonts CACHE PATH "Folder of the PSF console fonts")
set(QUAVEL_FONT_OUT ${CMAKE_BINARY_DIR}/generated/vga_fonts.cpp)
find_program(GZIP_EXE gzip REQUIRED)
add_custom_command(
  OUTPUT ${QUAVEL_FONT_OUT}
  COMMAND ${CMAKE_COMMAND} -DFONT_DIR=${QUAVEL_FONT_DIR} -DGZIP=${GZIP_EXE}
          -DOUT=${QUAVEL_FONT_OUT} -P ${CMAKE_SOURCE_DIR}/cmake/GenerateFontSource.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/GenerateFontSource.cmake
          ${QUAVEL_FONT_DIR}/Lat15-VGA16.psf.gz ${QUAVEL_FONT_DIR}/Lat15-VGA8.psf.gz
  COMMENT "Embedding the VGA console fonts")
set(QUAVEL_FONT_SOURCES ${QUAVEL_FONT_OUT})
