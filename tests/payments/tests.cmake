orvento_add_test(test_payments ${CMAKE_CURRENT_LIST_DIR}/test_payments.cpp ${CMAKE_CURRENT_LIST_DIR}/paymentsdb.h)
target_link_libraries(test_payments PRIVATE orvento_servicedb)
# The suite sets up its own locale and home: it passes however it is started,
# also under a plain C locale without the environment of the other suites.
add_test(NAME test_payments_plain_locale COMMAND test_payments)
set_tests_properties(test_payments_plain_locale PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;FIREBIRD_LOCK=${ORVENTO_TEST_LOCK}"
    FIXTURES_REQUIRED template_db TIMEOUT 600)
orvento_add_test(test_overdue ${CMAKE_CURRENT_LIST_DIR}/test_overdue.cpp ${CMAKE_CURRENT_LIST_DIR}/paymentsdb.h)
target_link_libraries(test_overdue PRIVATE orvento_servicedb orvento_smtpserver)
target_compile_definitions(test_overdue PRIVATE ORVENTO_TABLE_READER="${CMAKE_SOURCE_DIR}/tests/services/readtable.py")
