# SPDX-License-Identifier: MIT
# kissfft for the Windows build: Debian packages it for Linux only, so its two transform files
# are compiled here, as a static library of float transforms, from Debian's source package of
# the same version as libkissfft-dev, which scripts/kissfft_source.sh unpacks into
# LUNT_KISSFFT_SOURCE (./build.sh windows does both).
set(LUNT_KISSFFT_SOURCE "" CACHE PATH "Debian's kissfft source, unpacked (scripts/kissfft_source.sh)")
if(NOT EXISTS "${LUNT_KISSFFT_SOURCE}/kiss_fftr.c")
  message(FATAL_ERROR "LUNT_KISSFFT_SOURCE='${LUNT_KISSFFT_SOURCE}' holds no kissfft source: "
                      "run scripts/kissfft_source.sh DIR and pass DIR/kissfft-source")
endif()
enable_language(C)
add_library(lunt_kissfft STATIC ${LUNT_KISSFFT_SOURCE}/kiss_fft.c ${LUNT_KISSFFT_SOURCE}/kiss_fftr.c)
# Its headers as the include directory of a system library: their warnings are not ours.
target_include_directories(lunt_kissfft SYSTEM PUBLIC ${LUNT_KISSFFT_SOURCE})
target_compile_definitions(lunt_kissfft PUBLIC kiss_fft_scalar=float)
# Third-party C, compiled as its own build does: our warning flags are for our code.
target_compile_options(lunt_kissfft PRIVATE -w)
set_target_properties(lunt_kissfft PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE OFF)
