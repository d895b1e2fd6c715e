list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/messages.cpp ${CMAKE_CURRENT_LIST_DIR}/messages.h
    ${CMAKE_CURRENT_LIST_DIR}/filedialogs.cpp ${CMAKE_CURRENT_LIST_DIR}/filedialogs.h
    ${CMAKE_CURRENT_LIST_DIR}/querymodel.cpp ${CMAKE_CURRENT_LIST_DIR}/querymodel.h
    ${CMAKE_CURRENT_LIST_DIR}/griddelegate.cpp ${CMAKE_CURRENT_LIST_DIR}/griddelegate.h
    ${CMAKE_CURRENT_LIST_DIR}/fields.cpp ${CMAKE_CURRENT_LIST_DIR}/fields.h
    ${CMAKE_CURRENT_LIST_DIR}/pickerlink.cpp ${CMAKE_CURRENT_LIST_DIR}/pickerlink.h
    ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop.h
    ${CMAKE_CURRENT_LIST_DIR}/mainstatus.cpp ${CMAKE_CURRENT_LIST_DIR}/mainstatus.h
    ${CMAKE_CURRENT_LIST_DIR}/icons.cpp ${CMAKE_CURRENT_LIST_DIR}/icons.h
    ${CMAKE_CURRENT_LIST_DIR}/icons.qrc
)
