add_library(orvento_smtpserver STATIC ${CMAKE_CURRENT_LIST_DIR}/smtpserver.cpp ${CMAKE_CURRENT_LIST_DIR}/smtpserver.h)
target_link_libraries(orvento_smtpserver PUBLIC orvento_testsupport)
target_compile_definitions(orvento_smtpserver PUBLIC
    ORVENTO_SMTP_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/smtpserver.py")

orvento_add_test(test_smtp ${CMAKE_CURRENT_LIST_DIR}/test_smtp.cpp)
target_link_libraries(test_smtp PRIVATE orvento_smtpserver)

orvento_add_test(test_mail_windows ${CMAKE_CURRENT_LIST_DIR}/test_mail_windows.cpp)
target_link_libraries(test_mail_windows PRIVATE orvento_smtpserver orvento_servicedb)

orvento_add_test(test_bulkmail ${CMAKE_CURRENT_LIST_DIR}/test_bulkmail.cpp)
target_link_libraries(test_bulkmail PRIVATE orvento_smtpserver orvento_servicedb)
