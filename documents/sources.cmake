list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/templatefile.cpp ${CMAKE_CURRENT_LIST_DIR}/templatefile.h
    ${CMAKE_CURRENT_LIST_DIR}/prints.cpp ${CMAKE_CURRENT_LIST_DIR}/prints.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_prints.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_prints.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_printsfield.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_printsfield.h
    ${CMAKE_CURRENT_LIST_DIR}/templatetext.cpp ${CMAKE_CURRENT_LIST_DIR}/templatetext.h
    ${CMAKE_CURRENT_LIST_DIR}/generate.cpp ${CMAKE_CURRENT_LIST_DIR}/generate.h
    ${CMAKE_CURRENT_LIST_DIR}/printouts.cpp ${CMAKE_CURRENT_LIST_DIR}/printouts.h
    ${CMAKE_CURRENT_LIST_DIR}/attendancesheets.cpp ${CMAKE_CURRENT_LIST_DIR}/attendancesheets.h
    ${CMAKE_CURRENT_LIST_DIR}/certificates.cpp ${CMAKE_CURRENT_LIST_DIR}/certificates.h
)
