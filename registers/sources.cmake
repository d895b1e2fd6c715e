list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/subjects.cpp ${CMAKE_CURRENT_LIST_DIR}/subjects.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_subject.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_subject.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_trplaces.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_trplaces.h
)
list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devices.cpp ${CMAKE_CURRENT_LIST_DIR}/devices.h
    ${CMAKE_CURRENT_LIST_DIR}/edit_device.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_device.h
    ${CMAKE_CURRENT_LIST_DIR}/deviceget.cpp ${CMAKE_CURRENT_LIST_DIR}/deviceget.h
)
