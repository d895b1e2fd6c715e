list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp ${CMAKE_CURRENT_LIST_DIR}/commandline.h
    ${CMAKE_CURRENT_LIST_DIR}/connection.cpp ${CMAKE_CURRENT_LIST_DIR}/connection.h
    ${CMAKE_CURRENT_LIST_DIR}/menu.cpp ${CMAKE_CURRENT_LIST_DIR}/menu.h
    ${CMAKE_CURRENT_LIST_DIR}/termination.cpp ${CMAKE_CURRENT_LIST_DIR}/termination.h
    ${CMAKE_CURRENT_LIST_DIR}/applogin.cpp ${CMAKE_CURRENT_LIST_DIR}/applogin.h
)
