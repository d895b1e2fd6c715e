list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/oplog.cpp ${CMAKE_CURRENT_LIST_DIR}/oplog.h
    ${CMAKE_CURRENT_LIST_DIR}/attendance.cpp ${CMAKE_CURRENT_LIST_DIR}/attendance.h
    ${CMAKE_CURRENT_LIST_DIR}/permissions.cpp ${CMAKE_CURRENT_LIST_DIR}/permissions.h
    ${CMAKE_CURRENT_LIST_DIR}/tablewriter.cpp ${CMAKE_CURRENT_LIST_DIR}/tablewriter.h
)
# CSV and XLSX tables; XLSX files are written with libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
list(APPEND ORVENTO_CORE_LIBRARIES PkgConfig::XLSXWRITER)
list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/confirmations.cpp ${CMAKE_CURRENT_LIST_DIR}/confirmations.h
    ${CMAKE_CURRENT_LIST_DIR}/locks.cpp ${CMAKE_CURRENT_LIST_DIR}/locks.h
    ${CMAKE_CURRENT_LIST_DIR}/launchers.cpp ${CMAKE_CURRENT_LIST_DIR}/launchers.h
    ${CMAKE_CURRENT_LIST_DIR}/logview.cpp ${CMAKE_CURRENT_LIST_DIR}/logview.h
    ${CMAKE_CURRENT_LIST_DIR}/modulewindows.cpp ${CMAKE_CURRENT_LIST_DIR}/modulewindows.h
    ${CMAKE_CURRENT_LIST_DIR}/listwindow.cpp ${CMAKE_CURRENT_LIST_DIR}/listwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/paneleditor.cpp ${CMAKE_CURRENT_LIST_DIR}/paneleditor.h
    ${CMAKE_CURRENT_LIST_DIR}/recordeditor.cpp ${CMAKE_CURRENT_LIST_DIR}/recordeditor.h
    ${CMAKE_CURRENT_LIST_DIR}/tempkeys.cpp ${CMAKE_CURRENT_LIST_DIR}/tempkeys.h
    ${CMAKE_CURRENT_LIST_DIR}/clashes.cpp ${CMAKE_CURRENT_LIST_DIR}/clashes.h
    ${CMAKE_CURRENT_LIST_DIR}/calendarfile.cpp ${CMAKE_CURRENT_LIST_DIR}/calendarfile.h
    ${CMAKE_CURRENT_LIST_DIR}/batchprogress.cpp ${CMAKE_CURRENT_LIST_DIR}/batchprogress.h
    ${CMAKE_CURRENT_LIST_DIR}/gridexport.cpp ${CMAKE_CURRENT_LIST_DIR}/gridexport.h
)
# Calendar files are written by libical.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
list(APPEND ORVENTO_GUI_LIBRARIES PkgConfig::LIBICAL)
