# The report engine: layout, preview, printing and PDF files. Barcodes come
# from libzint, the PDF document information is written with libqpdf.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
find_library(ZINT_LIBRARY NAMES zint REQUIRED)
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)

list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/report.cpp ${CMAKE_CURRENT_LIST_DIR}/report.h
    ${CMAKE_CURRENT_LIST_DIR}/barcode.cpp ${CMAKE_CURRENT_LIST_DIR}/barcode.h
    ${CMAKE_CURRENT_LIST_DIR}/preview.cpp ${CMAKE_CURRENT_LIST_DIR}/preview.h
)
list(APPEND ORVENTO_GUI_LIBRARIES PkgConfig::QPDF ${ZINT_LIBRARY})
list(APPEND ORVENTO_GUI_INCLUDE_DIRS ${ZINT_INCLUDE_DIR})
