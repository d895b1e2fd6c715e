find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mailsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/mailsettings.h
    ${CMAKE_CURRENT_LIST_DIR}/mailmessage.cpp ${CMAKE_CURRENT_LIST_DIR}/mailmessage.h
    ${CMAKE_CURRENT_LIST_DIR}/smtpclient.cpp ${CMAKE_CURRENT_LIST_DIR}/smtpclient.h
    ${CMAKE_CURRENT_LIST_DIR}/reminder.cpp ${CMAKE_CURRENT_LIST_DIR}/reminder.h
    ${CMAKE_CURRENT_LIST_DIR}/bulkmailer.cpp ${CMAKE_CURRENT_LIST_DIR}/bulkmailer.h
)
list(APPEND ORVENTO_CORE_LIBRARIES PkgConfig::GMIME)
list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mail_send.cpp ${CMAKE_CURRENT_LIST_DIR}/mail_send.h
    ${CMAKE_CURRENT_LIST_DIR}/email_select.cpp ${CMAKE_CURRENT_LIST_DIR}/email_select.h
    ${CMAKE_CURRENT_LIST_DIR}/mailcfgpage2.cpp ${CMAKE_CURRENT_LIST_DIR}/mailcfgpage2.h
    ${CMAKE_CURRENT_LIST_DIR}/paymentreminder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bulkmail.cpp
)
