list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mailsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/mailsettings.h
    ${CMAKE_CURRENT_LIST_DIR}/mailmessage.cpp ${CMAKE_CURRENT_LIST_DIR}/mailmessage.h
    ${CMAKE_CURRENT_LIST_DIR}/smtpclient.cpp ${CMAKE_CURRENT_LIST_DIR}/smtpclient.h
    ${CMAKE_CURRENT_LIST_DIR}/reminder.cpp ${CMAKE_CURRENT_LIST_DIR}/reminder.h
)
