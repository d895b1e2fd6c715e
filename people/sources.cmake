list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/edit_person.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_person.h
    ${CMAKE_CURRENT_LIST_DIR}/personlist.cpp ${CMAKE_CURRENT_LIST_DIR}/personlist.h
    ${CMAKE_CURRENT_LIST_DIR}/students.cpp ${CMAKE_CURRENT_LIST_DIR}/students.h
    ${CMAKE_CURRENT_LIST_DIR}/workers.cpp ${CMAKE_CURRENT_LIST_DIR}/workers.h
)
